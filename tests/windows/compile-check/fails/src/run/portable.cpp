// Portable and unlisted: passes.
int Thrice(int a) {
  return 3 * a;
}
