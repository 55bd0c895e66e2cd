// One line of the benchmark table: a figure beside its budget and its reference, with PASS or
// MISS. bench/run gathers these lines from every benchmark program and aligns them.
#pragma once

#include <cstdio>
#include <string>

namespace lumvex::bench {

// Verdicts that are not a budget check: a detail that explains a figure, or a figure that
// could not be taken.
inline constexpr const char* kInfo = "info";
inline constexpr const char* kNotMeasured = "n/a";

inline const char* Verdict(bool withinBudget) {
  return withinBudget ? "PASS" : "MISS";
}

inline void PrintRow(const std::string& figure, const std::string& value, const std::string& budget,
                     const std::string& reference, const std::string& verdict) {
  std::printf("ROW\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), value.c_str(), budget.c_str(),
              reference.c_str(), verdict.c_str());
  std::fflush(stdout);
}

inline std::string Fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace lumvex::bench
