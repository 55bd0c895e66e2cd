// The field reader: quoted and unquoted texts, numbers, separators and input past end.
#include "store/field_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumvex {
namespace {

// Reads up to `count` fields from the start of `data` and stops at the first failed read, so a
// result shorter than `count` means the input ran out. `pastEnd` is written on that failure alone,
// so the caller has to set it to false beforehand.
std::vector<std::string> ReadTexts(std::string_view data, int count, bool* pastEnd = nullptr) {
  FieldReader r{data, 0};
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string field;
    if (!ReadTextField(r, field)) {
      if (pastEnd) *pastEnd = true;
      break;
    }
    out.push_back(field);
  }
  return out;
}

using Texts = std::vector<std::string>;

// Each case asks for exactly as many fields as it expects, so bytes left after the last one, such
// as a closing CR LF, are not looked at here; InputPastEnd covers the end of the input.
TEST(FieldReader, TextFieldsAcrossLinesAndSeparators) {
  struct Case {
    const char* name;
    std::string data;
    Texts expected;
  } cases[] = {
      {"quoted with commas and blanks", "\"a, b c\",\"\"\r\n\"x\"\r\n", {"a, b c", "", "x"}},
      {"line does not matter", "\"a\"\r\n\"b\",\"c\"", {"a", "b", "c"}},
      {"blanks before a field skipped", "  \"a\",   \"b\"", {"a", "b"}},
      {"after quote: blanks and tabs then comma", "\"a\" \t,\"b\"", {"a", "b"}},
      {"after quote: an LF ends the line as CR LF does", "\"a\" \t\n,\"b\"", {"a", "", "b"}},
      {"tabs and blanks before a quoted field", "\t\"a\", \t \"b\"\r\n\t\"c\"", {"a", "b", "c"}},
      {"tabs and blanks before an unquoted field", "\t ab,\t\tc", {"ab", "c"}},
      {"a tab alone is an empty field", "\"a\",\t", {"a", ""}},
      {"tab inside quotes kept", "\"a\tb\"", {"a\tb"}},
      {"other byte after quote starts next field", "\"a\"b,\"c\"", {"a", "b", "c"}},
      {"unquoted keeps trailing blanks, drops tabs", "ab\tc  ,d\r\n", {"abc  ", "d"}},
      {"unquoted ends at CR LF", "abc\r\n\"d\"", {"abc", "d"}},
      {"a bare LF ends an unquoted field", "a\nb,c", {"a", "b", "c"}},
      {"an empty line is an empty field", "a\n\nb", {"a", "", "b"}},
      {"LF inside quotes kept", "\"a\nb\"\n\"c\"", {"a\nb", "c"}},
      {"unclosed quote runs to end", "\"a,b\r\nc", {"a,b\r\nc"}},
      {"bytes above 127 and NUL kept", std::string("\"\xE9\0z\"", 5), {std::string("\xE9\0z", 3)}},
      {"lone CR ends a field", "a\rb", {"a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadTexts(c.data, static_cast<int>(c.expected.size())), c.expected) << c.name;
  }
}

TEST(FieldReader, InputPastEnd) {
  struct Case {
    const char* name;
    std::string data;
    int readable;  // fields read before the failure
  } cases[] = {
      {"empty file", "", 0},
      {"only blanks", "   ", 0},
      {"end after last field", "\"a\",\"b\"\r\n", 2},
      {"end-of-file mark where a field begins", "\"a\",\x1a\"b\"", 1},
      {"end-of-file mark ends an unquoted field", "ab\x1a", 1},
  };
  for (const auto& c : cases) {
    bool pastEnd = false;
    // One field more than is readable, so that the failing read takes place. With `c.readable`
    // alone the loop would finish normally and `pastEnd` would stay false.
    const Texts got = ReadTexts(c.data, c.readable + 1, &pastEnd);
    EXPECT_TRUE(pastEnd) << c.name;
    EXPECT_EQ(static_cast<int>(got.size()), c.readable) << c.name;
  }
}

TEST(FieldReader, NumberFields) {
  // In the second line -2.5e1 gives -25, abc gives 0, and 7, tab, 5 gives 75 because the tabs drop
  // out. The blank after 32700 or 9 does not add a field.
  FieldReader r{"1111,32700 , 14400\r\n-2.5e1,abc,\t7\t5,8\n9 \n\n,", 0};
  std::vector<float> got;
  float v = -1;
  while (ReadNumberField(r, v)) got.push_back(v);
  // An LF ends a number as a CR LF does; the empty line and the lone comma are empty numbers.
  EXPECT_EQ(got, (std::vector<float>{1111, 32700, 14400, -25, 0, 75, 8, 9, 0, 0}));
}

// The text and number reads share one reader, so the calls must follow the order of the fields in
// the line.
TEST(FieldReader, MixedRunRecordLine) {
  FieldReader r{"\"01-15-1995\",1111,32700,14400\r\n\"\",\"\",\"\"\r\n", 0};
  std::string date;
  float day = 0, time = 0, cut = 0;
  // ASSERT rather than EXPECT: after a failed read the later ones would start at the wrong field.
  ASSERT_TRUE(ReadTextField(r, date));
  ASSERT_TRUE(ReadNumberField(r, day));
  ASSERT_TRUE(ReadNumberField(r, time));
  ASSERT_TRUE(ReadNumberField(r, cut));
  EXPECT_EQ(date, "01-15-1995");
  EXPECT_EQ(day, 1111);
  EXPECT_EQ(time, 32700);
  EXPECT_EQ(cut, 14400);
  // ReadTexts makes its own reader at position 0, so it is given only the bytes from `r.pos` on.
  EXPECT_EQ(ReadTexts(r.data.substr(r.pos), 3), (Texts{"", "", ""}));
}

}  // namespace
}  // namespace lumvex
