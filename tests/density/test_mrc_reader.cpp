// Reading MRC maps: fixtures from an independent writer, byte orders, axis permutation,
// origins, symmetry records, size checks, derived resolution values and damaged headers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "density/electron_density.hpp"
#include "density/mrc_reader.hpp"
#include "support/files.hpp"
#include "support/lcg.hpp"

using namespace vornask;

namespace {

// Directory of the MRC fixtures shared by the file-based tests below.
const std::string kData = std::string(VORNASK_TEST_DATA) + "/density/";

// Fixture values: v(c, r, s) = c + 10 r + 100 s + 0.25, 0-based file indices.
float fixtureValue(int c, int r, int s) { return (float)(c + 10 * r + 100 * s) + 0.25f; }

struct Load {
  bool ok;
  std::string out;
};

// Captures everything the load prints; reso and spacing default to 0, which selects the automatic
// resolution and keeps the file's grid.
Load loadFile(ElectronDensity& ed, const std::string& path, float reso = 0, float spacing = 0) {
  testing::internal::CaptureStdout();
  const bool ok = ed.readMRCandResize(path, reso, spacing);
  return {ok, testing::internal::GetCapturedStdout()};
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// An MRC file built in memory; every field can be set to a damaged value.
struct MrcBytes {
  int32_t ext[3] = {2, 3, 4};
  int32_t mode = 2;
  int32_t start[3] = {0, 0, 0};
  int32_t grid[3] = {2, 3, 4};
  float cell[3] = {2, 3, 4};
  float angles[3] = {90, 90, 90};
  int32_t crs[3] = {1, 2, 3};
  int32_t nsymbt = 0;
  float origin[3] = {0, 0, 0};
  bool bigEndian = false;
  std::string symmetry;           // bytes after the header
  // Setting this lets a test write a data block that does not match the header, for example when
  // the extents are negative or huge and their product cannot size a block.
  int64_t dataPoints = -1;        // -1: ext[0] * ext[1] * ext[2]
  std::string trailer;            // bytes after the data

  // Copies the four bytes of the value's host representation and, when swap is set, reverses them,
  // which gives big-endian words on a little-endian host.
  static void put(std::string& b, std::size_t off, const void* p, bool swap) {
    unsigned char w[4];
    std::memcpy(w, p, 4);
    if (swap) {
      std::swap(w[0], w[3]);
      std::swap(w[1], w[2]);
    }
    std::memcpy(&b[off], w, 4);
  }

  // Header words sit at the MRC offsets: extents 0, mode 12, start indices 16, grid 28, cell 40,
  // angles 52, axis records 64, NSYMBT 92, ORIGIN 196; the rest of the 1024 bytes stay zero.
  std::string bytes() const {
    std::string b(1024, '\0');
    for (int d = 0; d < 3; ++d) {
      put(b, 4 * d, &ext[d], bigEndian);
      put(b, 16 + 4 * d, &start[d], bigEndian);
      put(b, 28 + 4 * d, &grid[d], bigEndian);
      put(b, 40 + 4 * d, &cell[d], bigEndian);
      put(b, 52 + 4 * d, &angles[d], bigEndian);
      put(b, 64 + 4 * d, &crs[d], bigEndian);
      put(b, 196 + 4 * d, &origin[d], bigEndian);
    }
    put(b, 12, &mode, bigEndian);
    put(b, 92, &nsymbt, bigEndian);
    // Writes the MAP tag at 208 and, at 212, a machine stamp matching the chosen byte order.
    std::memcpy(&b[208], bigEndian ? "MAP \x11\x11\0\0" : "MAP DA\0\0", 8);
    b += symmetry;
    // The product is taken in 64 bits so that the default extents of the small cases do not
    // overflow int.
    const int64_t n = dataPoints >= 0 ? dataPoints : (int64_t)ext[0] * ext[1] * ext[2];
    std::string data(4 * n, '\0');
    for (int64_t i = 0; i < n; ++i) {
      // The voxel with 0-based file index i holds i + 0.5, so for the default 2 x 3 x 4 map
      // density(2, 1, 1) is index 1 and reads 1.5.
      const float v = (float)i + 0.5f;
      put(data, 4 * i, &v, bigEndian);
    }
    return b + data + trailer;
  }
};

// Reads from memory under the name "mem.mrc", which is the name the messages then carry.
Load loadBytes(ElectronDensity& ed, const std::string& bytes, float reso = 0, float spacing = 0) {
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  testing::internal::CaptureStdout();
  const bool ok = ed.readMRCandResize(in, "mem.mrc", reso, spacing);
  return {ok, testing::internal::GetCapturedStdout()};
}

// The fixture is 4 x 5 x 6 points; 1-based voxel (x, y, z) must hold fixtureValue(x - 1, y - 1, z
// - 1).
void expectFixtureMap(const ElectronDensity& ed) {
  ASSERT_EQ(ed.density.u1(), 4);
  ASSERT_EQ(ed.density.u2(), 5);
  ASSERT_EQ(ed.density.u3(), 6);
  for (int s = 0; s < 6; ++s)
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(ed.density(c + 1, r + 1, s + 1), fixtureValue(c, r, s)) << c << r << s;
}

TEST(MrcReader, LittleEndianFixture) {
  ElectronDensity ed;
  const Load l = loadFile(ed, kData + "le.mrc");
  ASSERT_TRUE(l.ok) << l.out;
  EXPECT_TRUE(ed.isLoaded);
  expectFixtureMap(ed);
  EXPECT_EQ(ed.cellGrid, (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(ed.gridOrigin, (std::vector<float>{-2, 0, 3}));
  EXPECT_EQ(ed.cellDim, (std::vector<float>{6, 7.5f, 9}));
  EXPECT_EQ(ed.cellAngles, (std::vector<float>{90, 90, 90}));
  EXPECT_FALSE(ed.useAltOrigin);
  EXPECT_TRUE(ed.symmOps.empty());
  EXPECT_EQ(ed.minMult, (std::vector<int>{2, 2, 2}));
  EXPECT_FLOAT_EQ(ed.cellVolume, 6.0f * 7.5f * 9.0f);
  // rfind at position 0 tests for a prefix: the first line printed is the mode word, here 2 for
  // 32-bit floats.
  EXPECT_EQ(l.out.rfind("model: 2\n", 0), 0u) << l.out;
  EXPECT_TRUE(contains(l.out, " Read density map'" + kData + "le.mrc'\n"));
  EXPECT_TRUE(contains(l.out, "     extent: 4 x 5 x 6\n"));
  EXPECT_TRUE(contains(l.out, "     origin: -2 x 0 x 3\n"));
  EXPECT_TRUE(contains(l.out, "    celldim: 6 x 7.5 x 9\n"));
  EXPECT_TRUE(contains(l.out, " crs2xyz: 1 x 2 x 3\n"));
  // Voxel volume = (6/4) x (7.5/5) x (9/6) = 1.5^3 = 3.375.
  EXPECT_TRUE(contains(l.out, " voxel vol.: 3.375\n")) << l.out;
  EXPECT_FALSE(contains(l.out, "Warning")) << l.out;
  EXPECT_FALSE(contains(l.out, "bogus")) << l.out;
}

TEST(MrcReader, BigEndianFixtureLoadsTheSameMap) {
  ElectronDensity le, be;
  ASSERT_TRUE(loadFile(le, kData + "le.mrc").ok);
  const Load l = loadFile(be, kData + "be.mrc");
  ASSERT_TRUE(l.ok) << l.out;
  // The mode is printed before the byte order is settled: the big-endian word 00 00 00 02 read as
  // little-endian is 2 << 24 = 33554432.
  EXPECT_EQ(l.out.rfind("model: 33554432\n", 0), 0u) << l.out;
  expectFixtureMap(be);
  EXPECT_EQ(be.cellGrid, le.cellGrid);
  EXPECT_EQ(be.gridOrigin, le.gridOrigin);
  EXPECT_EQ(be.cellDim, le.cellDim);
  EXPECT_EQ(be.cellAngles, le.cellAngles);
  EXPECT_EQ(be.effectiveResolution, le.effectiveResolution);
}

// Only the sizes and values are checked here; the reload places file row r at x, section s at y
// and column c at z.
TEST(MrcReader, PermutedAxes) {
  // MAPC, MAPR, MAPS = 3, 1, 2: columns along z, rows along x, sections along y.
  ElectronDensity ed;
  const Load l = loadFile(ed, kData + "permuted.mrc");
  ASSERT_TRUE(l.ok) << l.out;
  // The axes follow the permutation: rows (5) become x, sections (6) y and columns (4) z.
  ASSERT_EQ(ed.density.u1(), 5);
  ASSERT_EQ(ed.density.u2(), 6);
  ASSERT_EQ(ed.density.u3(), 4);
  EXPECT_EQ(ed.gridOrigin, (std::vector<float>{2, 3, 1}));
  EXPECT_EQ(ed.cellGrid, (std::vector<int>{5, 6, 4}));
  for (int s = 0; s < 6; ++s)
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(ed.density(r + 1, s + 1, c + 1), fixtureValue(c, r, s)) << c << r << s;
}

TEST(MrcReader, AlternateOriginAndExpansionToTheCell) {
  ElectronDensity ed;
  const Load l = loadFile(ed, kData + "altorigin.mrc");
  ASSERT_TRUE(l.ok) << l.out;
  EXPECT_TRUE(ed.useAltOrigin);
  EXPECT_NEAR(ed.gridOrigin[0], 10.0f, 1e-4f);
  EXPECT_NEAR(ed.gridOrigin[1], 20.0f, 1e-4f);
  EXPECT_NEAR(ed.gridOrigin[2], 30.0f, 1e-4f);
  EXPECT_TRUE(contains(l.out, "Using ALTERNATE origin\n     origin =10 x 20 x 30\n")) << l.out;
  ASSERT_EQ(ed.density.u1(), 40);
  ASSERT_EQ(ed.density.u3(), 40);
  EXPECT_EQ(ed.density(2, 2, 2), fixtureValue(1, 1, 1));
  // Points of the 40-point cell outside the file's box read as zero after the expansion.
  EXPECT_EQ(ed.density(3, 1, 1), 0.0f);
}

// Start indices 4, 5, 6 with ORIGIN (10, 0, 5): a single zero component is enough for ORIGIN to be
// ignored and the start indices kept as the grid origin.
TEST(MrcReader, OriginWithAZeroComponentKeepsStartIndices) {
  MrcBytes m;
  m.start[0] = 4;
  m.start[1] = 5;
  m.start[2] = 6;
  m.origin[0] = 10;
  m.origin[2] = 5;
  ElectronDensity ed;
  ASSERT_TRUE(loadBytes(ed, m.bytes()).ok);
  EXPECT_FALSE(ed.useAltOrigin);
  EXPECT_EQ(ed.gridOrigin, (std::vector<float>{4, 5, 6}));
}

TEST(MrcReader, SymmetryRecords) {
  ElectronDensity ed;
  const Load l = loadFile(ed, kData + "symmetry.mrc");
  ASSERT_TRUE(l.ok) << l.out;
  EXPECT_TRUE(contains(l.out, "Symmetry records found:\nX,Y,Z  "));
  EXPECT_TRUE(contains(l.out, "\n1/2+X,1/2-Y,-Z   "));
  EXPECT_FALSE(contains(l.out, "Warning")) << l.out;
  EXPECT_EQ(ed.minMult, (std::vector<int>{2, 6, 2}));
  // The records are printed and raise the minimum multiples, yet no symmetry operators are kept.
  EXPECT_TRUE(ed.symmOps.empty());
  ASSERT_EQ(ed.density.u1(), 4);
  EXPECT_EQ(ed.density(2, 3, 4), fixtureValue(1, 2, 3));
}

TEST(MrcReader, SizeMismatchesThatStillLoad) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"bogus_nsymbt.mrc", "File contains bogus symmetry record.  Continuing.\n"},
      {"toolong.mrc",
       "Warning,File is larger than expected and doesn't match header.  Reading anyway.\n"},
  };
  for (const Case& c : cases) {
    ElectronDensity ed;
    const Load l = loadFile(ed, kData + c.file);
    ASSERT_TRUE(l.ok) << c.file << l.out;
    EXPECT_TRUE(contains(l.out, c.message)) << l.out;
    EXPECT_FALSE(contains(l.out, "Symmetry records found")) << c.file;
    expectFixtureMap(ed);
  }
}

// The data are 32-bit floats written and read as they are, so exact equality of every voxel is
// expected.
TEST(MrcReader, WriteThenReadRestoresTheMap) {
  ElectronDensity ed;
  ed.density.dimension(6, 4, 5);
  for (std::size_t i = 0; i < ed.density.size(); ++i) ed.density[i] = std::sin((float)i) * 3.0f;
  ed.cellGrid = {6, 4, 5};
  ed.cellDim = {12.5f, 8, 10};
  ed.cellAngles = {90, 100, 90};
  ed.gridOrigin = {-3, 7, 0};
  const std::string path = vk_test::scratchPath("reader_roundtrip.mrc");
  ASSERT_TRUE(ed.writeMRC(path));
  ElectronDensity back;
  const Load l = loadFile(back, path);
  ASSERT_TRUE(l.ok) << l.out;
  std::remove(path.c_str());
  EXPECT_EQ(back.cellGrid, ed.cellGrid);
  EXPECT_EQ(back.cellDim, ed.cellDim);
  EXPECT_EQ(back.cellAngles, ed.cellAngles);
  EXPECT_EQ(back.gridOrigin, ed.gridOrigin);
  ASSERT_EQ(back.density.size(), ed.density.size());
  EXPECT_EQ(back.density.u1(), 6);
  EXPECT_EQ(back.density.u2(), 4);
  for (std::size_t i = 0; i < ed.density.size(); ++i) ASSERT_EQ(back.density[i], ed.density[i]);
}

// With 1 A voxels and automatic resolution the expected values fit effective resolution = 3 x
// voxel size, gridBlurB = 16 x voxel size squared and resolutionBlurB = 4 x resolution squared: 3,
// 16 and 36 here, 64 for 4 A below.
TEST(MrcReader, DerivedResolutionValues) {
  // 1 A voxels.
  MrcBytes m;
  m.ext[0] = m.ext[1] = m.ext[2] = 4;
  m.grid[0] = m.grid[1] = m.grid[2] = 4;
  m.cell[0] = m.cell[1] = m.cell[2] = 4;
  {
    ElectronDensity ed;
    const Load l = loadBytes(ed, m.bytes(), 0.0f);
    ASSERT_TRUE(l.ok) << l.out;
    EXPECT_TRUE(contains(l.out, " Setting resolution to AUTO\n"));
    EXPECT_TRUE(contains(l.out, "reso: 0\nEffective resolution = 3\n")) << l.out;
    EXPECT_EQ(ed.gridBlurB, 16.0f);
    EXPECT_EQ(ed.resolutionBlurB, 36.0f);
    EXPECT_EQ(ed.effectiveResolution, 3.0f);
    // 19.7392... is 2 pi squared: atom mask = 3 x sqrt(36 / (2 pi^2)) = 4.0514, the ATOM_MASK
    // printed in the transcript test below.
    EXPECT_NEAR(ed.atomMask, 3.0 * std::sqrt(36.0 / 19.739208802178716), 1e-5);
    EXPECT_NEAR(ed.caMask, 2.4 * 3.0 * std::sqrt(2.0) / M_PI, 1e-5);
  }
  {
    ElectronDensity ed;
    const Load l = loadBytes(ed, m.bytes(), 4.0f);
    ASSERT_TRUE(l.ok) << l.out;
    EXPECT_TRUE(contains(l.out, " Setting resolution to 4A\n"));
    EXPECT_TRUE(contains(l.out, "Effective resolution = 4\n"));
    EXPECT_EQ(ed.resolutionBlurB, 64.0f);
    // The CA mask factor grows from 2.4 at 3 A to 8.8 at 4 A: 8.8 x 3 x sqrt(2) / pi = 11.88,
    // which is also printed with two decimals.
    EXPECT_NEAR(ed.caMask, 8.8 * 3.0 * std::sqrt(2.0) / M_PI, 1e-5);
    EXPECT_NEAR(ed.caMask, 11.88f, 0.01f);
    EXPECT_TRUE(contains(l.out, "CA_MASK: 11.88"));
  }
  {
    // Configured masks above the derived ones are kept.
    ElectronDensity ed;
    // Configured masks larger than the derived ones win over them, and the load reports them.
    ed.optAtomMask = 9.0f;
    ed.optCAMask = 20.0f;
    const Load l = loadBytes(ed, m.bytes(), 4.0f);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(ed.atomMask, 9.0f);
    EXPECT_EQ(ed.caMask, 20.0f);
    EXPECT_TRUE(contains(l.out, "          atom mask to 9A\n            CA mask to 20A\n"));
  }
}

TEST(MrcReader, ForcedSpacingAndResampling) {
  MrcBytes m;
  m.ext[0] = m.ext[1] = m.ext[2] = 4;
  m.grid[0] = m.grid[1] = m.grid[2] = 4;
  m.cell[0] = m.cell[1] = m.cell[2] = 4;
  {
    ElectronDensity ed;
    // Forcing 2 A per voxel rescales the cell to 4 points x 2 A = 8 A per axis and gridBlurB to 16
    // x 2^2 = 64.
    ed.optForceApix = 2.0f;
    const Load l = loadBytes(ed, m.bytes());
    ASSERT_TRUE(l.ok) << l.out;
    EXPECT_TRUE(contains(l.out, "force: 2\nForcing apix to 2,2,2\n")) << l.out;
    EXPECT_EQ(ed.cellDim, (std::vector<float>{8, 8, 8}));
    EXPECT_EQ(ed.gridBlurB, 64.0f);
  }
  {
    ElectronDensity ed;
    // Spacing 0.5 A over a 4 A cell gives 8 points per axis; gridBlurB becomes 16 x 0.25 = 4 and
    // the effective resolution 3 x 0.5 = 1.5.
    const Load l = loadBytes(ed, m.bytes(), 0.0f, 0.5f);
    ASSERT_TRUE(l.ok) << l.out;
    EXPECT_TRUE(contains(l.out, "Resizing 4x4x4 to 8x8x8\n")) << l.out;
    EXPECT_TRUE(contains(l.out, "gridSpacing: 0.5\n"));
    EXPECT_EQ(ed.cellGrid, (std::vector<int>{8, 8, 8}));
    EXPECT_EQ(ed.density.u1(), 8);
    EXPECT_EQ(ed.gridBlurB, 4.0f);
    EXPECT_EQ(ed.effectiveResolution, 1.5f);
    // Every original grid point stays a sample of the interpolant, scaled by 64 / 512.
    // (The highest frequency of an even axis is kept only on one side, so the points in
    // between are not exact, but the points of the old grid are.)
    for (int z = 1; z <= 4; ++z)
      for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 4; ++x) {
          const float v = (float)((x - 1) + 4 * (y - 1) + 16 * (z - 1)) + 0.5f;
          // Index 2x - 1 on the new grid is old point x; the value shrinks by 64/512 = 1/8, the
          // ratio of the point counts.
          ASSERT_NEAR(ed.density(2 * x - 1, 2 * y - 1, 2 * z - 1), v / 8.0f, 1e-4f);
        }
  }
}

