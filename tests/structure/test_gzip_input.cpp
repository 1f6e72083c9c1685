// gzip-compressed input under every line-based reader: the same results as the plain file,
// multi-member files read whole, damaged data and decompression bombs reported as read failures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "structure/atom_table.hpp"
#include "structure/coord_records.hpp"
#include "structure/fragments.hpp"
#include "structure/input_file.hpp"
#include "structure/line_reader.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pose_files.hpp"
#include "structure/structure_file.hpp"
#include "support/capture.hpp"
#include "support/files.hpp"
#include "support/gzip_damage.hpp"
#include "support/model_text.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;
using detail::LineReader;
using vk_test::gzipMember;

namespace {

// `data` split at the given offsets into consecutive members.
std::string gzipMembers(const std::string& data, const std::vector<std::size_t>& cuts) {
  // The cuts must be ascending and no larger than data.size(). Each cut ends one member, so the
  // result has one member more than there are cuts. For example, 10 bytes with cuts {1, 4} give
  // the members [0,1), [1,4) and [4,10).
  std::string out;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // Each member compresses exactly the bytes since the previous cut, so the concatenated members
    // decompress back to `data` unchanged.
    out += gzipMember(data.substr(from, cut - from));
    from = cut;
  }
  // The last member takes everything after the final cut. With no cuts, the result is a single
  // member holding the whole of `data`.
  return out + gzipMember(data.substr(from));
}

// The path is returned even when the write fails. The failure is only a non-fatal expectation, so
// the later comparisons on that path are what show the fault.
std::string writeBytes(const std::string& name, const std::string& bytes) {
  const std::string path = vk_test::scratchPath(name);
  EXPECT_TRUE(vk_test::writeBytes(path, bytes.data(), bytes.size()));
  return path;
}

std::string describe(const Model& m) { return vk_test::describeModel(m); }

std::string describe(const std::vector<poseCoord>& pose) {
  std::ostringstream s;
  // Writes one line per coordinate with position, B, element and residue number. Two readings of
  // the same reader compare equal only when all of these fields match in the same order.
  for (const poseCoord& p : pose) s << p.xyz[0] << "," << p.xyz[1] << "," << p.xyz[2] << " " << p.B << " " << p.elt << " " << p.resnum << "\n";
  return s.str();
}

// One line-based reader with its result as text; the outputs start empty.
struct Reader {
  const char* name;
  // Maps a path to text describing everything the reader filled in. This lets readers with
  // different output types be compared as plain strings.
  std::function<std::string(const std::string& path)> read;
};

std::vector<Reader> readers();

// What a reader gives for a file that does not exist.
std::string resultForMissingFile(const Reader& r) {
  std::string result;
  // Stdout is captured so that the reader's open-failure message stays out of the test log. The
  // returned text is the baseline that damaged and oversized inputs must reproduce, so a failed
  // decompression must look exactly like a missing file.
  vk_test::captureStdout([&] { result = r.read(vk_test::scratchPath("absent.pdb")); });
  return result;
}

