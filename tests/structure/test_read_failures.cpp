// Files that open but cannot be read (a directory, an I/O error) fail like files that cannot be
// opened, in every line-based reader; and the coordinate-record reader keeps long lines whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "structure/coord_records.hpp"
#include "structure/fragments.hpp"
#include "structure/line_reader.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pose_files.hpp"
#include "support/capture.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;
using detail::LineReader;

namespace {

// Paths that open for reading but whose first read fails: EISDIR and EIO (reading page 0 of the
// process's own memory).
std::vector<std::string> unreadablePaths() { return {vk_test::freshScratchFolder(), "/proc/self/mem"}; }

struct ReaderCase {
  const char* name;
  const char* message;  // what the reader prints when it cannot open a file
  // Runs the reader on `path` over outputs that already hold something; true when they are unchanged.
  std::function<bool(const std::string& path)> leavesOutputUnchanged;
};

std::vector<ReaderCase> readerCases() {
  return {
      {"readpdbstructurex", "error to open the file\n",
       [](const std::string& path) {
         Model m;
         m.chains.resize(1);
         m.chains[0].id = "Z";
         readpdbstructurex(path.c_str(), m);
         return m.chains.size() == 1 && m.chains[0].id == "Z";
       }},
      {"readpdbstructure", "error to open the file\n",
       [](const std::string& path) {
         Model m;
         readpdbstructure(path.c_str(), m);
         return m.chains.empty();
       }},
      {"readcoordinatefrompdb", "error to open the file\n",
       [](const std::string& path) {
         coordtype c;
         c.other = {"kept"};
         readcoordinatefrompdb(path.c_str(), c);
         return c.other == std::vector<std::string>{"kept"} && c.record.empty();
       }},
      {"readPDBcoords", "",
       [](const std::string& path) {
         std::vector<poseCoord> pose(2);
         readPDBcoords(path, pose);
         return pose.size() == 2;
       }},
      {"readPDBcoordss", "",
       [](const std::string& path) {
         std::vector<poseCoord> pose;
         readPDBcoordss(path, pose);
         return pose.empty();
       }},
      {"readinitdat", "",
       [](const std::string& path) {
         int header = 7;
         std::vector<std::vector<poseCoord>> models(1);
         readinitdat(path, 3, header, models);
         return header == 0 && models.size() == 1;
       }},
      {"readfragment", "",
       [](const std::string& path) {
         std::vector<fragcoord> frags(1);
         readfragment(path, frags);
         return frags.size() == 1;
       }},
  };
}

TEST(ReadFailures, AFileThatOpensButCannotBeReadFailsLikeOneThatCannotBeOpened) {
  for (const std::string& path : unreadablePaths()) {
    {
      LineReader reader(path.c_str());
      EXPECT_FALSE(reader.ok()) << path;
      EXPECT_TRUE(reader.failed()) << path;
      std::string_view line;
      EXPECT_FALSE(reader.next(line)) << path;
    }
    for (const ReaderCase& c : readerCases()) {
      bool unchanged = false;
      const std::string out = vk_test::captureStdout([&] { unchanged = c.leavesOutputUnchanged(path); });
      EXPECT_EQ(out, c.message) << c.name << " on " << path;
      EXPECT_TRUE(unchanged) << c.name << " on " << path;
    }
    struct Counter {
      int calls = 0;
      void atom(std::string_view, std::size_t) { ++calls; }
      void closeResidue(int32_t) { ++calls; }
      void closeChain(std::string_view) { ++calls; }
    } counter;
    bool result = true;
    const std::string out = vk_test::captureStdout([&] { result = scanPdbAtomRecords(path.c_str(), true, counter); });
    EXPECT_FALSE(result) << path;
    EXPECT_EQ(out, "error to open the file\n");
    EXPECT_EQ(counter.calls, 0);
  }
}

TEST(ReadFailures, CoordinateRecordsKeepLinesLongerThanTheColumnReadersBound) {
  const std::string longRemark = "REMARK " + std::string(3 * 1024 * 1024, 'r');
  const std::string atom = vk_test::atomLine(1, " CA ", ' ', "ALA", 'A', 1, 1, 2, 3);
  const std::string longAtom = atom + std::string(2 * 1024 * 1024, ' ') + "tail";
  const std::string path = vk_test::writeTemp("long_lines.pdb", {longRemark, longAtom, "END"});
  coordtype c;
  readcoordinatefrompdb(path.c_str(), c);
  ASSERT_EQ(c.other.size(), 3u);
  EXPECT_EQ(c.other[0], longRemark);
  EXPECT_EQ(c.other[1], "END");
  ASSERT_EQ(c.x.size(), 1u);
  EXPECT_EQ(c.x[0], 1.0f);
  // The readers that only look at columns still cut such lines (and read their columns).
  std::vector<poseCoord> pose;
  readPDBcoords(path, pose);
  ASSERT_EQ(pose.size(), 1u);
  EXPECT_EQ(pose[0].xyz, (std::vector<float>{1, 2, 3}));
}

}  // namespace
