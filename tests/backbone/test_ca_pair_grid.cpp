// The Cα cell grid: every close pair among its candidates, in order, and no invalid point.
#include "backbone/detail/ca_pair_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vornask;

using vornask::detail::CaPairGrid;

namespace {

TEST(CaPairGrid, CandidatesCoverEveryClosePairInOrder) {
  // Random points in a box, a few far outliers and non-finite points.
  std::vector<point3d> pts;
  unsigned s = 12345;
  const auto next = [&s]() {
    s = s * 1103515245u + 12345u;
    return static_cast<float>((s >> 8) & 0xFFFF) / 65536.0f;
  };
  for (int k = 0; k < 600; ++k) pts.push_back(setv(40.0f * next(), 40.0f * next(), 40.0f * next()));
  pts[10] = setv(1e30f, 0.0f, 0.0f);
  pts[15] = setv(1e30f, 5.0f, 0.0f);  // close to point 10 far out, where cells are clamped
  pts[12] = setv(-3e9f, -3e9f, 7.0f);
  pts[13] = setv(std::nanf(""), 1.0f, 1.0f);
  pts[14] = setv(INFINITY, 1.0f, 1.0f);
  std::vector<char> valid(pts.size(), 1);
  valid[20] = 0;
  CaPairGrid grid;
  const float cutoff = 7.8f;
  grid.build(pts, valid, cutoff);
  std::vector<int> cand;
  for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
    grid.candidates(i, i + 3, static_cast<int>(pts.size()) - 2, cand);
    EXPECT_TRUE(std::is_sorted(cand.begin(), cand.end()));
    for (int j : cand) {
      EXPECT_GE(j, i + 3);
      EXPECT_NE(j, 20);
    }
    if (i == 20 || i == 13 || i == 14) {
      EXPECT_TRUE(cand.empty()) << i;
    }
    if (i == 10) {
      EXPECT_TRUE(std::binary_search(cand.begin(), cand.end(), 15));
    }
    for (int j = i + 3; j <= static_cast<int>(pts.size()) - 2; ++j) {
      if (!valid[i] || !valid[j]) continue;
      if (norm(minu(pts[i], pts[j])) <= cutoff) {
        EXPECT_TRUE(std::binary_search(cand.begin(), cand.end(), j)) << i << " " << j;
      }
    }
  }
}

}  // namespace
