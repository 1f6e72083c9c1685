// Line splitting of the block reader: newlines, carriage returns, missing final newline, long lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/line_reader.hpp"
#include "support/files.hpp"

using namespace vornask;
using namespace vornask::detail;

namespace {

std::vector<std::string> readAll(const std::string& content, std::size_t maxLine,
                                 std::vector<std::size_t>* lengths = nullptr, bool* terminated = nullptr) {
  // Writes the content to a temporary file, then reads it back line by line with the given cut
  // length.
  const std::string path = vk_test::writeTempText("line_reader.txt", content);
  LineReader reader(path.c_str(), maxLine);
  EXPECT_TRUE(reader.ok());
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) {
    lines.emplace_back(line);
    // fullLength() is read right after next(), so it gives the length of the line just returned
    // before any cut.
    if (lengths) lengths->push_back(reader.fullLength());
  }
  if (terminated) *terminated = reader.lastLineTerminated();
  return lines;
}

TEST(LineReader, SplitsLinesKeepingCarriageReturns) {
  bool terminated = false;
  // The "\r" stays part of its line, an empty line between two newlines counts as a line, and the
  // text after the last newline forms a final unterminated line.
  EXPECT_EQ(readAll("a\r\nbb\n\nccc", 100, nullptr, &terminated),
            (std::vector<std::string>{"a\r", "bb", "", "ccc"}));
  EXPECT_FALSE(terminated);
  EXPECT_EQ(readAll("x\n", 100, nullptr, &terminated), (std::vector<std::string>{"x"}));
  EXPECT_TRUE(terminated);
  // An empty file gives no lines and counts as terminated.
  EXPECT_TRUE(readAll("", 100, nullptr, &terminated).empty());
  EXPECT_TRUE(terminated);
}

TEST(LineReader, CutsLongLinesAndReportsTheirLength) {
  const std::string longLine(3 * 1024 * 1024 + 17, 'q');
  std::vector<std::size_t> lengths;
  // The two long lines lie in the middle and at the end, the second without a newline.
  const auto lines = readAll("ab\n" + longLine + "\ncd\n" + longLine, 1000, &lengths);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], std::string(1000, 'q'));
  // Lines are cut at 1000 characters, but fullLength() still reports the original size of each
  // long line.
  EXPECT_EQ(lengths, (std::vector<std::size_t>{2, longLine.size(), 2, longLine.size()}));
  // After a cut the reader resumes at the next line rather than returning the rest of the long
  // line.
  EXPECT_EQ(lines[2], "cd");
}

TEST(LineReader, GrowsForLinesLongerThanABlockUpToTheBound) {
  const std::string big(2500 * 1024, 'w');
  std::vector<std::size_t> lengths;
  // The first line is only ten 'x' characters. The 2.5 MiB line fits under the 4 MiB cut length,
  // so it must come back whole.
  const auto lines = readAll(std::string(3 * 1024 * 1024, 'x').substr(0, 10) + "\n" + big + "\nz", 4u << 20, &lengths);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], big);
  EXPECT_EQ(lines[2], "z");
}

TEST(LineReader, LinesAcrossBlockBoundariesStayWhole) {
  std::string content;
  std::vector<std::string> expected;
  for (int i = 0; i < 60000; ++i) {
    // Lengths cycle from 0 to 96, so with the 4096-byte cut length many lines straddle wherever
    // the reader's blocks end.
    expected.push_back(std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)));
    content += expected.back() + "\n";
  }
  EXPECT_EQ(readAll(content, 4096), expected);
}

TEST(LineReader, MissingFileIsNotOk) {
  // A missing file gives ok() false, and next() returns false at once without a line.
  LineReader reader("/nonexistent/dir/file.pdb");
  EXPECT_FALSE(reader.ok());
  std::string_view line;
  EXPECT_FALSE(reader.next(line));
}

}  // namespace
