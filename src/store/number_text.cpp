// Writing and reading numbers in the program's plain decimal form.
#include "store/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace lumvex {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Turns the shortest round-trip text of a float ("0.5", "1e+20", "-3.25e-05") into the
// program's form: no zero before the point, plain decimal up to 15 digits, else an exponent.
std::string FromShortest(std::string s) {
  std::string sign;
  if (!s.empty() && s[0] == '-') {
    sign = "-";
    s.erase(0, 1);
  }
  std::string mantissa = s;
  int exponent = 0;
  if (const auto e = s.find('e'); e != std::string::npos) {
    mantissa = s.substr(0, e);
    exponent = std::atoi(s.c_str() + e + 1);
  }
  std::string digits;
  int pointAt = 0;  // digits before the decimal point in `mantissa`
  bool seenPoint = false;
  for (char c : mantissa) {
    if (c == '.') {
      seenPoint = true;
    } else {
      digits.push_back(c);
      if (!seenPoint) ++pointAt;
    }
  }
  pointAt += exponent;
  // Strip leading zeros, keeping the position of the point.
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  pointAt -= static_cast<int>(lead);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return "0";

  const int count = static_cast<int>(digits.size());
  const int intDigits = pointAt > 0 ? pointAt : 0;
  const int fracDigits = count - pointAt > 0 ? count - pointAt : 0;
  if (intDigits > 15 || fracDigits > 15) {
    std::string out = sign + digits.substr(0, 1);
    if (count > 1) out += "." + digits.substr(1);
    const int e = pointAt - 1;
    out += e < 0 ? "E-" : "E+";
    out += std::to_string(std::abs(e));
    return out;
  }
  std::string out = sign;
  if (pointAt <= 0) {
    out += "." + std::string(static_cast<size_t>(-pointAt), '0') + digits;
  } else if (pointAt >= count) {
    out += digits + std::string(static_cast<size_t>(pointAt - count), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(pointAt)) + "." +
           digits.substr(static_cast<size_t>(pointAt));
  }
  return out;
}

}  // namespace

std::string NumberText(float value) {
  if (std::isnan(value)) return "0";
  if (std::isinf(value)) {
    value = value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return FromShortest(std::string(buffer, result.ptr));
}

size_t ScanNumber(std::string_view text, double& value) {
  value = 0;
  size_t i = 0;
  std::string normal;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') normal.push_back('-');
    ++i;
  }
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) {
    normal.push_back(text[i++]);
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    size_t j = i + 1;
    size_t fraction = 0;
    while (j < text.size() && IsDigit(text[j])) ++j, ++fraction;
    if (digits > 0 || fraction > 0) {
      normal.append(text.substr(i, j - i));
      digits += fraction;
      i = j;
    }
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    std::string exp = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp.push_back(text[j++]);
    const size_t expStart = j;
    while (j < text.size() && IsDigit(text[j])) exp.push_back(text[j++]);
    if (j > expStart) {
      // A huge exponent only saturates; keep it within what the converter takes.
      if (j - expStart > 6) exp = exp.substr(0, exp.size() - (j - expStart)) + "999999";
      normal += exp;
      i = j;
    }
  }
  const char* first = normal.data();
  const char* last = normal.data() + normal.size();
  double v = 0;
  const auto result = std::from_chars(first, last, v);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large saturates to infinity, too small to zero.
    const auto ePos = normal.find('e');
    const bool tiny = ePos != std::string::npos && normal[ePos + 1] == '-';
    const bool negative = normal[0] == '-';
    v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) v = -v;
  }
  value = v;
  return i;
}

float ReadNumber(std::string_view text) {
  double v = 0;
  ScanNumber(text, v);
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::max();
  if (v < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(v);
}

}  // namespace lumvex
