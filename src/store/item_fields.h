// An item's fields, each named once with where it is kept: the member of Item that holds it,
// the data file whose slot line carries it, and the word that names it to a person. The loader,
// the writers, the editor and the list all walk this table, so a field added here reaches each
// of them, and one a switch over ItemField does not yet handle fails to compile.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

#include "store/program_state.h"

namespace lumvex {

enum class ItemField { kName, kPriority, kStatus, kCommand };

struct ItemFieldInfo {
  ItemField field;
  std::string Item::*text;
  int dataFile;      // 1: on the slot's line of lumvex.d1; 2: on its line of lumvex.d2
  const char* word;  // as a line to the user names it
};

// In the order of the slot lines' fields and of the editor's fields for one slot.
inline constexpr ItemFieldInfo kItemFields[] = {
    {ItemField::kName, &Item::name, 1, "name"},
    {ItemField::kPriority, &Item::priority, 1, "priority"},
    {ItemField::kStatus, &Item::status, 1, "status"},
    {ItemField::kCommand, &Item::command, 2, "command"},
};
inline constexpr int kItemFieldCount = static_cast<int>(std::size(kItemFields));

constexpr const ItemFieldInfo& InfoOf(ItemField field) {
  for (const ItemFieldInfo& info : kItemFields) {
    if (info.field == field) return info;
  }
  return kItemFields[0];  // not reached: every field has its row (checked below)
}

// How many fields a slot's line of data file `file` holds, and where `field` stands among them.
constexpr int FieldsPerSlotLine(int file) {
  int count = 0;
  for (const ItemFieldInfo& info : kItemFields) count += info.dataFile == file ? 1 : 0;
  return count;
}
constexpr int PlaceOnSlotLine(ItemField field) {
  int place = 0;
  for (const ItemFieldInfo& info : kItemFields) {
    if (info.field == field) return place;
    if (info.dataFile == InfoOf(field).dataFile) ++place;
  }
  return place;
}

constexpr bool EveryFieldHasItsRow() {
  for (int i = 0; i < kItemFieldCount; ++i) {
    if (kItemFields[i].field != static_cast<ItemField>(i)) return false;
  }
  return true;
}
static_assert(EveryFieldHasItsRow(), "kItemFields lists each ItemField once, in enum order");

// True when the item holds text in every field.
inline bool ItemIsComplete(const Item& item) {
  for (const ItemFieldInfo& info : kItemFields) {
    if ((item.*info.text).empty()) return false;
  }
  return true;
}

}  // namespace lumvex
