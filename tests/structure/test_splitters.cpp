// The field splitters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/fields.hpp"

using namespace vornask;

namespace {

using Fields = std::vector<std::string>;

// string_splitxx and string_splitx give identical results; n separators always give n + 1 fields,
// so the empty text gives one empty field and adjacent separators give empty ones.
TEST(Splitters, EveryFieldKept) {
  const struct {
    const char* text;
    char sep;
    Fields fields;
  } cases[] = {{"a..b", '.', {"a", "", "b"}},
               {" CB ", ' ', {"", "CB", ""}},
               {"", '.', {""}},
               {"abc", '.', {"abc"}},
               {".", '.', {"", ""}},
               {"./run/model.pdb", '.', {"", "/run/model", "pdb"}},
               {"1,2,,3,", ',', {"1", "2", "", "3", ""}}};
  for (const auto& c : cases) {
    EXPECT_EQ(string_splitxx(c.text, c.sep), c.fields) << "[" << c.text << "]";
    EXPECT_EQ(string_splitx(c.text, c.sep), c.fields) << "[" << c.text << "]";
  }
}

// string_splity drops leading separators and treats a run as one, but a trailing separator still
// gives one empty last field; the empty text or all separators gives one empty field.
TEST(Splitters, RunsOfSeparatorsCollapse) {
  const struct {
    const char* text;
    char sep;
    Fields fields;
  } cases[] = {{"  a  b", ' ', {"a", "b"}}, {"a b ", ' ', {"a", "b", ""}}, {"", ' ', {""}},
               {"   ", ' ', {""}},         {"a", ' ', {"a"}},             {"a   b   c", ' ', {"a", "b", "c"}},
               {" a", ' ', {"a"}},         {"x::y:", ':', {"x", "y", ""}}};
  for (const auto& c : cases) EXPECT_EQ(string_splity(c.text, c.sep), c.fields) << "[" << c.text << "]";
}

}  // namespace