// A zero interval count is replaced by extent - 1: x 10 - 1 = 9, z 4 - 1 = 3, while y keeps its 3;
// the two messages differ in spacing, and the checks match each text exactly.
TEST(MrcReader, IntervalCountFixes) {
  MrcBytes m;
  m.ext[0] = 10;
  m.grid[0] = 0;
  m.grid[2] = 0;
  ElectronDensity ed;
  const Load l = loadBytes(ed, m.bytes());
  ASSERT_TRUE(l.ok) << l.out;
  EXPECT_EQ(ed.cellGrid, (std::vector<int>{9, 3, 3}));
  EXPECT_TRUE(contains(l.out, "Warning,Fixed X interval count.  Continuing.\n"));
  EXPECT_TRUE(contains(l.out, "Warning, Fixed Z interval count.  Continuing.\n"));
  EXPECT_FALSE(contains(l.out, "Fixed Y"));
  EXPECT_EQ(ed.density.u1(), 9);  // cropped to the cell by the expansion
}

TEST(MrcReader, AllZeroAxisRecordsAreRepaired) {
  MrcBytes m;
  // All-zero axis records are taken as 1, 2, 3, so data stay in file order: density(2, 1, 1) is
  // file index 1, value 1.5.
  m.crs[0] = m.crs[1] = m.crs[2] = 0;
  ElectronDensity ed;
  const Load l = loadBytes(ed, m.bytes());
  ASSERT_TRUE(l.ok) << l.out;
  EXPECT_TRUE(contains(l.out, "Warning, All crs2xyz records are zero.\n"
                              "Warning, Setting crs2xyz to 1, 2, 3 and continuing.\n"));
  EXPECT_EQ(ed.density.u1(), 2);
  EXPECT_EQ(ed.density(2, 1, 1), 1.5f);
}

