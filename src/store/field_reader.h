// Reads the data files as one stream of fields, as a comma or a line end ends a field
// whichever line it stands on. A line end is CR LF, a CR alone or an LF alone, so files from
// POSIX editors read as the program's own. A read that finds no field left reports input past
// end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumvex {

struct FieldReader {
  std::string_view data;
  size_t pos = 0;
};

// Both return false when no field is left (input past end), leaving `out` unchanged.
bool ReadTextField(FieldReader& reader, std::string& out);
bool ReadNumberField(FieldReader& reader, float& out);

}  // namespace lumvex
