// Addressing item slots by their item number.
#include "store/program_state.h"

#include "store/fatal_error.h"

namespace lumvex {

// The match is exact and case-sensitive, so "n" or an empty text gives kOther rather than an
// error.
ItemStatus StatusOf(const Item& item) {
  if (item.status == "N") return ItemStatus::kDue;
  if (item.status == "R") return ItemStatus::kHandedOff;
  if (item.status == "D") return ItemStatus::kDone;
  return ItemStatus::kOther;
}

// Not a plain inverse of StatusOf: passing kOther back would replace a hand-edited text with "D".
void SetStatus(Item& item, ItemStatus status) {
  switch (status) {
    case ItemStatus::kDue:
      item.status = "N";
      return;
    case ItemStatus::kHandedOff:
      item.status = "R";
      return;
    case ItemStatus::kDone:
    case ItemStatus::kOther:  // never set: only a hand-edited file holds other text
      item.status = "D";
      return;
  }
}

ItemPriority PriorityOf(const Item& item) {
  if (item.priority == "L") return ItemPriority::kLow;
  if (item.priority == "M") return ItemPriority::kMedium;
  return ItemPriority::kHigh;
}

Item& Slot(ItemTable& table, int n) {
  if (n < 1 || n > kSlotCount) throw FatalError{kSlotOutOfRange, kStepSlotOutOfRange};
  return table.items[static_cast<size_t>(n) - 1];
}

Item& Slot(ProgramState& state, int n) {
  return Slot(state.table, n);
}

}  // namespace lumvex