TEST(MrcReader, FormatErrors) {
  // One map object serves every case, so each failure must also leave isLoaded false after earlier
  // failed loads.
  ElectronDensity ed;
  {
    const Load l = loadFile(ed, kData + "truncated.mrc");
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(contains(l.out, "File appears truncated and doesn't match header.  Not loading map.\n"));
    EXPECT_FALSE(ed.isLoaded);
  }
  {
    const Load l = loadFile(ed, kData + "no_such_map.mrc");
    EXPECT_FALSE(l.ok);
    // A file that cannot be opened prints this one line and nothing else.
    EXPECT_EQ(l.out, "Error opening MRC map " + kData + "no_such_map.mrc.  Not loading map.\n");
  }
  MrcBytes m;
  struct Case {
    std::string bytes;
    std::string message;
  };
  MrcBytes mode0 = m;
  mode0.mode = 0;
  MrcBytes shortData = m;  // shorter than the data block alone
  shortData.dataPoints = 3;
  MrcBytes noMap = m;
  std::string noMapBytes = noMap.bytes();
  // Byte 209 is the A of the MAP tag, so the tag no longer matches.
  noMapBytes[209] = 'X';
  MrcBytes much = m;
  much.trailer = std::string(1 << 20, '\0');
  MrcBytes past = m;  // records claimed beyond the file; the file is larger than expected
  // NSYMBT of 4000 claims symmetry bytes far past the end of a file of 1024 + 96 + 100 bytes.
  past.nsymbt = 4000;
  past.trailer = std::string(100, '\0');
  const Case cases[] = {
      {mode0.bytes(),
       "model: 0\nNon-real (32-bit float) data types are unsupported.  Not loading map.\n"},
      {shortData.bytes(), "File appears truncated and doesn't match header.  Not loading map.\n"},
      {noMapBytes, "'MAP' string missing, not a valid MRC map.  Not loading map.\n"},
      {std::string(100, '\0'), "Improperly formatted line in MRC map.  Not loading map.\n"},
      {std::string(), "Improperly formatted line in MRC map.  Not loading map.\n"},
      {m.bytes().substr(0, 94), "Failed reading symmetry bytes record.  Not loading map.\n"},
      {m.bytes().substr(0, 200), "Improperly formatted line in MRC map.  Not loading map.\n"},
      {much.bytes(),
       "File is MUCH larger than expected and doesn't match header.  Not loading map.\n1049600\n"},
      {past.bytes(), "Not loading map.\n"},
  };
  for (const Case& c : cases) {
    const Load l = loadBytes(ed, c.bytes);
    EXPECT_FALSE(l.ok) << c.message;
    EXPECT_FALSE(ed.isLoaded);
    EXPECT_TRUE(contains(l.out, c.message)) << l.out;
  }
}