std::vector<Reader> readers() {
  // Seven readers, each starting from freshly default-constructed outputs. A reading therefore
  // never sees data left over from an earlier path.
  return {
      {"readpdbstructurex",
       [](const std::string& p) {
         Model m;
         readpdbstructurex(p.c_str(), m);
         return describe(m);
       }},
      {"readpdbstructure",
       [](const std::string& p) {
         Model m;
         readpdbstructure(p.c_str(), m);
         return describe(m);
       }},
      {"readcoordinatefrompdb",
       [](const std::string& p) {
         coordtype c;
         readcoordinatefrompdb(p.c_str(), c);
         std::ostringstream s;
         for (const auto& o : c.other) s << o << "\n";
         // The `other` lines come first, then one line per coordinate. Coordinates that are read
         // in a different order or with a different count change the text.
         for (std::size_t i = 0; i < c.x.size(); ++i) s << c.name[i] << c.resnum[i] << " " << c.x[i] << " " << c.B[i] << c.element[i] << "\n";
         return s.str();
       }},
      {"readPDBcoords",
       [](const std::string& p) {
         std::vector<poseCoord> pose;
         readPDBcoords(p, pose);
         return describe(pose);
       }},
      {"readPDBcoordss",
       [](const std::string& p) {
         std::vector<poseCoord> pose;
         readPDBcoordss(p, pose);
         return describe(pose);
       }},
      {"readinitdat",
       [](const std::string& p) {
         int header = 0;
         std::vector<std::vector<poseCoord>> models;
         readinitdat(p, 40, header, models);
         std::string s = std::to_string(header) + "\n";
         // The header value comes first. Each model is followed by "--", so model boundaries show
         // in the text and not just the concatenated coordinates.
         for (const auto& m : models) s += describe(m) + "--\n";
         return s;
       }},
      {"readfragment",
       [](const std::string& p) {
         std::vector<fragcoord> frags;
         readfragment(p, frags);
         std::ostringstream s;
         for (const fragcoord& f : frags) {
           s << f.fragid << " " << f.fragtag << "\n";
           for (const auto& g : f.groups)
             for (const calCoord& e : g) s << e.name << e.xyz[0] << e.ss << e.vals[11] << "\n";
         }
         return s.str();
       }},
  };
}

// Text that gives every reader something to read: PDB atoms of two models, TER lines for
// readinitdat (slots in columns 22-26 need a blank chain), and fragment entries.
std::string mixedText() {
  std::string t = "   3 header\n";
  for (int model = 0; model < 2; ++model) {
    for (int i = 1; i <= 30; ++i) {
      // Every third atom (i = 3, 6, ...) gets the name " HB ", so the readers that drop hydrogens
      // and those that keep them give different results. The model number shifts x. For example, i
      // = 3 in the second model gives x = 5.5, y = -6.75, z = 0.375 and B = 8.
      t += vk_test::atomLine(i, i % 3 ? " CA " : " HB ", ' ', "GLY", ' ', i, 1.5f * i + model, -2.25f * i, 0.125f * i, 5.0f + i) + "\n";
      // This adds three TER lines per model, after atoms 10, 20 and 30.
      if (i % 10 == 0) t += "TER\n";
    }
    t += "ENDMDL\n";
  }
  for (int f = 0; f < 3; ++f) {
    // A fragment header with 22 leading blanks, then ids 1000, 1001 and 1002, each followed by
    // four entries.
    t += std::string(22, ' ') + std::to_string(1000 + f) + "   7\n";
    for (int e = 0; e < 4; ++e) {
      std::string entry = "AB   1.000    2.000    3.000 H";
      for (int k = 0; k < 12; ++k) entry += "  " + std::to_string(k) + ".5000";
      t += entry + "\n";
    }
  }
  return t;
}

TEST(GzipInput, EveryReaderReadsCompressedFilesAsThePlainFile) {
  // The real fixture is followed by mixedText, so every reader in the list finds records of its
  // kind in the same file.
  const std::string text = vk_test::readText(vk_test::dataFile("1LCD.pdb")) + mixedText();
  const std::string plain = writeBytes("mixed.pdb", text);
  const std::vector<std::string> compressed = {
      writeBytes("mixed_one.pdb", gzipMember(text)),                                // named like a plain file
      writeBytes("mixed_members.gz", gzipMembers(text, {1, 4097, text.size() / 2})),  // cuts inside lines
      writeBytes("mixed_stored.gz", gzipMember(text, 0)),                            // stored blocks
  };
  for (const Reader& r : readers()) {
    const std::string expected = r.read(plain);
    // A reader that read nothing would pass the comparisons vacuously. This guard requires a real
    // result from the plain file first.
    ASSERT_GT(expected.size(), 20u) << r.name;
    for (const std::string& path : compressed) EXPECT_EQ(r.read(path), expected) << r.name << " on " << path;
  }
  // A plain file that is named like a compressed one is read as it is.
  EXPECT_EQ(readers()[0].read(writeBytes("plain.pdb.gz", text)), readers()[0].read(plain));
}

