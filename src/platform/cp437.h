// Code page 437, the character set of the text screen: the Unicode character of every code, its
// UTF-8 bytes, a plain ASCII stand-in for displays without UTF-8, and the way back for typed text.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumvex {

// The character a PC display shows for `code`; code 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t code);

// The UTF-8 bytes of Cp437ToUnicode(code), from a table built at compile time.
std::string_view Cp437Utf8(uint8_t code);

// A printable ASCII character that looks like `code` ('+', '-', '|', '=' for the box lines).
char Cp437Ascii(uint8_t code);

// The code 128-255 whose character is `cp`, or -1 when the upper half has none. Codes below 128
// are ASCII or control codes and are never produced here.
int Cp437UpperFromUnicode(char32_t cp);

}  // namespace lumvex
