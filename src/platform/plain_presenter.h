// Shows the screen model on a terminal that understands no control sequences (TERM unset or
// "dumb": an editor's shell buffer, a serial console) as plain lines of text. Pure: no I/O.
//
// The rule: a row's plain text is its characters with the box-drawing characters taken as blanks
// and the blanks at both ends cut. Each present prints, top to bottom, the plain text of every
// row whose plain text changed since the last present, each as one line ended by CR LF; a row
// that became blank prints nothing. A change of colour alone prints nothing. So the first
// present prints the screen once, and each later step (a running line, a notice, an outcome
// word, "Exiting...") appears as the line or two it changed. Nothing but printable characters,
// CR and LF is ever produced.
#pragma once

#include <array>
#include <string>

#include "platform/text_screen.h"

namespace lumvex {

struct PlainPresenterState {
  bool utf8 = true;  // false: characters outside ASCII as ASCII stand-ins
  // The plain text of each row as of the last present.
  std::array<std::string, kScreenRows> shown{};
};

// The plain text of one row (counted from 1) by the rule above.
std::string PlainRowText(const TextScreen& screen, int row, bool utf8);

// Appends to `out` the lines of the rows that changed since the last present.
void BuildPlainLines(const TextScreen& screen, PlainPresenterState& state, std::string& out);

// The terminal's content is unknown (after a stop, say): the next present prints every row that
// is not blank.
void ForgetPlainLines(PlainPresenterState& state);

}  // namespace lumvex
