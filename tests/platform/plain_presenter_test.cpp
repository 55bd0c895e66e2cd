// Tests of the plain-line presenter: the rows that changed, as plain text, and nothing else.
#include "platform/plain_presenter.h"

#include <gtest/gtest.h>

#include <string>

namespace lumvex {
namespace {

// A screen like the run loop's: a title, a box with one item, the bottom bar.
TextScreen BoxedScreen() {
  TextScreen s;
  SetColours(s, kBlack, kLightGrey);
  ClearScreen(s);
  SetColours(s, kYellow, kBlue);
  WriteAt(s, 1, 1, std::string(80, ' '));
  WriteAt(s, 1, 37, "LUMVEX");
  SetColours(s, kMagenta, kLightGrey);
  WriteAt(s, 4, 2, "\xc9" + std::string(76, '\xcd') + "\xbb");
  WriteAt(s, 5, 2, "\xba" + std::string(76, ' ') + "\xba");
  WriteAt(s, 6, 2, "\xc8" + std::string(76, '\xcd') + "\xbc");
  SetColours(s, kBlack, kLightGrey);
  WriteAt(s, 5, 4, "Backup");
  WriteAt(s, 5, 66, "L");
  WriteAt(s, 5, 75, "N");
  return s;
}

std::string Present(const TextScreen& s, PlainPresenterState& state) {
  std::string out;
  BuildPlainLines(s, state, out);
  return out;
}

const std::string kItemLine = "Backup" + std::string(56, ' ') + "L" + std::string(8, ' ') + "N";

TEST(PlainPresenter, FirstPresentPrintsTheRowsWithTextAsLines) {
  // Given a boxed screen, we should get one line per row with text, box lines gone and both
  // ends cut, and frame-only rows left out.
  PlainPresenterState state;
  EXPECT_EQ(Present(BoxedScreen(), state), "LUMVEX\r\n" + kItemLine + "\r\n");
}

TEST(PlainPresenter, LaterPresentsPrintOnlyChangedRows) {
  // Given the screen already shown, a step of the run should print its rows alone; nothing
  // changed prints nothing, a colour change alone prints nothing, and a row emptied again
  // prints nothing either.
  PlainPresenterState state;
  TextScreen s = BoxedScreen();
  Present(s, state);
  EXPECT_EQ(Present(s, state), "");

  SetColours(s, kRed, kLightGrey);
  WriteAt(s, 6, 6, " (Press any key within 10 seconds to cancel.)");
  EXPECT_EQ(Present(s, state), "(Press any key within 10 seconds to cancel.)\r\n");

  SetColours(s, kYellow, kLightGrey);
  WriteAt(s, 6, 55, "Canceled");
  SetColours(s, kMagenta, kLightGrey);
  WriteAt(s, 6, 6, std::string(45, '\xcd'));
  WriteAt(s, 5, 75, "D");
  EXPECT_EQ(Present(s, state), "Backup" + std::string(56, ' ') + "L        D\r\nCanceled\r\n");

  SetColours(s, kBlue, kMagenta);
  WriteAt(s, 5, 4, "Backup");  // the same text in the editor's highlight
  EXPECT_EQ(Present(s, state), "");

  SetColours(s, kLightGrey, kBlack);
  ClearScreen(s);
  EXPECT_EQ(Present(s, state), "");
  WriteAt(s, 25, 71, "Exiting...");
  EXPECT_EQ(Present(s, state), "Exiting...\r\n");
}

TEST(PlainPresenter, CharactersBeyondAsciiAndNoControlBytes) {
  // Given every code of the code page on the screen, lines should hold no control byte but the
  // line ends, and an ASCII terminal should get ASCII only.
  TextScreen s;
  for (int code = 0; code < 256; ++code) {
    s.cells[static_cast<size_t>(code)].ch = static_cast<uint8_t>(code);
  }
  for (bool utf8 : {true, false}) {
    PlainPresenterState state;
    state.utf8 = utf8;
    const std::string out = Present(s, state);
    ASSERT_FALSE(out.empty());
    for (size_t i = 0; i < out.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(out[i]);
      if (b == '\r' || b == '\n') continue;
      EXPECT_GE(b, 0x20) << "control byte " << int(b) << " at " << i << (utf8 ? " utf8" : "");
      if (!utf8) {
        EXPECT_LT(b, 0x7f) << "byte " << int(b) << " at " << i;
      }
    }
  }
  EXPECT_EQ(PlainRowText(s, 1, true).substr(0, 9), "\u263a\u263b\u2665");  // codes 1-3
}

TEST(PlainPresenter, ForgettingPrintsEverythingAgain) {
  PlainPresenterState state;
  const TextScreen s = BoxedScreen();
  const std::string first = Present(s, state);
  ForgetPlainLines(state);
  EXPECT_EQ(Present(s, state), first);
}

}  // namespace
}  // namespace lumvex
