// Key presses turned into the setup editor's one-byte key codes, and the rules that accept or
// refuse a key for each kind of field. Pure logic: no screen, no keyboard, no sound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key.h"
#include "store/item_fields.h"

namespace lumvex {

// One key as the editor sees it: a character code, or an extended key moved into 127 to 255.
using EditKey = uint8_t;

// How far an extended key's scan code moves up to become its editor code.
inline constexpr int kExtendedKeyShift = 100;
constexpr EditKey ExtendedEditKey(ScanCode scan) {
  return static_cast<EditKey>(static_cast<int>(scan) + kExtendedKeyShift);
}

// Codes with a fixed meaning to the editor or to the field rules.
inline constexpr EditKey kKeyRefused = 7;
inline constexpr EditKey kKeyBackspace = 8;
inline constexpr EditKey kKeyTab = 9;
inline constexpr EditKey kKeyEnter = 13;
inline constexpr EditKey kKeyEsc = 27;
inline constexpr EditKey kKeyPrevious = ExtendedEditKey(ScanCode::F9);  // Shift+Tab takes it too
inline constexpr EditKey kKeyUp = ExtendedEditKey(ScanCode::Up);
inline constexpr EditKey kKeyLeft = ExtendedEditKey(ScanCode::Left);
inline constexpr EditKey kKeyRight = ExtendedEditKey(ScanCode::Right);
inline constexpr EditKey kKeyDown = ExtendedEditKey(ScanCode::Down);
inline constexpr EditKey kKeyDel = ExtendedEditKey(ScanCode::Del);

enum class FieldKind { Hours, Minutes, Name, Priority, Status, Command };

// The kind of field an item's field is edited as.
constexpr FieldKind KindOf(ItemField field) {
  switch (field) {
    case ItemField::kName:
      return FieldKind::Name;
    case ItemField::kPriority:
      return FieldKind::Priority;
    case ItemField::kStatus:
      return FieldKind::Status;
    case ItemField::kCommand:
      break;
  }
  return FieldKind::Command;
}

// The characters a name or a command may hold. No double quote: the data files write these
// texts between double quotes and could not carry one.
inline constexpr std::string_view TextCharacterSet =
    " 0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()_+-={}[]:;',.<>?|/\\";

// Longest text a field of this kind takes as typed.
int LongestText(FieldKind kind);

// The editor's code for what the keyboard delivered for one press.
EditKey EditKeyOf(Key key);

struct FieldVerdict {
  bool accepted = false;
  std::string text;  // the field's new text; the old one when refused
};

// Applies a key the editor did not handle itself to a field of the given kind and text.
FieldVerdict ApplyFieldKey(FieldKind kind, std::string_view text, EditKey key);

}  // namespace lumvex
