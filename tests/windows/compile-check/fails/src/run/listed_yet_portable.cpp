// Portable, yet still listed.
int Twice(int a) {
  return 2 * a;
}
