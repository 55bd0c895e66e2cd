// The item table's statuses as one short text, for the in-process suites' checks.
#pragma once

#include <string>

#include "store/program_state.h"

namespace lumvex::testing {

// The ten statuses in slot order, "." for an empty one.
inline std::string Statuses(const ItemTable& table) {
  std::string out;
  for (const Item& item : table.items) out += item.status.empty() ? "." : item.status;
  return out;
}

}  // namespace lumvex::testing
