// Tests of the code page 437 tables: the characters shown, their UTF-8 form, the ASCII
// stand-ins and the way back from typed characters.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lumvex {
namespace {

char32_t DecodeUtf8(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (s.size() == 1) return b0;
  char32_t cp = b0 & (0xFF >> (s.size() + 1));
  for (size_t i = 1; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

TEST(Cp437Test, BoxCharactersOfTheListScreen) {
  const std::pair<int, std::string> cases[] = {
      {201, "╔"}, {187, "╗"}, {205, "═"}, {186, "║"}, {204, "╠"}, {185, "╣"},
      {200, "╚"}, {188, "╝"}, {196, "─"}, {179, "│"}, {218, "┌"}, {217, "┘"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(Cp437Utf8(static_cast<uint8_t>(code)), text) << code;
  }
}

TEST(Cp437Test, EveryCodeHasValidUtf8OfItsOwnCharacter) {
  // Given all 256 codes, the UTF-8 bytes should decode to the code's character, and no two
  // codes may share one, except that 0 is shown as the blank.
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    const std::string_view utf8 = Cp437Utf8(c);
    ASSERT_FALSE(utf8.empty()) << code;
    EXPECT_EQ(DecodeUtf8(utf8), Cp437ToUnicode(c)) << code;
    EXPECT_GE(Cp437ToUnicode(c), 0x20u) << "code " << code << " would send a control byte";
    if (code != 0) {
      EXPECT_TRUE(seen.insert(Cp437ToUnicode(c)).second) << code;
    }
  }
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  for (int code = 32; code < 127; ++code) {
    EXPECT_EQ(Cp437Utf8(static_cast<uint8_t>(code)), std::string(1, static_cast<char>(code)));
  }
}

// The glyphs can be had at compile time, for tables built from them.
static_assert(Cp437Utf8Glyph(201).View() == "\xE2\x95\x94");  // the box's top left corner
static_assert(Cp437Utf8Glyph(0).View() == " " && Cp437Utf8Glyph(255).length == 2);
static_assert(Cp437Ascii(205) == '=' && Cp437Ascii(0) == ' ');

TEST(Cp437Test, GlyphWordsAgreeWithTheUtf8Bytes) {
  // Given every code, the glyph word should hold exactly its UTF-8 bytes, no more than three (the
  // presenter copies a glyph as one word of four bytes).
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    const Cp437Glyph g = Cp437Utf8Glyph(c);
    EXPECT_EQ(g.View(), Cp437Utf8(c)) << code;
    ASSERT_GE(g.length, 1) << code;
    ASSERT_LE(g.length, 3) << code;
  }
}

TEST(Cp437Test, AsciiStandInsArePrintableAndKeepTheBoxShape) {
  for (int code = 0; code < 256; ++code) {
    const char a = Cp437Ascii(static_cast<uint8_t>(code));
    EXPECT_TRUE(a >= 0x20 && a < 0x7f) << code;
  }
  for (int code = 32; code < 127; ++code) {
    EXPECT_EQ(Cp437Ascii(static_cast<uint8_t>(code)), static_cast<char>(code));
  }
  const std::pair<int, char> box[] = {{201, '+'}, {187, '+'}, {200, '+'}, {188, '+'},
                                      {204, '+'}, {185, '+'}, {205, '='}, {186, '|'},
                                      {196, '-'}, {179, '|'}, {197, '+'}};
  for (const auto& [code, ascii] : box) EXPECT_EQ(Cp437Ascii(static_cast<uint8_t>(code)), ascii);
}

TEST(Cp437Test, UpperHalfRoundTripsFromUnicode) {
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(Cp437UpperFromUnicode(Cp437ToUnicode(static_cast<uint8_t>(code))), code);
  }
  EXPECT_EQ(Cp437UpperFromUnicode(U'a'), -1);
  EXPECT_EQ(Cp437UpperFromUnicode(U'☺'), -1);  // shown for code 1, never typed as it
  EXPECT_EQ(Cp437UpperFromUnicode(U'€'), -1);
  EXPECT_EQ(Cp437UpperFromUnicode(U'β'), 225);
}

}  // namespace
}  // namespace lumvex
