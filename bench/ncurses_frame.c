/* The frames' reference: draws one screen with ncursesw and waits for a key, so the benchmark can
 * count what a mature screen library sends for the same picture that lumvex drew. The picture
 * comes from a file in the benchmark's replay form: for each cell, row by row, "CHAR,FG,BG;"
 * with CHAR a code point and FG/BG a colour index 0-255, or -1 for the terminal's default.
 *
 *   bench_ncurses_frame PICTURE-FILE [ROWS COLS]
 *
 * A benchmark reference only: built by bench/CMakeLists.txt, never part of lumvex. */
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static int Usage(void) {
  fputs("usage: bench_ncurses_frame PICTURE-FILE [ROWS COLS]\n", stderr);
  return 2;
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return Usage();
  const int rows = argc == 4 ? atoi(argv[2]) : 25;
  const int cols = argc == 4 ? atoi(argv[3]) : 80;
  FILE* in = fopen(argv[1], "r");
  if (in == NULL) {
    perror(argv[1]);
    return 2;
  }
  const size_t cells = (size_t)rows * (size_t)cols;
  unsigned long* chars = calloc(cells, sizeof *chars);
  int* fg = calloc(cells, sizeof *fg);
  int* bg = calloc(cells, sizeof *bg);
  if (chars == NULL || fg == NULL || bg == NULL) return 2;
  for (size_t i = 0; i < cells; ++i) {
    if (fscanf(in, "%lu,%d,%d;", &chars[i], &fg[i], &bg[i]) != 3) {
      fprintf(stderr, "%s: cell %zu unreadable\n", argv[1], i);
      return 2;
    }
    if (fg[i] < -1 || fg[i] > 255 || bg[i] < -1 || bg[i] > 255) {
      fprintf(stderr, "%s: cell %zu has a colour outside the 256 indexes\n", argv[1], i);
      return 2;
    }
  }
  fclose(in);

  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  start_color();
  use_default_colors();

  /* One colour pair for each foreground and background in use; pair 0 is the default one. */
  short pairOf[257][257] = {{0}};
  short nextPair = 1;
  for (size_t i = 0; i < cells; ++i) {
    const int row = (int)(i / (size_t)cols);
    const int col = (int)(i % (size_t)cols);
    short* pair = &pairOf[fg[i] + 1][bg[i] + 1];
    if (*pair == 0 && !(fg[i] == -1 && bg[i] == -1)) {
      if (nextPair >= COLOR_PAIRS) {
        endwin();
        fputs("bench_ncurses_frame: more colour pairs needed than the terminal has\n", stderr);
        return 3;
      }
      init_pair(nextPair, (short)fg[i], (short)bg[i]);
      *pair = nextPair++;
    }
    wchar_t text[2] = {(wchar_t)(chars[i] == 0 ? L' ' : chars[i]), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, A_NORMAL, *pair, NULL);
    mvadd_wch(row, col, &cell);
  }
  refresh();
  getch();
  endwin();
  return 0;
}
