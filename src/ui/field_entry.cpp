// Key presses as editor key codes, and the accept-or-refuse rules of the six kinds of field:
// digits of the cut-off time, item names and commands, priority and status letters.
#include "ui/field_entry.h"

#include <cctype>
#include <utility>

#include "ui/screen_layout.h"

namespace lumvex {
namespace {

bool Contains(std::string_view set, EditKey key) {
  // Every accepted set is plain ASCII; no code above 126 or below 32 is ever in one.
  return key >= 32 && key <= 126 && set.find(static_cast<char>(key)) != std::string_view::npos;
}

// The characters a digit field takes at `position` (1 or 2) after the text so far.
std::string_view DigitsAt(FieldKind kind, std::string_view text, size_t position) {
  if (kind == FieldKind::Hours) {
    // Any hour of one digit ("7" for seven o'clock); a second digit only where the two make
    // 0 to 24.
    if (position == 1) return "0123456789";
    if (text[0] == '0' || text[0] == '1') return "0123456789";
    return text[0] == '2' ? "01234" : "";
  }
  return position == 1 ? "012345" : "0123456789";
}

FieldVerdict Refused(std::string_view text) {
  return {false, std::string(text)};
}
FieldVerdict Accepted(std::string text) {
  return {true, std::move(text)};
}

FieldVerdict ApplyToLetterField(std::string_view letters, std::string_view text, EditKey key) {
  if (key == kKeyBackspace || key == kKeyDel) return Accepted("");
  if (Contains(letters, key)) {
    return Accepted(std::string(1, static_cast<char>(std::toupper(key))));
  }
  return Refused(text);
}

FieldVerdict ApplyToTextField(FieldKind kind, std::string_view text, EditKey key) {
  if (key == kKeyBackspace && !text.empty()) {
    return Accepted(std::string(text.substr(0, text.size() - 1)));
  }
  if (key == kKeyDel) return Accepted("");
  // A text already at or past its longest (past only from hand-edited files) takes nothing more;
  // it is never cut, so Backspace and Del above still work on it.
  if (text.size() >= static_cast<size_t>(LongestText(kind))) return Refused(text);
  const bool digits = kind == FieldKind::Hours || kind == FieldKind::Minutes;
  const std::string_view allowed =
      digits ? DigitsAt(kind, text, text.size() + 1) : TextCharacterSet;
  if (!Contains(allowed, key)) return Refused(text);
  std::string longer(text);
  longer.push_back(static_cast<char>(key));
  return Accepted(std::move(longer));
}

}  // namespace

int LongestText(FieldKind kind) {
  switch (kind) {
    case FieldKind::Hours:
    case FieldKind::Minutes:
      return 2;
    case FieldKind::Name:
      return 58;
    case FieldKind::Command:
      // As long as the divider row that shows it.
      return kCommandWidth;
    case FieldKind::Priority:
    case FieldKind::Status:
      break;
  }
  return 1;
}

EditKey EditKeyOf(Key key) {
  // No key at all is treated as a refused key.
  if (key.IsNone()) return kKeyRefused;
  if (!key.IsExtended()) return key.Code();
  if (key.Scan() == ScanCode::ShiftTab || key.Scan() == ScanCode::F9) return kKeyPrevious;
  const int code = static_cast<int>(key.Scan()) + kExtendedKeyShift;
  // Scan codes 0 to 26 would land on printable characters (Alt+Q on "t"), so they are refused.
  if (code < 127) return kKeyRefused;
  // Scan codes 156 and above have no code of their own (the shifted code passes 255). They are
  // refused with a beep like any key no field takes, so they can neither end the editor nor
  // reach a field as some other key.
  if (code > 255) return kKeyRefused;
  return static_cast<EditKey>(code);
}

FieldVerdict ApplyFieldKey(FieldKind kind, std::string_view text, EditKey key) {
  switch (kind) {
    case FieldKind::Priority:
      return ApplyToLetterField("lLmMhH", text, key);
    case FieldKind::Status:
      return ApplyToLetterField("nNrRdD", text, key);
    case FieldKind::Hours:
    case FieldKind::Minutes:
    case FieldKind::Name:
    case FieldKind::Command:
      break;
  }
  return ApplyToTextField(kind, text, key);
}

}  // namespace lumvex
