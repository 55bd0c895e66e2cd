// The plain-line presenter: rows compared as plain text, changed ones printed as lines.
#include "platform/plain_presenter.h"

#include <utility>

#include "platform/cp437.h"

namespace lumvex {
namespace {

// Code page 437's single and double box lines, corners and joints.
bool IsBoxDrawing(uint8_t code) {
  return code >= 179 && code <= 218;
}

}  // namespace

std::string PlainRowText(const TextScreen& screen, int row, bool utf8) {
  std::string text;
  size_t kept = 0;  // length up to the last character that is not a blank
  bool started = false;
  for (int col = 1; col <= kScreenCols; ++col) {
    const uint8_t ch = CellAt(screen, row, col).ch;
    const bool blank = ch == ' ' || ch == 0 || ch == 255 || IsBoxDrawing(ch);
    if (blank) {
      if (started) text.push_back(' ');
      continue;
    }
    started = true;
    if (utf8) {
      text += Cp437Utf8(ch);
    } else {
      text.push_back(Cp437Ascii(ch));
    }
    kept = text.size();
  }
  text.resize(kept);
  return text;
}

void BuildPlainLines(const TextScreen& screen, PlainPresenterState& state, std::string& out) {
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text = PlainRowText(screen, row, state.utf8);
    std::string& shown = state.shown[static_cast<size_t>(row - 1)];
    if (text == shown) continue;
    if (!text.empty()) {
      out += text;
      out += "\r\n";
    }
    shown = std::move(text);
  }
}

void ForgetPlainLines(PlainPresenterState& state) {
  for (std::string& row : state.shown) row.clear();
}

}  // namespace lumvex
