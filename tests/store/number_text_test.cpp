// Numbers written in the data files' plain decimal form, and read back from the front of a text.
#include "store/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lumvex {
namespace {

TEST(NumberText, WritesPlainDecimalForm) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0"},  {86399.0f, "86399"}, {14400.0f, "14400"},    {-2.0f, "-2"},
      {0.5f, ".5"}, {-0.5f, "-.5"},      {1.25f, "1.25"},        {1111.0f, "1111"},
      {-0.0f, "0"}, {0.001f, ".001"},    {1e10f, "10000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, WholeNumbersAreTheirDigits) {
  // Given every whole number a float holds exactly near zero, at the day numbers and seconds of
  // a day, and at the edge of exact whole numbers, we should write its plain digits.
  std::vector<int32_t> values;
  for (int32_t v = -100000; v <= 100000; ++v) values.push_back(v);
  for (int32_t v = 16777216 - 1000; v <= 16777216 + 1000; v += 2) values.push_back(v);
  for (int32_t v : {9999999, 10000000, -16777215, -16777216, 16777218, 33554432}) {
    values.push_back(v);
  }
  for (const int32_t v : values) {
    ASSERT_EQ(NumberText(static_cast<float>(v)), std::to_string(v)) << v;
  }
}

TEST(NumberText, HugeAndTinyValuesTakeExponentForm) {
  EXPECT_EQ(NumberText(1e20f), "1E+20");
  EXPECT_EQ(NumberText(-3.25e-20f), "-3.25E-20");
  EXPECT_EQ(ReadNumber(NumberText(std::numeric_limits<float>::max())),
            std::numeric_limits<float>::max());
}

TEST(NumberText, WrittenValuesReadBackUnchanged) {
  for (float v : {0.0f, 1.0f, 0.1f, 1.0f / 3.0f, 27000.0f, -4382.0f, 1e-7f, 123456.789f}) {
    EXPECT_EQ(ReadNumber(NumberText(v)), v) << NumberText(v);
  }
}

TEST(ReadNumber, TakesLongestLeadingNumber) {
  struct Case {
    const char* text;
    float value;
    size_t length;
  } cases[] = {
      {"12", 12, 2},  {"+3", 3, 2},   {"-2x", -2, 2},  {"3.9", 3.9f, 3},  {".5", 0.5f, 2},
      {"5.", 5, 2},   {"1E1", 10, 3}, {"1d2", 100, 3}, {"2e-1", 0.2f, 4}, {"1e", 1, 1},
      {"1e+", 1, 1},  {"x1", 0, 0},   {"", 0, 0},      {".", 0, 0},       {"-", 0, 0},
      {"0x10", 0, 1}, {"inf", 0, 0},  {"3 4", 3, 1},   {"1,5", 1, 1},     {"00042", 42, 5},
  };
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(ScanNumber(c.text, v), c.length) << c.text;
    EXPECT_EQ(ReadNumber(c.text), c.value) << c.text;
  }
}

TEST(ReadNumber, OutOfRangeSaturates) {
  EXPECT_EQ(ReadNumber("1e999999999"), std::numeric_limits<float>::max());
  EXPECT_EQ(ReadNumber("-1e99"), -std::numeric_limits<float>::max());
  EXPECT_EQ(ReadNumber("1e-99999"), 0.0f);
  EXPECT_EQ(ReadNumber(std::string(5000, '9')), std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace lumvex
