// Large files parsed on several threads: every reader gives the table, the Model and the messages
// of the one-thread reading, for plain and gzip input, fixtures and a file past the PDB limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/threads.hpp"
#include "structure/atom_table.hpp"
#include "structure/faithful_reading.hpp"
#include "structure/line_blocks.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/structure_file.hpp"
#include "support/capture.hpp"
#include "support/files.hpp"
#include "support/gzip_damage.hpp"
#include "support/model_text.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

namespace {

// Threads and the threaded path's tuning for one reading; restored afterwards.
struct Tuning {
  int threads;
  std::size_t blockBytes;
};

template <class F>
auto withTuning(const Tuning& t, F&& f) {
  // The thread count and both block settings are saved before the call and restored after it, so
  // readings in a loop do not leak tuning into each other.
  const int oldThreads = threads();
  const std::size_t oldMin = detail::parallelReadMinBytes(), oldBlock = detail::parallelReadBlockBytes();
  setThreads(t.threads);
  // A minimum of 0 makes every file, including the small fixtures, go through the threaded path.
  detail::setParallelReadMinBytes(0);
  detail::setParallelReadBlockBytes(t.blockBytes);
  auto result = f();
  setThreads(oldThreads);
  detail::setParallelReadMinBytes(oldMin);
  detail::setParallelReadBlockBytes(oldBlock);
  return result;
}

// 2 and 3 threads with blocks from a few lines to a megabyte (small files), and with blocks that
// cut a large file into a few dozen (large files).
const std::vector<Tuning> kSmallFileTunings = {{2, 1 << 20}, {2, 333}, {3, 4096}, {3, 97}};
// 100003 is not a round size, so block ends fall at arbitrary points inside lines.
const std::vector<Tuning> kLargeFileTunings = {{2, 1 << 20}, {3, 1 << 18}, {2, 100003}};

void expectSameTable(const AtomTable& a, const AtomTable& b, const std::string& what) {
  // Each column is compared separately, so a failure names the column that differs and not just
  // the table.
  EXPECT_EQ(a.xyz, b.xyz) << what;
  EXPECT_EQ(a.b, b.b) << what;
  EXPECT_EQ(a.occupancy, b.occupancy) << what;
  EXPECT_EQ(a.serial, b.serial) << what;
  EXPECT_EQ(a.atomName, b.atomName) << what;
  EXPECT_EQ(a.altloc, b.altloc) << what;
  EXPECT_EQ(a.atomResidue, b.atomResidue) << what;
  EXPECT_EQ(a.hetatm, b.hetatm) << what;
  EXPECT_EQ(a.element, b.element) << what;
  EXPECT_EQ(a.charge, b.charge) << what;
  EXPECT_EQ(a.model, b.model) << what;
  EXPECT_EQ(a.resNum, b.resNum) << what;
  EXPECT_EQ(a.resIcode, b.resIcode) << what;
  EXPECT_EQ(a.resCode, b.resCode) << what;
  EXPECT_EQ(a.resName, b.resName) << what;
  EXPECT_EQ(a.resNameId, b.resNameId) << what;
  EXPECT_EQ(a.residueNames, b.residueNames) << what;
  EXPECT_EQ(a.resChain, b.resChain) << what;
  EXPECT_EQ(a.resAtomBegin, b.resAtomBegin) << what;
  EXPECT_EQ(a.chainId, b.chainId) << what;
  EXPECT_EQ(a.chainResBegin, b.chainResBegin) << what;
}

// What one reading gives: its result, table or Model, and what it printed.
struct Outcome {
  // ok stays false for the readers that report nothing, in both readings, so those still compare
  // equal.
  bool ok = false;
  std::string reason, printed, model;
  AtomTable table;
};

using Reading = std::function<Outcome(const std::string& path)>;

struct NamedReading {
  const char* name;
  Reading read;
};

Outcome faithful(const std::string& path, const ReadOptions& o) {
  Outcome out;
  // The text printed during the reading is part of the outcome, so messages must match between
  // thread counts too.
  out.printed = vk_test::captureStdout([&] { out.ok = readFaithfulTable(path.c_str(), o, out.table, out.reason); });
  return out;
}

std::vector<NamedReading> readings() {
  ReadOptions every;
  // `every` takes all models, all alternate locations and hydrogens. `second` takes only model 2,
  // alternate location B and no HETATM records.
  every.models = ReadOptions::Models::all;
  every.altloc = ReadOptions::Altloc::all;
  every.hydrogens = true;
  ReadOptions second;
  second.models = ReadOptions::Models::number;
  second.modelNumber = 2;
  second.altloc = ReadOptions::Altloc::letter;
  second.altlocLetter = 'B';
  second.hetatm = false;
  return {
      {"faithful", [](const std::string& p) { return faithful(p, ReadOptions()); }},
      {"faithful every", [every](const std::string& p) { return faithful(p, every); }},
      {"faithful second model", [second](const std::string& p) { return faithful(p, second); }},
      {"readStructure",
       [](const std::string& p) {
         Outcome out;
         Model m;
         out.printed = vk_test::captureStdout([&] { out.ok = readStructure(p, m); });
         out.model = vk_test::describeModel(m);
         return out;
       }},
      {"readpdbstructure",
       [](const std::string& p) {
         Outcome out;
         Model m;
         out.printed = vk_test::captureStdout([&] { readpdbstructure(p.c_str(), m); });
         out.model = vk_test::describeModel(m);
         return out;
       }},
      {"readAtomTable",
       [](const std::string& p) {
         Outcome out;
         out.printed = vk_test::captureStdout([&] { out.ok = readAtomTable(p.c_str(), out.table, out.reason); });
         return out;
       }},
      {"readPdbAtomTable keeping hydrogens",
       [](const std::string& p) {
         Outcome out;
         out.printed = vk_test::captureStdout([&] { out.ok = readPdbAtomTable(p.c_str(), out.table, false); });
         return out;
       }},
  };
}

void expectSameOutcome(const Outcome& one, const Outcome& many, const std::string& what) {
  EXPECT_EQ(one.ok, many.ok) << what;
  EXPECT_EQ(one.reason, many.reason) << what;
  EXPECT_EQ(one.printed, many.printed) << what;
  EXPECT_EQ(one.model, many.model) << what;
  expectSameTable(one.table, many.table, what);
}

// Every reading of `path` on the threaded path equals its one-thread reading.
void expectSameForEveryThreadCount(const std::string& path, const std::vector<Tuning>& tunings) {
  for (const NamedReading& r : readings()) {
    // One thread with 1 MiB blocks serves as the reference reading.
    const Outcome one = withTuning({1, 1 << 20}, [&] { return r.read(path); });
    for (const Tuning& t : tunings) {
      const Outcome many = withTuning(t, [&] { return r.read(path); });
      expectSameOutcome(one, many,
                        path + " " + r.name + " threads " + std::to_string(t.threads) + " block " +
                            std::to_string(t.blockBytes));
    }
  }
}

std::string gzipCopy(const std::string& path, const std::string& name) {
  const std::string text = vk_test::readText(path);
  // Three members, so that member ends fall inside blocks.
  const std::size_t third = text.size() / 3;
  const std::string gz = vk_test::gzipMember(text.substr(0, third)) +
                         vk_test::gzipMember(text.substr(third, third)) + vk_test::gzipMember(text.substr(2 * third));
  const std::string out = vk_test::scratchPath(name);
  EXPECT_TRUE(vk_test::writeBytes(out, gz.data(), gz.size()));
  return out;
}

// ATOM records of 1A8O repeated with shifted coordinates and chain identifiers, past 99,999
// atoms and 9,999 residues of one chain (numbers wrapping as PDB writers wrap them), with
// MODEL blocks around every copy, waters and some lines without temperature factor.
std::vector<std::string> bigFileLines(int copies) {
  std::vector<std::string> records;
  for (const std::string& l : vk_test::readLines(vk_test::dataFile("1A8O.pdb")))
    if (l.compare(0, 6, "ATOM  ") == 0 || l.compare(0, 6, "HETATM") == 0) records.push_back(l);
  std::vector<std::string> out;
  long serial = 0, residue = 0;
  char buf[16];
  for (int c = 0; c < copies; ++c) {
    // A MODEL record opens every 20th copy, numbered c / 20 + 1. The matching ENDMDL comes after
    // copies 19, 39, ... and after the last copy.
    if (c % 20 == 0) out.push_back("MODEL     " + std::to_string(c / 20 + 1));
    // The first half of the copies use chain A, then B, C and D cycle by c % 3. For example, with
    // 230 copies, c = 115 gives 'B' + 1 = 'C'.
    const char chain = c < copies / 2 ? 'A' : static_cast<char>('B' + c % 3);
    int lastNum = -1;
    for (std::size_t k = 0; k < records.size(); ++k) {
      std::string l = records[k];
      const int num = std::atoi(l.substr(22, 4).c_str());
      // The residue counter runs on across copies and rises at each change of the fixture's
      // residue number. The first record of each copy always raises it, because lastNum starts at
      // -1.
      if (num != lastNum) ++residue;
      lastNum = num;
      // The serial is written modulo 100,000 into columns 7-11 and the residue modulo 10,000 into
      // columns 23-26, so both wrap to 0 once past the widths of those columns.
      std::snprintf(buf, sizeof buf, "%5ld", ++serial % 100000);
      l.replace(6, 5, buf);
      l[21] = chain;
      std::snprintf(buf, sizeof buf, "%4ld", residue % 10000);
      l.replace(22, 4, buf);
      // x is shifted by 0.5 × (c % 50), so copies differ in coordinates and the pattern repeats
      // every 50 copies.
      std::snprintf(buf, sizeof buf, "%8.3f", std::atof(l.substr(30, 8).c_str()) + 0.5 * (c % 50));
      l.replace(30, 8, buf);
      if (k % 97 == 5) l.resize(58);  // no occupancy or temperature factor
      out.push_back(l);
    }
    out.push_back("TER");
    if (c % 20 == 19 || c == copies - 1) out.push_back("ENDMDL");
  }
  out.push_back("END");
  return out;
}

TEST(ParallelReading, FixturesGiveTheOneThreadResults) {
  for (const char* name : {"1A8O.pdb", "2BEG.pdb", "1LCD.pdb", "disordered.pdb", "pept.pdb"}) {
    const std::string plain = vk_test::dataFile(name);
    expectSameForEveryThreadCount(plain, kSmallFileTunings);
    expectSameForEveryThreadCount(gzipCopy(plain, std::string(name) + ".gz"), kSmallFileTunings);
  }
  // mmCIF input is read on one thread whatever the setting; its results are the same too.
  expectSameForEveryThreadCount(vk_test::dataFile("cif/2BEG.cif.gz"), {{3, 4096}});
}

TEST(ParallelReading, FilePastThePdbLimits) {
  // With 230 copies the file exceeds both limits. The assertions below confirm this before the
  // comparison.
  const std::vector<std::string> lines = bigFileLines(230);
  const std::string plain = vk_test::writeTemp("parallel_big.pdb", lines);
  AtomTable t;
  std::string reason;
  ReadOptions every;
  every.models = ReadOptions::Models::all;
  ASSERT_TRUE(readFaithfulTable(plain.c_str(), every, t, reason)) << reason;
  ASSERT_GT(t.atomCount(), 100000u);
  ASSERT_GT(t.residueCount(), 10000u);
  expectSameForEveryThreadCount(plain, kLargeFileTunings);
  expectSameForEveryThreadCount(gzipCopy(plain, "parallel_big.pdb.gz"), kLargeFileTunings);
}

TEST(ParallelReading, DamagedLineReportedWithItsLineNumber) {
  struct Damage {
    const char* what;
    std::function<void(std::string&)> edit;
    const char* reason;
  };
  const Damage damages[] = {
      {"coordinate", [](std::string& l) { l.replace(38, 8, "   1.2.3"); }, "coordinate y (columns 39-46) is not a number"},
      {"short record", [](std::string& l) { l.resize(40); }, "the atom record ends before its coordinates"},
      {"nested model", [](std::string& l) { l = "MODEL        7"; }, "MODEL record before the ENDMDL of the model begun"},
  };
  // Every model: an atom record of a model that is not read is not converted (nor faulted).
  ReadOptions every;
  every.models = ReadOptions::Models::all;
  std::vector<std::string> lines = bigFileLines(60);
  // The damaged line lies in the middle of the file, so with most tunings it falls in a block that
  // is not the first.
  const std::size_t at = lines.size() / 2 + 17;
  ASSERT_EQ(lines[at].compare(0, 4, "ATOM"), 0);
  for (const Damage& d : damages) {
    std::vector<std::string> damaged = lines;
    d.edit(damaged[at]);
    const std::string plain = vk_test::writeTemp("parallel_damaged.pdb", damaged);
    // Line numbers in the reason are 1-based, so index `at` is reported as at + 1.
    const std::string expected = "line " + std::to_string(at + 1) + ": ";
    for (const std::string& path : {plain, gzipCopy(plain, "parallel_damaged.pdb.gz")}) {
      for (const Tuning& t : {Tuning{1, 1 << 20}, Tuning{2, 50000}, Tuning{3, 1 << 20}, Tuning{3, 4000}}) {
        const Outcome o = withTuning(t, [&] { return faithful(path, every); });
        EXPECT_FALSE(o.ok) << d.what;
        // rfind with position 0 equals 0 only when the reason begins with the expected prefix.
        EXPECT_EQ(o.reason.rfind(expected + d.reason, 0), 0u)
            << d.what << " threads " << t.threads << " block " << t.blockBytes << ": " << o.reason;
        // A damaged line leaves the table empty, with no atoms kept from before it.
        EXPECT_EQ(o.table.atomCount(), 0u);
      }
    }
  }
}

TEST(ParallelReading, DamagedCompressedDataFailsEveryReading) {
  const std::string text = vk_test::readText(vk_test::writeTemp("parallel_src.pdb", bigFileLines(40)));
  std::string gz = vk_test::gzipMember(text);
  // Cutting the member in half leaves some whole lines decompressible before the failure.
  gz.resize(gz.size() / 2);  // cut in the middle of the member
  const std::string path = vk_test::scratchPath("parallel_truncated.pdb.gz");
  ASSERT_TRUE(vk_test::writeBytes(path, gz.data(), gz.size()));
  for (const NamedReading& r : readings()) {
    const Outcome one = withTuning({1, 1 << 20}, [&] { return r.read(path); });
    EXPECT_FALSE(one.ok) << r.name;
    EXPECT_NE(one.printed.find("truncated file"), std::string::npos) << r.name << ": " << one.printed;
    for (const Tuning& t : {Tuning{2, 1 << 20}, Tuning{3, 30000}}) {
      const Outcome many = withTuning(t, [&] { return r.read(path); });
      // The failure, its printed message and the empty result must be the same on every thread
      // count.
      expectSameOutcome(one, many, std::string(r.name) + " threads " + std::to_string(t.threads));
    }
  }
}

TEST(ParallelReading, LongLinesAreCutAsTheLineReaderCutsThem) {
  // A first line of 10,000 characters and an ATOM line of 5,000: the threaded path sees the same
  // first 4,096 characters and the same full-length tests.
  std::vector<std::string> lines = bigFileLines(2);
  // The REMARK line is 10,007 characters long and now comes first. After the insertion, index 5 is
  // the fourth atom record, which gets 5,004 more characters.
  lines.insert(lines.begin(), "REMARK " + std::string(10000, 'x'));
  lines[5] += std::string(5000, ' ') + "tail";
  const std::string path = vk_test::writeTemp("parallel_long.pdb", lines);
  expectSameForEveryThreadCount(path, kSmallFileTunings);
}

}  // namespace
