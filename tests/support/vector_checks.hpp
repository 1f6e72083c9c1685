// Checks on float points and small matrices held as std::vector, shared by the rotation tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace vk_test {

// Same size, and every element within `tol` of the wanted one.
inline void expectNear(const std::vector<float>& got, const std::vector<float>& want, float tol = 1e-6f) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "element " << i;
}

// The 3x3 block of m (rows outermost) times the first three elements of p.
inline std::vector<float> apply3(const std::vector<std::vector<float>>& m, const std::vector<float>& p) {
  return {m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2], m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2],
          m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2]};
}

}  // namespace vk_test
