// Code page 437: the UTF-8 table built at compile time from the header's characters, and the
// way back from typed characters.
#include "platform/cp437.h"

#include <array>

namespace lumvex {
namespace {

constexpr std::array<Cp437Glyph, 256> BuildUtf8() {
  std::array<Cp437Glyph, 256> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = Cp437Utf8Glyph(static_cast<uint8_t>(i));
  return table;
}

constexpr std::array<Cp437Glyph, 256> kUtf8 = BuildUtf8();

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) {
  return cp437::kUnicode[code];
}

std::string_view Cp437Utf8(uint8_t code) {
  return kUtf8[code].View();
}

int Cp437UpperFromUnicode(char32_t cp) {
  if (cp < 0x80) return -1;
  for (int code = 128; code < 256; ++code) {
    if (cp437::kUnicode[static_cast<size_t>(code)] == cp) return code;
  }
  // Look-alikes that keyboards and fonts commonly give for the Greek letters of the code page.
  switch (cp) {
    case 0x03B2:  // beta
      return 225;
    case 0x03BC:  // mu
      return 230;
    case 0x2126:  // ohm sign
      return 234;
    default:
      return -1;
  }
}

}  // namespace lumvex