TEST(MrcReader, HostileHeadersAreRefused) {
  struct Case {
    const char* what;
    MrcBytes m;
    const char* message;
  };
  std::vector<Case> cases;
  // Each case starts from the valid default map and changes only what its lambda sets.
  auto add = [&](const char* what, const char* message, auto change) {
    MrcBytes m;
    change(m);
    cases.push_back({what, m, message});
  };
  add("zero columns", "Error, Invalid map extent 0 x 3 x 4.  Not loading map.\n",
      [](MrcBytes& m) { m.ext[0] = 0; });
  add("negative rows", "Error, Invalid map extent 2 x -3 x 4.  Not loading map.\n",
      [](MrcBytes& m) { m.ext[1] = -3; m.dataPoints = 24; });
  add("negative sections", "Error, Invalid map extent 2 x -3 x -4.  Not loading map.\n",
      [](MrcBytes& m) { m.ext[1] = -3; m.ext[2] = -4; m.dataPoints = 24; });
  add("huge extents", "File appears truncated and doesn't match header.  Not loading map.\n",
      [](MrcBytes& m) { m.ext[0] = m.ext[1] = m.ext[2] = INT32_MAX; m.dataPoints = 24; });
  add("extents whose byte count wraps 64 bits",
      "File appears truncated and doesn't match header.  Not loading map.\n",
      [](MrcBytes& m) { m.ext[0] = 1 << 30; m.ext[1] = 1 << 30; m.ext[2] = 16; m.dataPoints = 24; });
  add("negative NSYMBT", "Error, Negative symmetry record size -80.  Not loading map.\n",
      [](MrcBytes& m) { m.nsymbt = -80; });
  add("negative NSYMBT matching the size",
      "Error, Negative symmetry record size -96.  Not loading map.\n",
      [](MrcBytes& m) { m.nsymbt = -96; m.dataPoints = 0; });
  add("negative grid", "Error, Invalid unit cell grid -5 x 3 x 4.  Not loading map.\n",
      [](MrcBytes& m) { m.grid[0] = -5; });
  add("grid zero after the fix", "Error, Invalid unit cell grid 2 x 0 x 4.  Not loading map.\n",
      [](MrcBytes& m) { m.ext[1] = 1; m.grid[1] = 0; m.dataPoints = 8; });
  add("huge grid", "Error, Invalid unit cell grid 1048576 x 1048576 x 1048576.  Not loading map.\n",
      [](MrcBytes& m) { m.grid[0] = m.grid[1] = m.grid[2] = 1 << 20; });
  add("grid whose point count wraps 64 bits",
      "Error, Invalid unit cell grid 2147483647 x 2147483647 x 2147483647.  Not loading map.\n",
      [](MrcBytes& m) { m.grid[0] = m.grid[1] = m.grid[2] = INT32_MAX; });
  add("repeated axis", "Error, Invalid crs2xyz records 1 x 1 x 3.  Not loading map.\n",
      [](MrcBytes& m) { m.crs[1] = 1; });
  add("axis out of range", "Error, Invalid crs2xyz records 4 x 2 x 3.  Not loading map.\n",
      [](MrcBytes& m) { m.crs[0] = 4; });
  add("negative axis", "Error, Invalid crs2xyz records 1 x 2 x -3.  Not loading map.\n",
      [](MrcBytes& m) { m.crs[2] = -3; });
  add("lowest int as axis", "Error, Invalid crs2xyz records -2147483648 x 2 x 3.  Not loading map.\n",
      [](MrcBytes& m) { m.crs[0] = INT32_MIN; });
  add("partly zero axes", "Error, Invalid crs2xyz records 0 x 0 x 3.  Not loading map.\n",
      [](MrcBytes& m) { m.crs[0] = 0; m.crs[1] = 0; });
  // Every case is repeated in both byte orders, so the checks hold on the swapped words as well.
  for (bool big : {false, true}) {
    for (const Case& c : cases) {
      MrcBytes m = c.m;
      m.bigEndian = big;
      ElectronDensity ed;
      const Load l = loadBytes(ed, m.bytes());
      EXPECT_FALSE(l.ok) << c.what;
      EXPECT_FALSE(ed.isLoaded) << c.what;
      EXPECT_TRUE(contains(l.out, c.message)) << c.what << (big ? " (big-endian)\n" : "\n") << l.out;
    }
  }
}

