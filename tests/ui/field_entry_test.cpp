// Tests of the editor's key codes and of the field rules: which key each field kind accepts, how
// the text changes, and what every field refuses.
#include "ui/field_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvex {
namespace {

using enum ScanCode;

// Marks the number as an extended scan, which EditKeyOf translates, unlike the plain character
// codes Ch builds. The two can meet: Ch(177) and Ext(Right) both give 177.
Key Ext(ScanCode scan) {
  return Key::Extended(scan);
}
// Takes an int so that codes above 127, such as 177 and 255, can be written as plain numbers; the
// cast to uint8_t keeps them from turning negative as a signed char could. Arguments must lie in 0
// to 255, since a larger one would wrap.
Key Ch(int code) {
  return Key::Character(static_cast<uint8_t>(code));
}

// Only labels failure messages. The switch has no default, so a compiler that checks enum switches
// can point out a new kind that lacks a name here.
const char* KindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Hours:
      return "Hours";
    case FieldKind::Minutes:
      return "Minutes";
    case FieldKind::Name:
      return "Name";
    case FieldKind::Priority:
      return "Priority";
    case FieldKind::Status:
      return "Status";
    case FieldKind::Command:
      return "Command";
  }
  // Reached only for a value that matches no case; it also gives the function a return on every
  // path.
  return "?";
}

// Kept by hand: a new FieldKind must be added here too, or the loop over all fields passes it by.
constexpr FieldKind kAllKinds[] = {FieldKind::Hours,    FieldKind::Minutes, FieldKind::Name,
                                   FieldKind::Priority, FieldKind::Status,  FieldKind::Command};