TEST(GzipInput, LinesAreTheSameAcrossBlockAndMemberBoundaries) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 200000; ++i) {
    // Line lengths run from 0 to 130 (i * 7 % 131) and the letter cycles through the alphabet. For
    // example, i = 20 gives 140 % 131 = 9 copies of 'u'. Many lines therefore cross the member
    // cut.
    expected.push_back(std::string(static_cast<std::size_t>(i * 7 % 131), static_cast<char>('a' + i % 26)));
    text += expected.back() + "\n";
  }
  // The text ends without a newline, so the last line is checked both for its content and for
  // lastLineTerminated() being false.
  text += "last";
  expected.push_back("last");
  // The two cuts are one byte apart, so the middle member holds a single byte inside a line.
  const std::string path = writeBytes("lines.gz", gzipMembers(text, {text.size() / 3, text.size() / 3 + 1}));
  LineReader reader(path.c_str());
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  EXPECT_FALSE(reader.failed());
  EXPECT_FALSE(reader.lastLineTerminated());
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << i;
}

TEST(GzipInput, EmptyMembersAndAnEmptyCompressedFileReadAsEmpty) {
  // The empty members before and after the only line must contribute no lines and no failure.
  const std::string path = writeBytes("empty.gz", gzipMember("") + gzipMember("ATOM\n") + gzipMember(""));
  LineReader reader(path.c_str());
  std::string_view line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "ATOM");
  EXPECT_FALSE(reader.next(line));
  EXPECT_FALSE(reader.failed());
  // A file made only of an empty member still opens (ok() is true) yet yields no line and no
  // failure.
  LineReader empty(writeBytes("nothing.gz", gzipMember("")).c_str());
  EXPECT_TRUE(empty.ok());
  EXPECT_FALSE(empty.next(line));
  EXPECT_FALSE(empty.failed());
}

// `m` with the byte `back` places before its end xor-ed with `mask`.
std::string flipFromEnd(std::string m, std::size_t back, char mask) {
  // A gzip member ends with an 8-byte trailer: the CRC-32 of the data, then the data length, each
  // 4 bytes little-endian. back = 8 therefore changes the CRC's first byte and back = 4 the
  // length's first byte. `back` must be between 1 and m.size().
  m[m.size() - back] = static_cast<char>(m[m.size() - back] ^ mask);
  return m;
}

// A compressed 1A8O with one kind of damage.
struct Damage {
  const char* name;
  std::function<std::string(const std::string& member)> apply;
  const char* reason;  // part of the message
};

TEST(GzipInput, DamagedDataIsAReadFailureWithAMessageAndNoPartialResult) {
  const std::string text = vk_test::readText(vk_test::dataFile("1A8O.pdb"));
  const std::string good = gzipMember(text);
  const std::vector<Damage> damages = {
      {"truncated in the data", [](const std::string& m) { return m.substr(0, m.size() / 2); }, "truncated"},
      {"truncated in the trailer", [](const std::string& m) { return m.substr(0, m.size() - 3); }, "truncated"},
      {"truncated in the header", [](const std::string& m) { return m.substr(0, 5); }, "truncated"},
      {"second member truncated", [](const std::string& m) { return m + m.substr(0, m.size() - 8); }, "truncated"},
      {"bad CRC", [](const std::string& m) { return flipFromEnd(m, 8, 0x01); }, "bad CRC"},
      {"length mismatch", [](const std::string& m) { return flipFromEnd(m, 4, 0x10); }, "length mismatch"},
      {"corrupt deflate data",
       [](const std::string& m) {
         std::string d = m;
         // Bytes 20 to 39 are overwritten with 0xff inside the compressed data, which must make
         // the inflate step fail rather than the CRC check.
         for (std::size_t i = 20; i < 40; ++i) d[i] = static_cast<char>(0xff);
         return d;
       },
       "error reading the compressed file"},
      {"garbage after the last member", [](const std::string& m) { return m + "trailing text\n"; }, "not a gzip member"},
  };
  for (const Damage& d : damages) {
    const std::string path = writeBytes("damaged.pdb.gz", d.apply(good));
    Model m;
    const std::string out = vk_test::captureStdout([&] { readpdbstructurex(path.c_str(), m); });
    // No partial result: even when the damage comes after the whole text has been decompressed, as
    // with a bad CRC or length, no chain is kept.
    EXPECT_TRUE(m.chains.empty()) << d.name;
    // The message names the path after the fixed prefix, then ": " and the specific reason, and
    // the reader's usual open-failure line follows it.
    EXPECT_NE(out.find("error reading the compressed file " + path + ": "), std::string::npos) << d.name << ": " << out;
    EXPECT_NE(out.find(d.reason), std::string::npos) << d.name << ": " << out;
    EXPECT_NE(out.find("error to open the file\n"), std::string::npos) << d.name;
    for (const Reader& r : readers()) {
      std::string result;
      vk_test::captureStdout([&] { result = r.read(path); });
      // Every reader's output must equal what it gives for a file that does not exist.
      EXPECT_EQ(result, resultForMissingFile(r)) << r.name << ": " << d.name;
    }
  }
}

