// Checks on the screen model that the in-process suites share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/text_screen.h"

namespace lumvex::testing {

// Checks text and colours of a run of cells, naming the first cell that differs.
inline void ExpectCells(const TextScreen& s, int row, int col, const std::string& text, int fg,
                        int bg) {
  EXPECT_EQ(TextAt(s, row, col, static_cast<int>(text.size())), text)
      << "row " << row << " column " << col;
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const Cell& c = CellAt(s, row, col + i);
    if (c.fg != fg || c.bg != bg) {
      ADD_FAILURE() << "row " << row << " column " << col + i << " is " << int(c.fg) << " on "
                    << int(c.bg) << ", wanted " << fg << " on " << bg;
      return;
    }
  }
}

}  // namespace lumvex::testing
