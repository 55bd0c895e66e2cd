// What the keyboard delivers for one press: a character code, or the scan code of an extended
// key (cursor, editing and function keys, and their Shift, Ctrl and Alt forms).
#pragma once

#include <cstdint>

namespace lumvex {

// The PC's scan codes of the extended keys the keyboard can deliver. Shift leaves the cursor and
// editing keys on their plain codes; a code with no name here is never delivered.
enum class ScanCode : uint8_t {
  CtrlAt = 3,  // Ctrl+@, whose character code is 0
  ShiftTab = 15,
  // Alt with a letter: the letter key's own code, in keyboard order.
  AltQ = 16,
  AltW = 17,
  AltE = 18,
  AltR = 19,
  AltT = 20,
  AltY = 21,
  AltU = 22,
  AltI = 23,
  AltO = 24,
  AltP = 25,
  AltA = 30,
  AltS = 31,
  AltD = 32,
  AltF = 33,
  AltG = 34,
  AltH = 35,
  AltJ = 36,
  AltK = 37,
  AltL = 38,
  AltZ = 44,
  AltX = 45,
  AltC = 46,
  AltV = 47,
  AltB = 48,
  AltN = 49,
  AltM = 50,
  F1 = 59,
  F2 = 60,
  F3 = 61,
  F4 = 62,
  F5 = 63,
  F6 = 64,
  F7 = 65,
  F8 = 66,
  F9 = 67,
  F10 = 68,
  Home = 71,
  Up = 72,
  PgUp = 73,
  Left = 75,
  Right = 77,
  End = 79,
  Down = 80,
  PgDn = 81,
  Ins = 82,
  Del = 83,
  ShiftF1 = 84,
  ShiftF2 = 85,
  ShiftF3 = 86,
  ShiftF4 = 87,
  ShiftF5 = 88,
  ShiftF6 = 89,
  ShiftF7 = 90,
  ShiftF8 = 91,
  ShiftF9 = 92,
  ShiftF10 = 93,
  CtrlF1 = 94,
  CtrlF2 = 95,
  CtrlF3 = 96,
  CtrlF4 = 97,
  CtrlF5 = 98,
  CtrlF6 = 99,
  CtrlF7 = 100,
  CtrlF8 = 101,
  CtrlF9 = 102,
  CtrlF10 = 103,
  AltF1 = 104,
  AltF2 = 105,
  AltF3 = 106,
  AltF4 = 107,
  AltF5 = 108,
  AltF6 = 109,
  AltF7 = 110,
  AltF8 = 111,
  AltF9 = 112,
  AltF10 = 113,
  CtrlLeft = 115,
  CtrlRight = 116,
  CtrlEnd = 117,
  CtrlPgDn = 118,
  CtrlHome = 119,
  // Alt with a digit, '-' or '=': the top row in keyboard order.
  Alt1 = 120,
  Alt2 = 121,
  Alt3 = 122,
  Alt4 = 123,
  Alt5 = 124,
  Alt6 = 125,
  Alt7 = 126,
  Alt8 = 127,
  Alt9 = 128,
  Alt0 = 129,
  AltMinus = 130,
  AltEquals = 131,
  CtrlPgUp = 132,
  F11 = 133,
  F12 = 134,
  ShiftF11 = 135,
  ShiftF12 = 136,
  CtrlF11 = 137,
  CtrlF12 = 138,
  AltF11 = 139,
  AltF12 = 140,
  CtrlUp = 141,
  CtrlDown = 145,
  CtrlIns = 146,
  CtrlDel = 147,
  AltHome = 151,
  AltUp = 152,
  AltPgUp = 153,
  AltLeft = 155,
  AltRight = 157,
  AltEnd = 159,
  AltDown = 160,
  AltPgDn = 161,
  AltIns = 162,
  AltDel = 163,
};

// One key press, or no key at all (what a read gives when none is waiting).
class Key {
 public:
  constexpr Key() = default;
  // A typed character is a key of its own: 'a' reads as the key a.
  constexpr Key(char code) : kind_(Kind::kCharacter), value_(static_cast<uint8_t>(code)) {}
  // A bare number could be a character code or a scan code: say which.
  Key(int) = delete;

  static constexpr Key Character(uint8_t code) { return Key(Kind::kCharacter, code); }
  static constexpr Key Extended(ScanCode scan) {
    return Key(Kind::kExtended, static_cast<uint8_t>(scan));
  }

  constexpr bool IsNone() const { return kind_ == Kind::kNone; }
  constexpr bool IsExtended() const { return kind_ == Kind::kExtended; }
  // The character code; meaningful only for a key that is not extended.
  constexpr uint8_t Code() const { return kind_ == Kind::kCharacter ? value_ : 0; }
  // The scan code; meaningful only for an extended key.
  constexpr ScanCode Scan() const { return static_cast<ScanCode>(IsExtended() ? value_ : 0); }

  constexpr bool operator==(const Key&) const = default;

 private:
  enum class Kind : uint8_t { kNone, kCharacter, kExtended };
  constexpr Key(Kind kind, uint8_t value) : kind_(kind), value_(value) {}

  Kind kind_ = Kind::kNone;
  uint8_t value_ = 0;
};

inline constexpr Key kNoKey{};

}  // namespace lumvex
