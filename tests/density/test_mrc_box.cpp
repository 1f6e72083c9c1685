// Writing a map on the grid box of the map file it was loaded from: values in the file's
// order, its header kept, reloads to the same voxels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "density/map_header.hpp"
#include "density/mrc_writer.hpp"
#include "support/capture.hpp"
#include "support/files.hpp"
#include "support/gzip_damage.hpp"
#include "support/mrc_files.hpp"

using namespace vornask;

namespace {

ElectronDensity loaded(const std::string& path) {
  ElectronDensity m;
  bool ok = false;
  vk_test::captureStdout([&] { ok = m.readMRCandResize(path, 0.0f, 0.0f); });
  EXPECT_TRUE(ok) << path;
  return m;
}

struct BoxCase {
  const char* name;
  vk_test::MrcFileSpec spec;
};

std::vector<BoxCase> boxCases() {
  std::vector<BoxCase> cases(3);
  // A box inside a non-orthogonal cell, with symmetry records and two labels.
  cases[0].name = "inside the cell";
  vk_test::MrcFileSpec& a = cases[0].spec;
  a = {{5, 6, 7}, {3, -2, 4}, {16, 18, 20}, {32, 36, 40}, {80, 95, 105}, {1, 2, 3}, {0, 0, 0},
       {"first", "second"}, {"X,  Y,  Z"}, false};
  // Big-endian, columns along y and rows along z, a Cartesian ORIGIN, ten labels.
  cases[1].name = "big-endian, permuted, ORIGIN, ten labels";
  vk_test::MrcFileSpec& b = cases[1].spec;
  b = {{6, 7, 5}, {0, 0, 0}, {16, 18, 20}, {32, 36, 40}, {90, 90, 90}, {2, 3, 1}, {27.0f, 6.3f, -4.1f},
       std::vector<std::string>(10, "old label"), {}, true};
  // A box longer than the cell along x: past the cell the same points of the next cell.
  cases[2].name = "longer than the cell";
  vk_test::MrcFileSpec& c = cases[2].spec;
  c = {{10, 4, 3}, {0, 0, 0}, {8, 8, 8}, {8, 8, 8}, {90, 90, 90}, {1, 2, 3}, {0, 0, 0}, {}, {}, false};
  return cases;
}

TEST(MapBox, WritesTheBoxWithItsHeaderAndReloadsToTheSameVoxels) {
  for (const BoxCase& bc : boxCases()) {
    SCOPED_TRACE(bc.name);
    const vk_test::MrcFileSpec& s = bc.spec;
    const std::string in = vk_test::scratchPath("box_in.mrc"), out = vk_test::scratchPath("box_out.mrc");
    const std::vector<unsigned char> inBytes = vk_test::mrcFileBytes(s);
    ASSERT_TRUE(vk_test::writeBytes(in, inBytes.data(), inBytes.size()));
    ElectronDensity map = loaded(in);
    ASSERT_EQ(map.density.u1(), s.grid[0]);  // expanded to the cell
    // New values that tell every voxel of the cell apart.
    for (int z = 1; z <= map.density.u3(); ++z)
      for (int y = 1; y <= map.density.u2(); ++y)
        for (int x = 1; x <= map.density.u1(); ++x) map.density(x, y, z) = (float)(x + 100 * y + 10000 * z);

    MapFileHead head;
    std::string reason;
    ASSERT_TRUE(readMapFileHead(in, head, reason)) << reason;
    std::vector<float> values;
    ASSERT_TRUE(valuesOnMapBox(map, head, values, reason)) << reason;
    ASSERT_EQ(values.size(), (std::size_t)(s.extent[0] * s.extent[1] * s.extent[2]));
    ASSERT_TRUE(writeMRCOnMapBox(head, values, "made here", out, reason)) << reason;

    // The header byte for byte but the statistics, the label count and the new label.
    const std::vector<unsigned char> outBytes = vk_test::readBytes(out);
    ASSERT_EQ(outBytes.size(), inBytes.size());
    const std::size_t slot = std::min<std::size_t>(s.labels.size(), 9);
    for (std::size_t i = 0; i < 1024 + 80 * s.symmetry.size(); ++i) {
      const bool changed = (i >= 76 && i < 88) || (i >= 216 && i < 224) || (i >= 224 + 80 * slot && i < 304 + 80 * slot);
      if (!changed) {
        ASSERT_EQ(outBytes[i], inBytes[i]) << "byte " << i;
      }
    }
    MapHeader h;
    ASSERT_TRUE(readMapHeader(out, h, reason)) << reason;
    ASSERT_EQ(h.labels.size(), slot + 1);
    EXPECT_EQ(h.labels.back(), "made here");
    if (slot > 0) {
      EXPECT_EQ(h.labels[slot - 1], s.labels[slot - 1]);
    }
    EXPECT_EQ(h.dmin, *std::min_element(values.begin(), values.end()));
    EXPECT_EQ(h.dmax, *std::max_element(values.begin(), values.end()));

    // Loaded again, the box holds the new values wherever it overlaps the cell, zero elsewhere.
    const ElectronDensity again = loaded(out);
    int box[3] = {0, 0, 0};
    for (int d = 0; d < 3; ++d)
      for (int k = 0; k < 3; ++k)
        if (s.axisOrder[k] == d + 1) box[d] = std::min(s.extent[k], s.grid[d]);
    for (int z = 1; z <= again.density.u3(); ++z)
      for (int y = 1; y <= again.density.u2(); ++y)
        for (int x = 1; x <= again.density.u1(); ++x) {
          const bool inBox = x <= box[0] && y <= box[1] && z <= box[2];
          ASSERT_EQ(again.density(x, y, z), inBox ? map.density(x, y, z) : 0.0f) << x << " " << y << " " << z;
        }
    // Columns past the cell repeat its first ones.
    for (int c = s.grid[0]; c < s.extent[0]; ++c) {
      EXPECT_EQ(values[(std::size_t)c], values[(std::size_t)(c - s.grid[0])]);
    }
  }
}

TEST(MapBox, RefusesHeadsAndMapsThatDoNotFit) {
  vk_test::MrcFileSpec s;
  s.extent[0] = 3;
  const std::string path = vk_test::scratchPath("box_refused.mrc");
  std::vector<unsigned char> bytes = vk_test::mrcFileBytes(s);
  MapFileHead head;
  std::string reason;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* reason;
  };
  std::vector<unsigned char> negative = bytes;
  negative[92] = 0xb0, negative[93] = negative[94] = negative[95] = 0xff;  // NSYMBT -80
  const std::vector<Case> cases = {
      {"truncated data", std::vector<unsigned char>(bytes.begin(), bytes.end() - 4), "does not fit its header"},
      {"negative NSYMBT", negative, "negative extended header size"},
      {"short header", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 100), "shorter than an MRC header"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(vk_test::writeBytes(path, c.bytes.data(), c.bytes.size()));
    EXPECT_FALSE(readMapFileHead(path, head, reason)) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
  }