TEST(GzipInput, DecompressionStopsAtTheBoundSoBombsCannotGrowMemory) {
  // The global bound is saved so that it can be restored at the end for the tests that follow.
  const std::uint64_t saved = maxDecompressedBytes();
  // 4 << 20 is 4,194,304 bytes, the number the message at the check below must contain.
  setMaxDecompressedBytes(std::uint64_t(4) << 20);
  // 64 MiB of zeros (no newline at all) in about 64 KB, and 16 MiB of one ATOM line repeated.
  const std::string zeros = writeBytes("zeros.gz", gzipMember(std::string(std::size_t(64) << 20, '\0'), 9));
  std::string atoms;
  const std::string line = vk_test::atomLine(1, " CA ", ' ', "ALA", 'A', 1, 1, 2, 3) + "\n";
  while (atoms.size() < (std::size_t(16) << 20)) atoms += line;
  const std::string atomBomb = writeBytes("atoms.gz", gzipMember(atoms, 9));
  for (const std::string& path : {zeros, atomBomb}) {
    // Both files stay under 1 MiB on disk, so the bound that stops them must apply to the
    // decompressed bytes, not the file size.
    EXPECT_LT(vk_test::readBytes(path).size(), std::size_t(1) << 20);
    for (const Reader& r : readers()) {
      std::string result;
      const std::string out = vk_test::captureStdout([&] { result = r.read(path); });
      EXPECT_NE(out.find("more than 4194304 bytes"), std::string::npos) << r.name << ": " << out;
      EXPECT_EQ(result, resultForMissingFile(r)) << r.name;
    }
  }
  // Under the bound the same file reads whole.
  setMaxDecompressedBytes(std::uint64_t(17) << 20);
  Model m;
  readpdbstructurex(atomBomb.c_str(), m);
  // Every line carries chain A and residue 1, so the whole file forms one chain of one residue
  // with one atom per line.
  ASSERT_EQ(m.chains.size(), 1u);
  EXPECT_EQ(m.chains[0].residues.size(), 1u);
  EXPECT_EQ(m.chains[0].residues[0].atoms.size(), atoms.size() / line.size());
  setMaxDecompressedBytes(saved);
}

}  // namespace

