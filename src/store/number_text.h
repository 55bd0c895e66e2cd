// Numbers as the data files and screens write them (5, -2, .5, 1.25) and the reading of a
// number from the front of a text (sign, digits, decimal point, exponent with E, e, D or d).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumvex {

std::string NumberText(float value);

// Length of the longest leading part of `text` that forms a number (0 when none), and its value.
size_t ScanNumber(std::string_view text, double& value);
// The value of that leading part, 0 when there is none; out-of-range values saturate.
float ReadNumber(std::string_view text);

}  // namespace lumvex