  // A bogus symmetry count (the data starts right after the header) is dropped as the reader drops it.
  bytes[92] = 160;
  ASSERT_TRUE(vk_test::writeBytes(path, bytes.data(), bytes.size()));
  ASSERT_TRUE(readMapFileHead(path, head, reason)) << reason;
  EXPECT_TRUE(head.bogusSymmetryBytes);
  EXPECT_TRUE(head.extendedBytes.empty());
  // Gzip-compressed, the same head (its size is that of the decompressed bytes).
  const std::string gz = vk_test::scratchPath("box_refused.mrc.gz");
  const std::string packed = vk_test::gzipMember(std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(vk_test::writeBytes(gz, packed.data(), packed.size()));
  MapFileHead unpacked;
  ASSERT_TRUE(readMapFileHead(gz, unpacked, reason)) << reason;
  EXPECT_TRUE(unpacked.bogusSymmetryBytes);
  EXPECT_EQ(unpacked.headerBytes, head.headerBytes);

  // A map that is not the file's unit cell (here: not expanded) has no box to give.
  ElectronDensity small;
  small.density.dimension(3, 4, 4);
  small.cellGrid = {4, 4, 4};
  std::vector<float> values;
  EXPECT_FALSE(valuesOnMapBox(small, head, values, reason));
  EXPECT_NE(reason.find("not on the unit cell grid"), std::string::npos) << reason;
}

}  // namespace