TEST(MrcReader, HostileSymmetryRecordsFallBackToP1) {
  MrcBytes m;
  // An unparsable first record (the divisor) makes the load fall back to the single P1 operator
  // and the default multiples 2, 2, 2.
  std::string recs = std::string("X,Y,Z/0.001").append(69, ' ');
  recs += std::string("X,1/3+Y,Z").append(71, ' ');
  m.symmetry = recs;
  m.nsymbt = 160;
  ElectronDensity ed;
  const Load l = loadBytes(ed, m.bytes());
  ASSERT_TRUE(l.ok) << l.out;
  EXPECT_TRUE(contains(l.out, "Error, Setting symmetry to P1 and continuing!X,Y,Z/0.001"));
  ASSERT_EQ(ed.symmOps.size(), 1u);
  EXPECT_EQ(ed.minMult, (std::vector<int>{2, 2, 2}));

  // A record of 80 bytes without a terminating zero, then one cut at its zero byte.
  MrcBytes z;
  // The first 80-byte record has no zero byte; the second ends at its zero, so "junk" is ignored;
  // 80 + 80 = 160 bytes, matching NSYMBT.
  z.symmetry = std::string("X,1/2+Y,Z").append(71, 'A') + std::string("X,Y,1/3+Z\0junk", 14) +
               std::string(66, '\0');
  z.nsymbt = 160;
  ElectronDensity ez;
  const Load lz = loadBytes(ez, z.bytes());
  ASSERT_TRUE(lz.ok) << lz.out;
  EXPECT_TRUE(contains(lz.out, "\nX,Y,1/3+Z\n"));
  EXPECT_EQ(ez.minMult, (std::vector<int>{2, 2, 6}));
}

}  // namespace

