// Values and names that are awkward to print: signed zeros, subnormals, extremes, NaN and
// infinities; names needing csv quoting or json escapes, non-ASCII and invalid UTF-8, long ones.
#pragma once

#include <cfloat>
#include <limits>

namespace vk_test {

// Negative zero differs from 0.0 only in its sign, and the negated NaN has its sign bit set; a NaN
// compares unequal even to itself. 123456.5 and 999999.5 lie halfway between integers, and
// rounding 999999.5 upward adds a digit. Under printf's %g, 0.0001 prints in fixed notation and
// 1e-5 with an exponent. The widened 0.1f is not equal to 0.1.
inline constexpr double kAwkwardDoubles[] = {0.0,
                                             -0.0,
                                             std::numeric_limits<double>::denorm_min(),
                                             -4.9406564584124654e-320,
                                             2.2250738585072009e-308,
                                             1e-300,
                                             1e300,
                                             -1e300,
                                             DBL_MAX,
                                             std::numeric_limits<double>::quiet_NaN(),
                                             -std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity(),
                                             1.0 / 3.0,
                                             0.1,
                                             1.5,
                                             123456.5,
                                             999999.5,
                                             1e-5,
                                             0.0001,
                                             1e21,
                                             -2.5e-7,
                                             (double)FLT_MAX,
                                             (double)std::numeric_limits<float>::denorm_min(),
                                             (double)1.17549435e-38f,
                                             (double)0.1f};

// The non-ASCII literal is split so that a hex escape ends before a following c or d, which would
// otherwise be read as more hex digits. The last name is 87 characters long.
inline constexpr const char* kAwkwardNames[] = {"a.pdb",
                                                "",
                                                " ",
                                                "has,comma.pdb",
                                                "has\"quote\".pdb",
                                                " leading blank",
                                                "trailing blank ",
                                                "line\nbreak\rand\ttab",
                                                "\x01\x1f" " control \x7f",
                                                "back\\slash/and/slash",
                                                "\xc3\x9c" "n" "\xc3\xaf" "c" "\xc3\xb6" "d" "\xc3\xa9 \xe5\x90\x8d\xe5\x89\x8d.cif",
                                                "bad \xff\xfe utf8 \xc3 cut \xed\xa0\x80 surrogate",
                                                "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789-long"};

}  // namespace vk_test
