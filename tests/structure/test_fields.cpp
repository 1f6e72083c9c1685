// Fixed-column number conversion must equal the C library's strtol/strtof/strtod.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "structure/fields.hpp"

using namespace vornask;
using namespace vornask::detail;

namespace {

// Bit patterns are compared, so a sign of zero or a last-bit rounding difference fails; NaN is
// checked by kind only.
void expectSameAsC(const std::string& s) {
  const float f = parseFloat(s);
  const float cf = std::strtof(s.c_str(), nullptr);
  const double d = parseDouble(s);
  const double cd = std::strtod(s.c_str(), nullptr);
  if (std::isnan(cf)) {
    EXPECT_TRUE(std::isnan(f)) << "[" << s << "]";
  } else {
    uint32_t a, b;
    std::memcpy(&a, &f, 4);
    std::memcpy(&b, &cf, 4);
    EXPECT_EQ(a, b) << "float [" << s << "]";
  }
  if (std::isnan(cd)) {
    EXPECT_TRUE(std::isnan(d)) << "[" << s << "]";
  } else {
    uint64_t a, b;
    std::memcpy(&a, &d, 8);
    std::memcpy(&b, &cd, 8);
    EXPECT_EQ(a, b) << "double [" << s << "]";
  }
  EXPECT_EQ(parseLong(s), std::strtol(s.c_str(), nullptr, 10)) << "long [" << s << "]";
}

// The special forms include hex floats, inf and nan, values that overflow or underflow a float,
// trailing junk, tabs and carriage returns, and bare signs or dots.
TEST(Fields, ConversionsMatchTheCLibraryOnSpecialForms) {
  const char* cases[] = {"",        "   ",      "  12.345", "-0.000", "+1.5",     "1.5e3",  "1.5e",
                         "1.5E-2x", "0x1p3",    "inf",      "-nan",   ".5",       "-.",     ".",
                         "12a",     "\t 7.25",  "1.2.3",    "  -3\r", "99999999", "1e40",   "1e-50",
                         "-",       "+",        "12345678901234567890", "0.1234567890123456789",
                         "3.4028236e38", "   -12345.678", "00000.0001", "9999.9999", " 1 2"};
  for (const char* c : cases) expectSameAsC(c);
}

TEST(Fields, FloatFieldsMatchStrtofOnManyCoordinates) {
  std::mt19937 gen(12345);
  char buf[32];
  for (int i = 0; i < 200000; ++i) {
    const uint32_t r = gen();
    const int decimals = static_cast<int>(r % 5);
    // Magnitudes up to about 5 * 10^5 with 0 to 4 decimals, printed eight wide like PDB coordinate
    // fields.
    const double v = (static_cast<double>(gen()) / 4294967296.0 - 0.5) * std::pow(10.0, r % 7);
    std::snprintf(buf, sizeof buf, "%8.*f", decimals, v);
    expectSameAsC(buf);
    // Stops at the first mismatch rather than reporting up to 200000.
    if (HasFailure()) break;
  }
}

TEST(Fields, FieldsAreClippedToTheLine) {
  // Columns 23-26 hold the residue number, the line ends inside the x field.
  const std::string text = "ATOM  " + std::string(16, ' ') + "   1" + std::string(4, ' ') + "11.1";
  const std::string_view line = text;
  EXPECT_EQ(fieldAt(line, 30, 8), "11.1");
  EXPECT_EQ(fieldAt(line, 60, 6), "");
  EXPECT_FLOAT_EQ(fieldFloat(line, 30, 8), 11.1f);
  EXPECT_EQ(fieldFloat(line, 46, 8), 0.0f);
  EXPECT_EQ(fieldInt(line, 22, 4), 1);
  EXPECT_TRUE(fieldIs(line, 0, "ATOM  "));
  // The comparison starts at the end of the line, so it cannot match.
  EXPECT_FALSE(fieldIs(line, 34, "1.1X"));
}

}  // namespace