namespace {

// Damaged headers in combination: one or two header words replaced by awkward values. Every
// load must end (true or false) without a fault; a successful load holds a whole-cell map.
TEST(MrcReader, CombinedHeaderDamageNeverBreaksALoad) {
  // Sizes stay small enough that a load which passes the checks works on a small grid.
  const int32_t ints[] = {0, -1, 1, 2, 3, 80, 160, 200, -80, 300, INT32_MAX, INT32_MIN};
  // The float values include NaN, both infinities, a huge value and a tiny negative value.
  const float floats[] = {0.0f, -1.0f, 1e30f, -1e-30f, NAN, INFINITY, -INFINITY, 5000.0f};
  // Word offsets: extents, mode, starts, grid, cell, angles, axes, NSYMBT, ORIGIN.
  const int intWords[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 23};
  const int floatWords[] = {10, 11, 12, 13, 14, 15, 49, 50, 51};
  MrcBytes base;
  base.ext[0] = 3;
  base.grid[0] = 6;  // half a cell along x: the expansion runs
  base.cell[0] = 6;
  const std::string good = base.bytes();
  // A fixed seed makes the 600 trials the same on every run, so a failing trial number can be
  // replayed.
  vk_test::Lcg32 rng(12345);
  int loaded = 0;
  for (int trial = 0; trial < 600; ++trial) {
    std::string b = good;
    const int changes = 1 + (int)(rng.next() % 2);
    for (int k = 0; k < changes; ++k) {
      if (rng.next() % 3 == 0) {
        const float v = floats[rng.next() % (sizeof floats / sizeof floats[0])];
        std::memcpy(&b[4 * floatWords[rng.next() % (sizeof floatWords / sizeof floatWords[0])]], &v, 4);
      } else {
        const int32_t v = ints[rng.next() % (sizeof ints / sizeof ints[0])];
        std::memcpy(&b[4 * intWords[rng.next() % (sizeof intWords / sizeof intWords[0])]], &v, 4);
      }
    }
    // The cut length lies below the full size, so a cut file is always shorter than the valid one.
    if (rng.next() % 4 == 0) b.resize(rng.next() % b.size());  // sometimes cut short as well
    ElectronDensity ed;
    // Resolution 0, 1 or 2 and, in one trial of five, resampling to 0.5 A.
    const Load l = loadBytes(ed, b, (float)(rng.next() % 3), (rng.next() % 5 == 0) ? 0.5f : 0.0f);
    EXPECT_EQ(l.ok, ed.isLoaded);
    if (l.ok) {
      ++loaded;
      // Any load that succeeds must hold a map expanded to exactly the cell grid.
      ASSERT_EQ(ed.density.u1(), ed.cellGrid[0]) << trial;
      ASSERT_EQ(ed.density.u2(), ed.cellGrid[1]) << trial;
      ASSERT_EQ(ed.density.u3(), ed.cellGrid[2]) << trial;
    } else {
      EXPECT_TRUE(contains(l.out, "Not loading map.")) << trial << "\n" << l.out;
    }
  }
  // The damage is mild enough that part of the maps still load.
  EXPECT_GT(loaded, 50);
  // The lower bound shows the damage does not refuse everything, the upper one that it is not
  // ignored.
  EXPECT_LT(loaded, 550);
}

}  // namespace

