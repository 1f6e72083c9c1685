// Fragment files: entries, groups closed by short lines, fragments closed by a new number.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "structure/fragments.hpp"
#include "support/files.hpp"

using namespace vornask;

using vk_test::writeFile;

namespace {

// An entry line: name, three coordinates, secondary structure and twelve values, 139 columns.
std::string entry(const char* name, float base, char ss) {
  char buf[256];
  int n = std::snprintf(buf, sizeof buf, "%-2s%8.3f %8.3f %8.3f %c", name, base, base + 1, base + 2, ss);
  for (int k = 0; k < 12; ++k) n += std::snprintf(buf + n, sizeof buf - n, " %8.3f", base + 0.5f * k);
  return buf;
}

// A short line carrying a fragment number in columns 23-26 and a tag in 27-30.
std::string marker(const char* num, const char* tag) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%-22s%4s%4s", "FRAG", num, tag);
  return buf;
}

TEST(Fragments, GroupsAndFragments) {
  const vk_test::InScratchDir scratch;
  const std::vector<std::string> lines = {
      marker("5", "7"),
      entry("CA", 1, 'H'), entry("N", 2, 'E'),
      marker("5", "8"),  // first short line: number 5 is not 0, so it closes the first fragment
      entry("CA", 3, 'L'),
      marker("5", "9"),
      entry("CA", 4, 'H'),
      marker("6.9", "-2"),  // new number: its group still belongs to the fragment it closes
      entry("CA", 5, 'H'),
      marker("6", "0"),  // the fragment with id 6 stays open at the end and is dropped
      entry("CA", 6, 'H'),
  };
  writeFile("fmt_frag.txt", lines);
  std::vector<fragcoord> frags;
  readfragment("fmt_frag.txt", frags);
  ASSERT_EQ(frags.size(), 2u);

  EXPECT_EQ(frags[0].fragid, 5);
  EXPECT_EQ(frags[0].fragtag, 7);
  ASSERT_EQ(frags[0].groups.size(), 1u);
  ASSERT_EQ(frags[0].groups[0].size(), 2u);
  const calCoord& e = frags[0].groups[0][1];
  EXPECT_EQ(e.name, "N ");
  EXPECT_EQ(e.xyz, (std::vector<float>{2.0f, 3.0f, 4.0f}));
  EXPECT_EQ(e.ss, "E");
  for (int k = 0; k < 12; ++k) EXPECT_EQ(e.vals[k], 2.0f + 0.5f * k) << k;

  EXPECT_EQ(frags[1].fragid, 5);
  EXPECT_EQ(frags[1].fragtag, 8);
  ASSERT_EQ(frags[1].groups.size(), 2u);
  EXPECT_EQ(frags[1].groups[0][0].xyz[0], 3.0f);
  EXPECT_EQ(frags[1].groups[1][0].xyz[0], 4.0f);
  EXPECT_EQ(frags[1].groups[1][0].ss, "H");
}

TEST(Fragments, FirstShortLineNumberedZeroAndShortEntries) {
  const vk_test::InScratchDir scratch;
  const std::string shortEntry = entry("CB", 7, 'E').substr(0, 60);  // longer than 34, values cut
  const std::vector<std::string> lines = {
      marker("12", "3"), entry("CA", 1, 'H'),
      marker("0", "0"),  // number 0: the group joins the pending fragment, which stays open
      shortEntry,
      marker("4", "4"),
  };
  writeFile("fmt_frag0.txt", lines);
  std::vector<fragcoord> frags;
  readfragment("fmt_frag0.txt", frags);
  ASSERT_EQ(frags.size(), 1u);
  EXPECT_EQ(frags[0].fragid, 12);
  EXPECT_EQ(frags[0].fragtag, 3);
  ASSERT_EQ(frags[0].groups.size(), 2u);
  const calCoord& cut = frags[0].groups[1][0];
  EXPECT_EQ(cut.vals[2], 8.0f);
  EXPECT_EQ(cut.vals[3], 0.0f);
  EXPECT_EQ(cut.vals[11], 0.0f);

  // Header only, empty file, missing file: nothing.
  for (const std::vector<std::string>& content : {std::vector<std::string>{marker("1", "1")}, std::vector<std::string>{}}) {
    writeFile("fmt_frag_small.txt", content, !content.empty());
    std::vector<fragcoord> none;
    readfragment("fmt_frag_small.txt", none);
    EXPECT_TRUE(none.empty());
  }
  std::vector<fragcoord> none;
  readfragment("fmt_no_such_frag.txt", none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
