// UTF-8 repair: well-formed text unchanged, one U+FFFD per maximal ill-formed part.
#include <gtest/gtest.h>

#include <string>

#include "core/utf8.hpp"

using namespace vornask;

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, IllFormedPartsBecomeOneReplacementEach) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain ascii, \"quoted\"\n\t", "plain ascii, \"quoted\"\n\t"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xC3", R},                                  // cut at the end
      {"\xE2\x82", R},                              // a cut three-byte form is one part
      {"\xF0\x9F\x99", R},
      {"\xC0\xAF", R + R},                          // overlong forms: every byte is a part
      {"\xE0\x80\xAF", R + R + R},
      {"\xED\xA0\x80", R + R + R},                  // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},          // past U+10FFFF
      {"\x80\xBF", R + R},                          // continuation bytes alone
      // The example of the Unicode standard (U+FFFD substitution of maximal subparts).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + R + R + R + "b" + R + "c" + R + R + "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toValidUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(isValidUtf8(c.in), c.in == c.out) << c.in;
    EXPECT_TRUE(isValidUtf8(toValidUtf8(c.in))) << c.in;
  }
}

}  // namespace