// The extended rows pin one rule: scans 27 to 155 give scan + 100, so F1, scan 59, gives 159, and
// scans outside that range give 7. Shift+Tab is the exception: its scan 15 lies below the range,
// yet it shares F9's 167. Scan 155 gives 255, the last code that fits in a byte.
TEST(EditKeyOf, CharactersAndExtendedKeys) {
  // Given what the keyboard delivers for one press, we should get the editor's key code.
  struct Case {
    Key key;
    int code;
    const char* what;
  } cases[] = {
      {'a', 'a', "letter"},
      {'"', '"', "double quote passes through; the fields refuse it"},
      {'\x1b', 27, "Esc"},
      {'\t', 9, "Tab"},
      {'\r', 13, "Enter"},
      {'\x08', 8, "Backspace"},
      {'\x07', 7, "Ctrl+G"},
      {Ch(177), 177, "character 177 acts as the Right arrow"},
      {Ch(255), 255, "character 255"},
      {Ext(ScanCode{0}), 7, "scan 0"},
      {Ext(AltQ), 7, "Alt+Q, never a small t"},
      {Ext(ScanCode{26}), 7, "scan 26, the last below 127"},
      {Ext(ShiftTab), 167, "Shift+Tab"},
      {Ext(F9), 167, "F9 acts as Shift+Tab"},
      {Ext(ScanCode{27}), 127, "scan 27, the first above 126"},
      {Ext(F1), 159, "F1"},
      {Ext(F10), 168, "F10"},
      {Ext(Home), 171, "Home"},
      {Ext(Up), 172, "Up"},
      {Ext(PgUp), 173, "PgUp"},
      {Ext(Left), 175, "Left"},
      {Ext(Right), 177, "Right"},
      {Ext(End), 179, "End"},
      {Ext(Down), 180, "Down"},
      {Ext(PgDn), 181, "PgDn"},
      {Ext(Ins), 182, "Ins"},
      {Ext(Del), 183, "Del"},
      {Ext(ScanCode{155}), 255, "scan 155, the last with a code"},
      {Ext(ScanCode{156}), 7, "scan 156 has no code: refused"},
      {Ext(ScanCode{200}), 7, "scan 200"},
      {Ext(ScanCode{255}), 7, "scan 255"},
      {kNoKey, 7, "no key at all"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the text in `what`
  // tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(int(EditKeyOf(c.key)), c.code) << c.what;
}

// One key press on a field: the text before it, the key's code, and the verdict with the text
// after it. A refused key must hand back the text as it was. Accepted does not mean changed: Del
// on an empty field is accepted and leaves it empty.
struct RuleCase {
  FieldKind kind;
  std::string text;
  // An int, so rows can mix character literals with bare codes such as 8 for Backspace and 183 for
  // Del.
  int key;
  bool accepted;
  std::string result;
};

// Each row starts from its own text, so nothing carries over from one row to the next and rows can
// be added or moved freely.
void ExpectRules(const std::vector<RuleCase>& cases) {
  for (const auto& c : cases) {
    const FieldVerdict v = ApplyFieldKey(c.kind, c.text, static_cast<EditKey>(c.key));
    // The key appears as a number in the message: '5' typed after "2" reads Hours "2" key 53.
    const std::string where =
        std::string(KindName(c.kind)) + " \"" + c.text + "\" key " + std::to_string(c.key);
    EXPECT_EQ(v.accepted, c.accepted) << where;
    EXPECT_EQ(v.text, c.result) << where;
  }
}

// Whether a second digit fits depends on the first: after 0 or 1 a 9 or 8 is taken, after 2
// nothing above 4, and after 3, 7 or 9 the field takes no more. The text "24" is therefore
// allowed. On an empty field Backspace is refused while Del is accepted.
TEST(FieldRules, HoursDigitsByPosition) {
  using K = FieldKind;
  ExpectRules({
      {K::Hours, "", '0', true, "0"},
      {K::Hours, "", '1', true, "1"},
      {K::Hours, "", '2', true, "2"},  // a single digit stays one digit
      {K::Hours, "", '3', true, "3"},
      {K::Hours, "", '7', true, "7"},  // seven o'clock as users type it
      {K::Hours, "", '9', true, "9"},
      {K::Hours, "2", '4', true, "24"},
      {K::Hours, "2", '0', true, "20"},
      {K::Hours, "2", '5', false, "2"},
      {K::Hours, "2", '9', false, "2"},
      {K::Hours, "1", '9', true, "19"},
      {K::Hours, "0", '8', true, "08"},
      {K::Hours, "3", '0', false, "3"},  // 30 and above are no hours
      {K::Hours, "7", '0', false, "7"},
      {K::Hours, "9", '9', false, "9"},    // "9" stays one digit
      {K::Hours, "07", '8', false, "07"},  // full: nothing is overwritten
      {K::Hours, "07", 8, true, "0"},
      {K::Hours, "07", 183, true, ""},
      {K::Hours, "", 8, false, ""},
      {K::Hours, "", 183, true, ""},
      {K::Hours, "", 'a', false, ""},
      {K::Hours, "1", ' ', false, "1"},
  });
}

// Here the limit sits on the first digit: 5 is accepted and 6 refused, where hours would take a 7.
// After that a 9 is fine, giving 59 at most.
TEST(FieldRules, MinutesDigitsByPosition) {
  using K = FieldKind;
  ExpectRules({
      {K::Minutes, "", '5', true, "5"},
      {K::Minutes, "", '0', true, "0"},
      {K::Minutes, "", '6', false, ""},
      {K::Minutes, "5", '9', true, "59"},
      {K::Minutes, "0", '9', true, "09"},
      {K::Minutes, "2", '7', true, "27"},  // the hours' rule for a leading 2 is not applied
      {K::Minutes, "59", '0', false, "59"},
      {K::Minutes, "59", 8, true, "5"},
      {K::Minutes, "59", 183, true, ""},
      {K::Minutes, "", 8, false, ""},
      {K::Minutes, "3", '-', false, "3"},
  });
}

TEST(FieldRules, NamesAndCommandsAppendUpToTheirLength) {
  using K = FieldKind;
  // Both texts are one character short of full, so the rows test each side of the limit: a name
  // takes its 58th character and refuses a 59th, a command takes its 76th and refuses a 77th.
  const std::string name57(57, 'n');
  const std::string command75(75, 'c');
  ExpectRules({
      {K::Name, "", 'B', true, "B"},
      {K::Name, "Back", 'u', true, "Backu"},  // case kept as typed
      {K::Name, name57, 'x', true, name57 + "x"},
      {K::Name, name57 + "x", 'y', false, name57 + "x"},
      {K::Name, name57 + "x", 8, true, name57},
      {K::Name, "abc", 183, true, ""},
      {K::Name, "", 8, false, ""},  // unlike a letter field
      {K::Name, "", 183, true, ""},
      {K::Command, command75, 'x', true, command75 + "x"},
      {K::Command, command75 + "x", 'y', false, command75 + "x"},
      {K::Command, command75 + "x", 8, true, command75},
      {K::Command, "dir", ' ', true, "dir "},
      {K::Command, "a", ',', true, "a,"},
      {K::Command, "a", '\'', true, "a'"},
      {K::Command, "c:", '\\', true, "c:\\"},
      {K::Command, "a", '"', false, "a"},
      {K::Command, "a", '`', false, "a"},
      {K::Command, "a", '~', false, "a"},
      {K::Name, "a", '"', false, "a"},
      {K::Name, "a", '`', false, "a"},
      {K::Name, "a", '~', false, "a"},
      {K::Name, "a", ' ', true, "a "},
      {K::Name, "a", 127, false, "a"},
      {K::Name, "a", 130, false, "a"},
  });
}

// A letter field holds one letter, so an accepted key replaces the old one instead of being
// appended: 'h' on "L" gives "H", not "LH". A refused letter leaves the old one standing.
TEST(FieldRules, LetterFieldsReplaceInCapitals) {
  using K = FieldKind;
  ExpectRules({
      {K::Priority, "L", 'h', true, "H"},
      {K::Priority, "", 'm', true, "M"},
      {K::Priority, "H", 'L', true, "L"},
      {K::Priority, "L", 'x', false, "L"},
      {K::Priority, "L", 'n', false, "L"},  // a status letter is no priority
      {K::Priority, "L", 8, true, ""},
      {K::Priority, "", 8, true, ""},  // Backspace on an empty letter is accepted
      {K::Priority, "M", 183, true, ""},
      {K::Priority, "", 183, true, ""},
      {K::Status, "N", 'd', true, "D"},
      {K::Status, "D", 'r', true, "R"},
      {K::Status, "", 'N', true, "N"},
      {K::Status, "N", 'h', false, "N"},
      {K::Status, "R", 8, true, ""},
      {K::Status, "", 183, true, ""},
  });
}

TEST(FieldRules, TooLongTextsFromDataFilesShrinkButNeverGrow) {
  // Given a text longer than its kind allows (written by other means), we should not cut it,
  // refuse every character, and still let Backspace and Del work.
  using K = FieldKind;
  // Two above the 58 a name may hold, so one Backspace leaves 59, still too long; the shortening
  // must not depend on the result being valid.
  const std::string name60(60, 'n');
  ExpectRules({
      {K::Name, name60, 'a', false, name60},
      {K::Name, name60, 8, true, name60.substr(0, 59)},
      {K::Name, name60, 183, true, ""},
      {K::Hours, "100", '0', false, "100"},
      {K::Hours, "100", 8, true, "10"},
      {K::Minutes, "7.5", 8, true, "7."},
      {K::Minutes, "-1", '0', false, "-1"},
      {K::Minutes, "-1", 8, true, "-"},
  });
}

TEST(FieldRules, TextCharacterSetIsPrintableAsciiWithoutQuoteBackquoteTilde) {
  // Codes 32 to 126 are 95 characters; without the quote, backquote and tilde 92 remain.
  EXPECT_EQ(TextCharacterSet.size(), 92u);
  EXPECT_EQ(TextCharacterSet.substr(TextCharacterSet.size() - 3), "|/\\");
  // The counter is an int because a byte-sized one would wrap to 0 after 255 and never end the
  // loop.
  for (int code = 0; code < 256; ++code) {
    const bool printable = code >= 32 && code <= 126;
    const bool expected = printable && code != '"' && code != '`' && code != '~';
    for (FieldKind kind : {FieldKind::Name, FieldKind::Command}) {
      // Both fields accept these two codes on "x" although they are not printable, so the
      // comparison below would fail for them.
      if (code == 8 || code == 183) continue;  // editing keys, not characters
      EXPECT_EQ(ApplyFieldKey(kind, "x", static_cast<EditKey>(code)).accepted, expected)
          << KindName(kind) << " code " << code;
    }
  }
}

// The list also holds 7, the code EditKeyOf gives a press without one of its own, so such a press
// cannot alter a field.
TEST(FieldRules, OtherExtendedKeysAreRefusedByEveryField) {
  // Home, End, PgUp, PgDn, Ins, F1 to F8, F10, and the codes of scan 27 and 155.
  const int keys[] = {171, 179, 173, 181, 182, 159, 160, 161, 162,
                      163, 164, 165, 166, 168, 127, 255, 0,   7};
  for (FieldKind kind : kAllKinds) {
    // With "1" an hours or minutes field still has room for a digit, so a refusal there comes from
    // the key and not from a full field.
    for (const std::string text : {"", "1"}) {
      for (int key : keys) {
        const FieldVerdict v = ApplyFieldKey(kind, text, static_cast<EditKey>(key));
        EXPECT_FALSE(v.accepted) << KindName(kind) << " key " << key;
        EXPECT_EQ(v.text, text);
      }
    }
  }
}

// Joins the two steps the other tests check apart: EditKeyOf turns the press into a code and
// ApplyFieldKey acts on it.
TEST(FieldRules, KeysReachTheFieldsAsTyped) {
  // Given keys as the keyboard delivers them, we should see the field react as their codes say.
  EXPECT_FALSE(ApplyFieldKey(FieldKind::Name, "ab", EditKeyOf(Ext(Home))).accepted);
  EXPECT_EQ(ApplyFieldKey(FieldKind::Name, "ab", EditKeyOf(Ext(Del))).text, "");
  EXPECT_EQ(ApplyFieldKey(FieldKind::Name, "ab", EditKeyOf('\x08')).text, "a");
  // Scan 16 plus 100 would be 116, a small t, which a name would accept; the code 7 keeps Alt+Q
  // from typing it.
  EXPECT_FALSE(ApplyFieldKey(FieldKind::Name, "ab", EditKeyOf(Ext(AltQ))).accepted);
  EXPECT_EQ(ApplyFieldKey(FieldKind::Priority, "", EditKeyOf('h')).text, "H");
}

}  // namespace
}  // namespace lumvex