namespace {

// The whole transcript of a load fixes the order of its steps: header summary, symmetry
// records, interval and axis repairs, cell volume, alternate origin, expansion, forced
// spacing, resampling and the derived values.
TEST(MrcReader, TranscriptOfALoadFollowsTheOrderOfItsSteps) {
  {
    // The defaults give 1 A voxels, so the automatic resolution is 3 and the masks are the derived
    // 4.05142 and 3.24114.
    MrcBytes m;
    ElectronDensity ed;
    const Load l = loadBytes(ed, m.bytes());
    ASSERT_TRUE(l.ok) << l.out;
    EXPECT_EQ(l.out,
              "model: 2\n"
              " Setting resolution to AUTO\n"
              "          atom mask to 0A\n"
              "            CA mask to 0A\n"
              " Read density map'mem.mrc'\n"
              "     extent: 2 x 3 x 4\n"
              "     origin: 0 x 0 x 0\n"
              "  altorigin: 0 x 0 x 0\n"
              "       grid: 2 x 3 x 4\n"
              "    celldim: 2 x 3 x 4\n"
              " cellangles: 90 x 90 x 90\n"
              " crs2xyz: 1 x 2 x 3\n"
              " voxel vol.: 1\n"
              "force: 0\n"
              "reso: 0\n"
              "Effective resolution = 3\n"
              "ATOM_MASK: 4.05142\n"
              "CA_MASK: 3.24114\n");
  }
  {
    MrcBytes m;
    for (int d = 0; d < 3; ++d) {
      m.ext[d] = 4;
      m.grid[d] = 4;
      m.cell[d] = d == 0 ? 3.0f : 4.0f;
      m.crs[d] = 0;
      m.origin[d] = (float)(d + 1);
    }
    // Grid 0 is fixed to extent - 1 = 3, cropping the 4-point x axis; the header line still prints
    // the grid as read.
    m.grid[0] = 0;  // fixed to 3, so the 4-point x axis is cropped to the cell
    m.nsymbt = 80;
    // One record of 80 bytes: X,Y,Z padded with zero bytes.
    m.symmetry = std::string("X,Y,Z").append(75, '\0');
    ElectronDensity ed;
    ed.optForceApix = 2.0f;
    // Forced 2 A voxels make the cell 6 x 8 x 8; spacing 4 then gives 6/4 rounded to 2 and 8/4 = 2
    // points per axis.
    const Load l = loadBytes(ed, m.bytes(), 0.0f, 4.0f);
    ASSERT_TRUE(l.ok) << l.out;
    EXPECT_EQ(l.out,
              "model: 2\n"
              " Setting resolution to AUTO\n"
              "          atom mask to 0A\n"
              "            CA mask to 0A\n"
              " Read density map'mem.mrc'\n"
              "     extent: 4 x 4 x 4\n"
              "     origin: 0 x 0 x 0\n"
              "  altorigin: 1 x 2 x 3\n"
              "       grid: 0 x 4 x 4\n"
              "    celldim: 3 x 4 x 4\n"
              " cellangles: 90 x 90 x 90\n"
              " crs2xyz: 0 x 0 x 0\n"
              "Symmetry records found:\n"
              "X,Y,Z\n"
              "Warning,Fixed X interval count.  Continuing.\n"
              "Warning, All crs2xyz records are zero.\n"
              "Warning, Setting crs2xyz to 1, 2, 3 and continuing.\n"
              " voxel vol.: 1\n"
              "Using ALTERNATE origin\n"
              "     origin =1 x 2 x 3\n"
              "force: 2\n"
              "Forcing apix to 2,2,2\n"
              "Resizing 3x4x4 to 2x2x2\n"
              " new extent: 2 x 2 x 2\n"
              " new origin: 0.666667 x 1 x 1.5\n"
              "   new grid: 2 x 2 x 2\n"
              "gridSpacing: 4\n"
              "reso: 0\n"
              "Effective resolution = 12\n"
              "ATOM_MASK: 16.2057\n"
              "CA_MASK: 3.24114\n");
    // Effective resolution 3 x 4 = 12 gives resolutionBlurB 4 x 144 = 576 and gridBlurB 16 x 16 =
    // 256; the origin 1, 2, 3 scales by new over old points: 1 x 2/3 = 0.666667, 2 x 2/4 = 1, 3 x
    // 2/4 = 1.5.
    EXPECT_EQ(ed.cellDim, (std::vector<float>{6, 8, 8}));
    EXPECT_EQ(ed.gridBlurB, 256.0f);
    EXPECT_EQ(ed.resolutionBlurB, 576.0f);
    EXPECT_TRUE(ed.useAltOrigin);
  }
}

}  // namespace
