// Writing MRC maps: header layout, data order, origin forms, unwritable paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "density/mrc_writer.hpp"
#include "support/files.hpp"

using namespace vornask;

using vk_test::floatAt;
using vk_test::intAt;

namespace {

// A 2 x 3 x 4 map with value x + 10 y + 100 z.
ElectronDensity smallMap() {
  // Values run from 111 at (1,1,1) to 432 at (2,3,4), and the cell grid 8, 9, 10 differs from the
  // map's 2 x 3 x 4, so the header keeps the two apart.
  ElectronDensity ed;
  ed.density.dimension(2, 3, 4);
  for (int z = 1; z <= 4; ++z)
    for (int y = 1; y <= 3; ++y)
      for (int x = 1; x <= 2; ++x) ed.density(x, y, z) = (float)(x + 10 * y + 100 * z);
  ed.cellGrid = {8, 9, 10};
  ed.cellDim = {16, 18, 20};
  ed.cellAngles = {90, 95, 100};
  return ed;
}

TEST(MrcWriter, HeaderAndDataLayout) {
  ElectronDensity ed = smallMap();
  ed.gridOrigin = {-3.5f, 0.2f, 7.0f};
  const std::string path = vk_test::scratchPath("writer_layout.mrc");
  ASSERT_TRUE(ed.writeMRC(path));
  const std::vector<unsigned char> b = vk_test::readBytes(path);
  // The 1024-byte header is followed by 2 * 3 * 4 = 24 floats of 4 bytes each, which is 96 bytes.
  ASSERT_EQ(b.size(), 1024u + 96u);

  // The header words hold the map dimensions at 0 to 8, the mode (2, for 32-bit floats) at 12, the
  // start indices at 16 to 24, the cell grid at 28 to 36, the cell edges and angles as floats at
  // 40 to 60, and the axis order 1, 2, 3 at 64 to 72.
  EXPECT_EQ(intAt(b, 0), 2);
  EXPECT_EQ(intAt(b, 4), 3);
  EXPECT_EQ(intAt(b, 8), 4);
  EXPECT_EQ(intAt(b, 12), 2);
  EXPECT_EQ(intAt(b, 16), -4);  // start indices: gridOrigin rounded down
  // An origin of 0.2 floors to 0 and 7.0 stays 7.
  EXPECT_EQ(intAt(b, 20), 0);
  EXPECT_EQ(intAt(b, 24), 7);
  EXPECT_EQ(intAt(b, 28), 8);
  EXPECT_EQ(intAt(b, 32), 9);
  EXPECT_EQ(intAt(b, 36), 10);
  EXPECT_EQ(floatAt(b, 40), 16.0f);
  EXPECT_EQ(floatAt(b, 44), 18.0f);
  EXPECT_EQ(floatAt(b, 48), 20.0f);
  EXPECT_EQ(floatAt(b, 52), 90.0f);
  EXPECT_EQ(floatAt(b, 56), 95.0f);
  EXPECT_EQ(floatAt(b, 60), 100.0f);
  EXPECT_EQ(intAt(b, 64), 1);
  EXPECT_EQ(intAt(b, 68), 2);
  EXPECT_EQ(intAt(b, 72), 3);
  // DMIN, DMAX, DMEAN of the values 111 ... 432, and (at 216) their RMS deviation from the mean:
  // the variances of x, 10 y and 100 z add up.
  EXPECT_EQ(floatAt(b, 76), 111.0f);
  EXPECT_EQ(floatAt(b, 80), 432.0f);
  // The mean is 1.5 + 10 * 2 + 100 * 2.5 = 271.5, the sum of the means of x, 10 y and 100 z.
  EXPECT_EQ(floatAt(b, 84), 271.5f);
  EXPECT_EQ(floatAt(b, 216), (float)std::sqrt(0.25 + 100.0 * 2.0 / 3.0 + 10000.0 * 1.25));
  // ISPG, NSYMBT, the unused words and ORIGIN are zero but NVERSION (20140, at 108); then the
  // map word; then RMS and zeros.
  EXPECT_EQ(intAt(b, 108), 20140);
  // Bytes 88 to 207 must all be zero except the four version bytes at 108 to 111.
  for (std::size_t off = 88; off < 208; ++off)
    if (off < 108 || off >= 112) {
      EXPECT_EQ(b[off], 0) << off;
    }
  const unsigned char mapWord[8] = {0x4D, 0x41, 0x50, 0x20, 0x44, 0x44, 0x20, 0x20};
  EXPECT_EQ(std::memcmp(&b[208], mapWord, 8), 0);
  // The map word takes bytes 208 to 215 and the RMS takes 216 to 219, so everything from 220 to
  // the end of the header is zero.
  for (std::size_t off = 220; off < 1024; ++off) EXPECT_EQ(b[off], 0) << off;

  // Data x fastest, then y, then z.
  std::size_t off = 1024;
  for (int z = 1; z <= 4; ++z)
    for (int y = 1; y <= 3; ++y)
      for (int x = 1; x <= 2; ++x, off += 4)
        ASSERT_EQ(floatAt(b, off), ed.density(x, y, z)) << x << y << z;
  // The value 112 follows 111 because x steps first, and 121 is the first step in y.
  EXPECT_EQ(floatAt(b, 1024), 111.0f);
  EXPECT_EQ(floatAt(b, 1028), 112.0f);
  EXPECT_EQ(floatAt(b, 1032), 121.0f);
  std::remove(path.c_str());
}

TEST(MrcWriter, AlternateOriginGoesIntoOriginField) {
  ElectronDensity ed;
  ed.density.dimension(2, 2, 2);
  ed.density = 1.0f;
  ed.cellGrid = {100, 100, 100};
  ed.cellDim = {100, 100, 100};
  ed.cellAngles = {90, 90, 90};
  ed.computeCrystParams();
  ed.gridOrigin = {10, 20, 30};
  ed.useAltOrigin = true;
  const std::string path = vk_test::scratchPath("writer_altorigin.mrc");
  ASSERT_TRUE(ed.writeMRC(path));
  const std::vector<unsigned char> b = vk_test::readBytes(path);
  // Eight floats follow the header.
  ASSERT_EQ(b.size(), 1024u + 32u);
  // With useAltOrigin set, the start words stay zero and gridOrigin is written unrounded as floats
  // at 196 to 204.
  EXPECT_EQ(intAt(b, 16), 0);
  EXPECT_EQ(intAt(b, 20), 0);
  EXPECT_EQ(intAt(b, 24), 0);
  EXPECT_FLOAT_EQ(floatAt(b, 196), 10.0f);
  EXPECT_FLOAT_EQ(floatAt(b, 200), 20.0f);
  EXPECT_FLOAT_EQ(floatAt(b, 204), 30.0f);
  std::remove(path.c_str());
}

TEST(MrcWriter, OriginsBeyondTheIntRangeAreClamped) {
  ElectronDensity ed = smallMap();
  // The value 1e20 saturates to INT32_MAX, -1e20 saturates to INT32_MIN, and NaN becomes 0.
  ed.gridOrigin = {1e20f, -1e20f, std::nanf("")};
  const std::string path = vk_test::scratchPath("writer_clamped.mrc");
  ASSERT_TRUE(ed.writeMRC(path));
  const std::vector<unsigned char> b = vk_test::readBytes(path);
  EXPECT_EQ(intAt(b, 16), INT32_MAX);
  EXPECT_EQ(intAt(b, 20), INT32_MIN);
  EXPECT_EQ(intAt(b, 24), 0);
  std::remove(path.c_str());
}

TEST(MrcWriter, UnopenablePathFailsWithMessageAndNoFile) {
  ElectronDensity ed = smallMap();
  const std::string path = vk_test::scratchPath("no_such_directory_for_maps/out.mrc");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ed.writeMRC(path));
  // The writer's line, then why, in the system's words.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error opening MRC map for writing.\ncannot write " + path + ": No such file or directory\n");
  // A failed open must leave no file at the path.
  EXPECT_FALSE(std::ifstream(path).good());
}

TEST(MrcWriter, EmptyMapWritesHeaderOnly) {
  ElectronDensity ed;
  const std::string path = vk_test::scratchPath("writer_empty.mrc");
  ASSERT_TRUE(ed.writeMRC(path));
  const std::vector<unsigned char> b = vk_test::readBytes(path);
  // A default map has zero dimensions, so only the header is written and NX is 0.
  EXPECT_EQ(b.size(), 1024u);
  EXPECT_EQ(intAt(b, 0), 0);
  std::remove(path.c_str());
}

}  // namespace