namespace {

// A reader that stops before the end of its file, and the file's two parts: what it reads, and
// a tail it has no need of.
struct EarlyStop {
  const char* name;
  // `head` holds everything the reader uses; `tail` follows it and must still be decompressed and
  // checked.
  std::string head, tail;
  // The reader's result as text, empty when it reports a failure.
  std::function<std::string(const std::string& path)> read;
};

std::string tableText(const AtomTable& t) {
  std::ostringstream s;
  for (std::size_t i = 0; i < t.atomCount(); ++i) s << t.name(i) << t.xyz[3 * i] << "\n";
  return s.str();
}

std::vector<EarlyStop> earlyStoppers() {
  // ENDMDL after the first model makes the PDB readers stop before the appended chain B atoms.
  const std::string pdb = vk_test::readText(vk_test::dataFile("1A8O.pdb")) + "ENDMDL\n";
  std::string secondModel;
  for (int i = 1; i <= 3000; ++i)
    secondModel += vk_test::atomLine(i, " CA ", ' ', "GLY", 'B', i, 0.5f * i, 1.0f, 2.0f) + "\n";
  const std::string cif = vk_test::readText(vk_test::dataFile("cif/1A8O.cif"));
  std::string cifTail = "loop_\n_extra.id\n_extra.text\n";
  // An extra mmCIF loop of 3,000 rows after the real data serves as the tail for the mmCIF
  // readers.
  for (int i = 0; i < 3000; ++i) cifTail += std::to_string(i) + " 'a value the reader does not need'\n";
  const auto model = [](const std::string& p, bool dropH) {
    Model m;
    if (dropH) readpdbstructurex(p.c_str(), m);
    else readpdbstructure(p.c_str(), m);
    return describe(m);
  };
  const auto readAny = [](const std::string& p) {
    Model m;
    // An empty string stands for a failure. Because the plain reading must exceed 100 characters,
    // a failure can never match it.
    return readStructure(p, m) ? describe(m) : std::string();
  };
  const auto table = [](const std::string& p) {
    AtomTable t;
    std::string reason;
    return readAtomTable(p.c_str(), t, reason) ? tableText(t) : std::string();
  };
  return {
      {"readpdbstructurex", pdb, secondModel, [=](const std::string& p) { return model(p, true); }},
      {"readpdbstructure", pdb, secondModel, [=](const std::string& p) { return model(p, false); }},
      {"readStructure on PDB", pdb, secondModel, readAny},
      {"readStructure on mmCIF", cif, cifTail, readAny},
      {"readAtomTable on PDB", pdb, secondModel, table},
      {"readAtomTable on mmCIF", cif, cifTail, table},
      {"readPdbAtomTable", pdb, secondModel,
       [](const std::string& p) {
         AtomTable t;
         return readPdbAtomTable(p.c_str(), t) ? tableText(t) : std::string();
       }},
  };
}

}  // namespace

TEST(GzipInput, ReadersThatStopEarlyStillCheckTheRestOfTheFile) {
  for (const EarlyStop& r : earlyStoppers()) {
    // The plain file with head and tail together gives the expected text for every compressed
    // variant.
    const std::string plain = r.read(writeBytes("whole.txt", r.head + r.tail));
    ASSERT_GT(plain.size(), 100u) << r.name;
    // Sound files, one member or two, read as the plain file.
    EXPECT_EQ(r.read(writeBytes("one.gz", gzipMember(r.head + r.tail))), plain) << r.name;
    // The member boundary lies exactly between head and tail, so the reader passes a member end at
    // the point where it stops.
    EXPECT_EQ(r.read(writeBytes("two.gz", gzipMember(r.head) + gzipMember(r.tail))), plain) << r.name;
    for (const vk_test::TailDamage& d : vk_test::tailDamages()) {
      // Each damage is applied to the tail only, yet the reading must fail with the
      // compressed-file message and return nothing.
      const std::string path = writeBytes("tail_damaged.gz", d.apply(r.head, r.tail));
      std::string result;
      const std::string out = vk_test::captureStdout([&] { result = r.read(path); });
      EXPECT_EQ(result, std::string()) << r.name << ": " << d.name;
      EXPECT_NE(out.find("error reading the compressed file " + path + ": "), std::string::npos)
          << r.name << ": " << d.name << ": " << out;
      EXPECT_NE(out.find(d.reason), std::string::npos) << r.name << ": " << d.name << ": " << out;
    }
  }
}
