// The statistics and version word of written MRC headers, and written maps checked by the
// mrcfile package's validator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "support/density_maps.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

using vk_test::floatAt;
using vk_test::intAt;

namespace {

// A 4 x 2 x 1 map of an orthogonal 4 x 2 x 1 A cell holding `values` in storage order.
ElectronDensity mapOf(const std::vector<float>& values) {
  ElectronDensity ed = vk_test::cellMap({4, 2, 1}, {90, 90, 90}, {4, 2, 1});
  for (std::size_t i = 0; i < values.size(); ++i) ed.density[i] = values[i];
  return ed;
}

TEST(MrcHeader, StatisticsOfTheValuesWritten) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> values;
    float min, max, mean, rms;
  };
  const std::vector<Case> cases = {
      {"constant", {2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f}, 2.5f, 2.5f, 2.5f, 0.0f},
      {"symmetric", {-3, 3, -3, 3, -3, 3, -3, 3}, -3.0f, 3.0f, 0.0f, 3.0f},
      // Mean 3, deviations -3, -3, -3, -3, -3, -3, -3, 21: RMS sqrt((7 * 9 + 441) / 8).
      {"one peak", {0, 0, 0, 0, 0, 0, 0, 24}, 0.0f, 24.0f, 3.0f, (float)std::sqrt(63.0)},
      // Values whose float sum would lose the small ones: summed in double.
      {"wide range", {1e8f, 1, 1, 1, 1, 1, 1, -1e8f}, -1e8f, 1e8f, 0.75f, 5e7f},
      {"not a number", {1, 2, nan, 4, 5, 6, 7, 8}, nan, nan, nan, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = vk_test::scratchPath("header_stats.mrc");
    ASSERT_TRUE(mapOf(c.values).writeMRC(path));
    const std::vector<unsigned char> b = vk_test::readBytes(path);
    ASSERT_EQ(b.size(), 1024u + 32u);
    const float got[4] = {floatAt(b, 76), floatAt(b, 80), floatAt(b, 84), floatAt(b, 216)};
    const float want[4] = {c.min, c.max, c.mean, c.rms};
    for (int k = 0; k < 4; ++k) {
      if (std::isnan(want[k])) {
        EXPECT_TRUE(std::isnan(got[k])) << k;
      } else {
        EXPECT_EQ(got[k], want[k]) << k;
      }
    }
    EXPECT_EQ(intAt(b, 108), 20140);
  }
  // No values: zero statistics.
  const std::string path = vk_test::scratchPath("header_empty.mrc");
  ASSERT_TRUE(ElectronDensity().writeMRC(path));
  const std::vector<unsigned char> b = vk_test::readBytes(path);
  for (std::size_t off : {76u, 80u, 84u, 216u}) EXPECT_EQ(floatAt(b, off), 0.0f) << off;
}

// Maps of every header form: plain, shifted start indices, Cartesian origin, an oblique cell,
// a map loaded from a file with symmetry records and resampled, and an empty one.
TEST(MrcHeader, WrittenMapsPassTheMrcfileValidator) {
  std::vector<std::string> paths;
  auto write = [&](const ElectronDensity& ed, const std::string& name) {
    paths.push_back(vk_test::scratchPath(name));
    ASSERT_TRUE(ed.writeMRC(paths.back()));
  };
  ElectronDensity plain = vk_test::cellMap({30, 24, 18}, {90, 90, 90}, {15, 12, 9});
  for (std::size_t i = 0; i < plain.density.size(); ++i) plain.density[i] = std::sin(0.37f * (float)i) - 0.2f;
  write(plain, "plain.mrc");
  ElectronDensity shifted = plain;
  shifted.gridOrigin = {-7, 3, 100};
  write(shifted, "shifted.mrc");
  ElectronDensity cartesian = shifted;
  cartesian.useAltOrigin = true;
  write(cartesian, "cartesian.mrc");
  ElectronDensity oblique = vk_test::cellMap({20, 25, 30}, {80, 100, 115}, {10, 10, 12});
  for (std::size_t i = 0; i < oblique.density.size(); ++i) oblique.density[i] = (float)(i % 13) * 0.5f;
  write(oblique, "oblique.mrc");
  ElectronDensity loaded;
  testing::internal::CaptureStdout();
  const bool read = loaded.readMRCandResize(vk_test::dataFile("density/symmetry.mrc"), 0.0f, 0.7f);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(read);
  write(loaded, "loaded.mrc");
  write(ElectronDensity(), "empty.mrc");

  std::string command = "/usr/bin/python3 " + std::string(VORNASK_TEST_DATA) + "/../density/validate_mrc.py";
  for (const std::string& p : paths) command += " '" + p + "'";
  command += " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string report;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) report += buf;
  EXPECT_EQ(pclose(pipe), 0) << report;
}

}  // namespace
