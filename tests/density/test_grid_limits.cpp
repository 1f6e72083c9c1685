// The grid bounds refuse maps before allocating, and programs can lower them.
#include <gtest/gtest.h>

#include <string>

#include "density/electron_density.hpp"
#include "density/grid_limits.hpp"

using namespace vornask;

namespace {

const std::string kMap = std::string(VORNASK_TEST_DATA) + "/density/le.mrc";

struct LimitsGuard {
  ~LimitsGuard() {
    setMaxUnitCellGridPoints(kDefaultMaxUnitCellGridPoints);
    setMaxResampleGridPoints(kDefaultMaxResampleGridPoints);
  }
};

TEST(GridLimits, LoweredUnitCellBoundRefusesTheLoad) {
  LimitsGuard guard;
  ElectronDensity ok;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ok.readMRCandResize(kMap, 0.0f, 0.0f));
  const int points = ok.cellGrid[0] * ok.cellGrid[1] * ok.cellGrid[2];
  setMaxUnitCellGridPoints(points - 1);
  ElectronDensity refused;
  EXPECT_FALSE(refused.readMRCandResize(kMap, 0.0f, 0.0f));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Not loading map."), std::string::npos) << out;
  EXPECT_EQ(maxUnitCellGridPoints(), points - 1);
  setMaxUnitCellGridPoints(-5);
  EXPECT_EQ(maxUnitCellGridPoints(), 1);
}

TEST(GridLimits, LoweredResampleBoundKeepsTheFileGrid) {
  LimitsGuard guard;
  ElectronDensity plain, limited;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(plain.readMRCandResize(kMap, 0.0f, 0.5f));
  setMaxResampleGridPoints(8);
  ASSERT_TRUE(limited.readMRCandResize(kMap, 0.0f, 0.5f));
  testing::internal::GetCapturedStdout();
  // Without the bound the map is resampled to a finer grid; with it the file's grid stays.
  EXPECT_GT(plain.density.size(), limited.density.size());
  EXPECT_EQ(limited.density.u1(), limited.cellGrid[0]);
}

}  // namespace
