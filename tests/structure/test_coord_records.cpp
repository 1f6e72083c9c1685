// Column-wise ATOM records: reading, writing back, and the random rigid-body move.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "structure/coord_records.hpp"
#include "structure/fragments.hpp"
#include "structure/pose_files.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

using vk_test::atomLine;
using vk_test::dataFile;
using vk_test::readLines;
using vk_test::writeFile;

namespace {

// For each fixture the expected output is rebuilt from the raw lines, then compared line for line
// with what writePDB emits after readcoordinatefrompdb. A column the reader drops, or one the
// writer formats differently, fails with the file name and line index.
TEST(CoordRecords, RealFilesWriteBackTheirAtomLines) {
  const vk_test::InScratchDir scratch;
  for (const char* name : {"1A8O.pdb", "1LCD.pdb", "2BEG.pdb", "disordered.pdb", "pept.pdb"}) {
    const std::vector<std::string> lines = readLines(dataFile(name));
    // The ATOM lines of the first model, padded to 80 columns, without the unread columns 67-76.
    std::vector<std::string> atoms;
    // Counts every line before ENDMDL whose first six columns are not "ATOM  ", HETATM included,
    // because the reader is expected to keep all of them in c.other.
    std::size_t others = 0;
    // Records whether ENDMDL stopped the scan; that decides below whether the reader's trailing
    // empty line is expected.
    bool ended = false;
    for (std::string l : lines) {
      if (l.compare(0, 6, "ENDMDL") == 0) {
        ended = true;
        break;
      }
      // The match is on exactly six columns, so "HETATM" and a line such as "ATOM100000" count as
      // other lines, as the reader treats them.
      if (l.compare(0, 6, "ATOM  ") != 0) {
        ++others;
        continue;
      }
      // Padding to 80 columns with spaces matches the writer's fixed-width lines, for example a
      // 78-column fixture line gains two blanks.
      l.resize(80, ' ');
      l.replace(66, 10, 10, ' ');
      atoms.push_back(l);
    }
    coordtype c;
    readcoordinatefrompdb(dataFile(name).c_str(), c);
    // Asserted rather than expected, so the loop below never indexes past the shorter list.
    ASSERT_EQ(c.record.size(), atoms.size()) << name;
    // Every string column must hold one entry per record; a reader that skipped a field on some
    // lines would leave the lists of unequal length.
    for (const auto* list : {&c.name, &c.altloc, &c.resname, &c.chain, &c.icode, &c.element, &c.charge})
      EXPECT_EQ(list->size(), atoms.size());
    // The fixtures end with a newline, which adds one empty line unless ENDMDL stopped the reading.
    EXPECT_EQ(c.other.size(), others + (ended ? 0 : 1)) << name;
    if (!ended) {
      EXPECT_EQ(c.other.back(), "");
    }
    // The prefixed name keeps the written copy in the scratch directory, apart from the fixture.
    const std::string out = std::string("fmt_cr_") + name;
    writePDB(out.c_str(), c);
    const std::vector<std::string> written = readLines(out);
    // writePDB writes the records only, so the HEADER, HETATM and other stored lines are not
    // expected in the output.
    ASSERT_EQ(written.size(), atoms.size()) << name;
    for (std::size_t i = 0; i < atoms.size(); ++i) ASSERT_EQ(written[i], atoms[i]) << name << " line " << i;
  }
}

// Checks how lines that are not ATOM records, lines cut short, odd values, ENDMDL and files that
// fail to open are handled, on a small hand-made file.
TEST(CoordRecords, OtherLinesShortLinesAndEnd) {
  const vk_test::InScratchDir scratch;
  // The lines are a header, a full ATOM line with altloc, insertion code and a z of 1000, a HETATM
  // line, an ATOM line ending inside its x field, and an ATOM line whose serial runs into the
  // record columns.
  const std::vector<std::string> lines = {
      "HEADER    TEST",
      atomLine(1, " N  ", 'A', "GLY", 'B', -12, 1.5f, -2.25f, 1e3f, 7.5f, 'X'),
      atomLine(2, "ZN  ", ' ', " ZN", 'B', 2, 0, 0, 0, 1, ' ', "HETATM"),
      "ATOM      3  CA  GLY B  13      1.000",
      "ATOM100000  C   GLY B  13      1.000   2.000   3.000",
  };
  // No final newline, so, unlike the fixtures, no empty line is added to c.other.
  writeFile("fmt_cr_mixed.pdb", lines, /*finalNewline=*/false);
  coordtype c;
  // A pre-filled entry shows that the reader appends to c.other rather than clearing it.
  c.other.push_back("kept");
  readcoordinatefrompdb("fmt_cr_mixed.pdb", c);
  ASSERT_EQ(c.record.size(), 2u);
  EXPECT_EQ(c.other, (std::vector<std::string>{"kept", lines[0], lines[2], lines[4]}));
  EXPECT_EQ(c.serial[0], 1);
  EXPECT_EQ(c.name[0], " N  ");
  EXPECT_EQ(c.altloc[0], "A");
  EXPECT_EQ(c.resname[0], "GLY");
  EXPECT_EQ(c.chain[0], "B");
  EXPECT_EQ(c.resnum[0], -12);
  EXPECT_EQ(c.icode[0], "X");
  // 1000.0 needs all eight columns of the z field, so in the written line it touches the y value
  // ("-2.2501000.000").
  EXPECT_EQ(c.z[0], 1000.0f);
  EXPECT_EQ(c.occupancy[0], 1.0f);
  EXPECT_EQ(c.B[0], 7.5f);
  EXPECT_EQ(c.element[0], " C");
  EXPECT_EQ(c.charge[0], "  ");
  // The short line: fields past its end are empty and read as 0.
  EXPECT_EQ(c.x[1], 1.0f);
  EXPECT_EQ(c.y[1], 0.0f);
  EXPECT_EQ(c.element[1], "");
  writePDB("fmt_cr_mixed_out.pdb", c);
  const std::vector<std::string> out = readLines("fmt_cr_mixed_out.pdb");
  ASSERT_EQ(out.size(), 2u);
  // Columns 67-76 come out blank, and the element and charge read from the line are written back
  // in columns 77-80.
  EXPECT_EQ(out[0], "ATOM      1  N  AGLY B -12X      1.500  -2.2501000.000  1.00  7.50           C  ");
  // Missing occupancy and B are written as 0.00, and the empty element and charge as blanks, so
  // the line still fills 80 columns.
  EXPECT_EQ(out[1], "ATOM      3  CA  GLY B  13       1.000   0.000   0.000  0.00  0.00              ");

  // ENDMDL ends the reading and is not stored; nothing after it is read.
  writeFile("fmt_cr_models.pdb", {lines[1], "ENDMDL", lines[1], "END"});
  coordtype m;
  readcoordinatefrompdb("fmt_cr_models.pdb", m);
  EXPECT_EQ(m.record.size(), 1u);
  // Neither ENDMDL nor the repeated atom, the END line or the trailing empty line after it reaches
  // c.other.
  EXPECT_TRUE(m.other.empty());

  ::testing::internal::CaptureStdout();
  readcoordinatefrompdb("fmt_no_such.pdb", m);
  writePDB("fmt_no_dir/x.pdb", m);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error to open the file\nerror to open the file\n");
  // A failed read leaves the record already in m untouched.
  EXPECT_EQ(m.record.size(), 1u);
}

// Differences are taken in double, so float rounding of the subtraction does not eat into the
// test's tolerance.
double dist(const coordtype& c, std::size_t i, std::size_t j) {
  const double dx = double(c.x[i]) - c.x[j], dy = double(c.y[i]) - c.y[j], dz = double(c.z[i]) - c.z[j];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

coordtype readFixture(const char* name) {
  coordtype c;
  readcoordinatefrompdb(dataFile(name).c_str(), c);
  return c;
}

TEST(RotatePdb, RigidMoveOfARealStructure) {
  const coordtype before = readFixture("1A8O.pdb");
  ASSERT_GT(before.x.size(), 100u);
  // Several seeds give different axes, angles and translations from the same structure.
  for (unsigned seed : {1u, 2u, 77u, 12345u}) {
    coordtype after = before;
    std::srand(seed);
    rotatepdb(after);
    // The draw following rotatepdb marks how far it advanced the rand sequence.
    const int next = std::rand();
    // Six draws, then the translation of the first atom comes from the third to fifth.
    std::srand(seed);
    float r[6];
    for (float& v : r) v = float(double(std::rand()) / 2147483647.0);
    // Equal only if rotatepdb consumed exactly as many draws as the replay, here six.
    EXPECT_EQ(std::rand(), next) << "rotatepdb must take exactly six draws";
    // Each component is 0.3 * (2r - 1) and lies in [-0.3, 0.3]; for example r = 0.75 gives 0.15.
    const float t[3] = {0.3f * (2.0f * r[2] - 1.0f), 0.3f * (2.0f * r[3] - 1.0f), 0.3f * (2.0f * r[4] - 1.0f)};
    // Exact float equality expects the first atom to be the pivot: it moves by the translation
    // alone.
    EXPECT_EQ(after.x[0], before.x[0] + t[0]);
    EXPECT_EQ(after.y[0], before.y[0] + t[1]);
    EXPECT_EQ(after.z[0], before.z[0] + t[2]);
    EXPECT_LE(std::fabs(after.x[0] - before.x[0]), 0.3f);
    EXPECT_LE(std::fabs(after.y[0] - before.y[0]), 0.3f);
    EXPECT_LE(std::fabs(after.z[0] - before.z[0]), 0.3f);
    double moved = 0;
    const std::size_t n = before.x.size();
    // Strides of 7 and 13 sample pairs spread over the whole structure, keeping the quadratic
    // check fast.
    for (std::size_t i = 0; i < n; i += 7) {
      for (std::size_t j = i + 1; j < n; j += 13) {
        const double d = dist(before, i, j);
        // The tolerance grows with the distance, a relative 1e-5 plus an absolute 1e-5, to allow
        // float rounding.
        EXPECT_NEAR(dist(after, i, j), d, 1e-5 * (1 + d)) << i << " " << j;
      }
      moved = std::max(moved, std::fabs(double(after.x[i]) - before.x[i]));
    }
    // Rules out an identity move that would pass the distance checks trivially.
    EXPECT_GT(moved, 0.01);
  }
}

// From the rotated unit offsets this test reads the rotation matrix back. Its trace gives 1 +
// 2cos(theta), and its antisymmetric part gives 2sin(theta) times the axis, both checked against
// the six draws.
TEST(RotatePdb, AxisAndAngleComeFromTheDraws) {
  // Atoms at p0 and at p0 + unit vectors: the moved offsets are the columns of the rotation.
  coordtype c;
  c.x = {10, 11, 10, 10};
  c.y = {-5, -5, -4, -5};
  c.z = {2, 2, 2, 3};
  std::srand(99);
  float r[6];
  // Draw the six values ahead of time, then reseed so rotatepdb sees the same ones.
  for (float& v : r) v = float(double(std::rand()) / 2147483647.0);
  std::srand(99);
  rotatepdb(c);
  double R[3][3];
  for (int k = 0; k < 3; ++k) {
    R[0][k] = double(c.x[k + 1]) - c.x[0];
    R[1][k] = double(c.y[k + 1]) - c.y[0];
    R[2][k] = double(c.z[k + 1]) - c.z[0];
  }
  // The angle in radians is 2r - 1, in [-1, 1]; for example r = 0.5 gives 0, a trace of 3 and the
  // identity.
  const double theta = 2.0 * r[5] - 1.0;
  EXPECT_NEAR(R[0][0] + R[1][1] + R[2][2], 1 + 2 * std::cos(theta), 1e-5);
  // Axis z is 1 - 2r0 and its azimuth is 2*pi*r1, a point on the unit sphere.
  const double az = 1.0 - 2.0 * r[0], s = std::sqrt(1 - az * az), phi = 2 * M_PI * r[1];
  const double axis[3] = {s * std::cos(phi), s * std::sin(phi), az};
  const double twoSin = 2 * std::sin(theta);
  EXPECT_NEAR(R[2][1] - R[1][2], twoSin * axis[0], 1e-5);
  EXPECT_NEAR(R[0][2] - R[2][0], twoSin * axis[1], 1e-5);
  EXPECT_NEAR(R[1][0] - R[0][1], twoSin * axis[2], 1e-5);
}

TEST(RotatePdb, EmptyRecordIsLeftAloneAndDrawsNothing) {
  coordtype empty;
  std::srand(5);
  rotatepdb(empty);
  // Reseeding and drawing again must give the same value, showing the empty call consumed no
  // draws.
  const int a = std::rand();
  std::srand(5);
  EXPECT_EQ(std::rand(), a);
  EXPECT_TRUE(empty.x.empty());
  // Unequal lists: only the common length moves, nothing is read past.
  coordtype uneven;
  uneven.x = {1, 2, 3};
  uneven.y = {1};
  uneven.z = {1, 2};
  rotatepdb(uneven);
  EXPECT_EQ(uneven.x[1], 2.0f);
  EXPECT_EQ(uneven.z[1], 2.0f);
}

}  // namespace

namespace {

// Every reader of these file kinds on lines of every length, binary bytes and an over-long line:
// no crash, no read past a line (checked under the sanitizers), and the records stay consistent.
TEST(DamagedFiles, ReadersStayWithinTheirLines) {
  const vk_test::InScratchDir scratch;
  // The 80 trailing characters let the cuts below run well past column 80.
  std::string full = atomLine(1, " CA ", ' ', "ALA", 'A', 1, 1, 2, 3);
  full += std::string(80, 'x');
  std::vector<std::string> lines;
  // For each record name, every prefix of the line after its first six columns is tried. The
  // shorter names "ATOM", "TER" and "ENDMD" shift all fields left.
  for (const char* prefix : {"ATOM  ", "HETATM", "ATOM", "TER", "ENDMD"})
    for (std::size_t n = 0; n <= full.size(); ++n) lines.push_back(std::string(prefix) + full.substr(6, n));
  // The length is given explicitly because the embedded NUL bytes would otherwise end the string.
  lines.push_back(std::string("ATOM  \0\0\0\xff\x80 CA ALA", 18));
  // A single 3 MiB line (3 << 20 characters).
  lines.push_back(std::string(3u << 20, '9'));
  // CRLF endings and no final newline.
  writeFile("fmt_damaged.pdb", lines, false, "\r\n");

  coordtype c;
  readcoordinatefrompdb("fmt_damaged.pdb", c);
  EXPECT_EQ(c.x.size(), c.record.size());
  EXPECT_EQ(c.charge.size(), c.record.size());
  writePDB("fmt_damaged_out.pdb", c);
  rotatepdb(c);

  std::vector<poseCoord> pose, poseByName;
  readPDBcoords("fmt_damaged.pdb", pose);
  readPDBcoordss("fmt_damaged.pdb", poseByName);
  EXPECT_FALSE(pose.empty());
  // Writing back over the damaged file only has to finish without fault.
  writePDBcoords("fmt_damaged.pdb", pose);
  writePDBcoordss("fmt_damaged.pdb", poseByName);
  int header = 0;
  std::vector<std::vector<poseCoord>> models;
  readinitdat("fmt_damaged.pdb", 5, header, models);
  // Each model returned by readinitdat must hold the five coordinates asked for.
  for (const auto& m : models) EXPECT_EQ(m.size(), 5u);
  std::vector<fragcoord> frags;
  readfragment("fmt_damaged.pdb", frags);
  for (const fragcoord& f : frags)
    for (const auto& g : f.groups)
      for (const calCoord& e : g) EXPECT_EQ(e.xyz.size(), 3u);
}

}  // namespace
