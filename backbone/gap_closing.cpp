// Chain gap closing.
#include "gap_closing.hpp"

#include <algorithm>
#include <cmath>

#include "../geometry/vector_algebra.hpp"
#include "detail/random_bond.hpp"

namespace vornask {

int mcheck(int k, const std::vector<std::vector<float>>& pts, int d) {
  if (k < 0 || static_cast<size_t>(k) >= pts.size() || pts[k].size() < 3) return 1;
  const std::vector<float>& p = pts[k];
  const float limit = static_cast<float>(d);
  for (size_t i = 0; i < pts.size(); ++i) {
    if (i == static_cast<size_t>(k) || pts[i].size() < 3) continue;
    if (Points2Distance(p, pts[i]) <= limit) return 3;
  }
  return 1;
}

void connectgap(std::vector<poseCoord>& pose) {
  std::vector<size_t> where;
  for (size_t i = 0; i < pose.size(); ++i)
    if (pose[i].elt == "CA" && pose[i].xyz.size() >= 3) where.push_back(i);
  // At least three Cα entries are needed, because the first and last stay fixed and only the
  // entries between them move.
  const int m = static_cast<int>(where.size());
  if (m < 3) return;
  std::vector<std::vector<float>> C(m);
  for (int i = 0; i < m; ++i) C[i].assign(pose[where[i]].xyz.begin(), pose[where[i]].xyz.begin() + 3);

  const float D = Points2Distance(C[m - 1], C[0]);
  const float a = D / static_cast<float>(m - 1);
  // a is the spacing the ends would need with m-1 equal bonds. For example, ends 20 Å apart with m
  // = 5 give a = 5, so the interior is first laid out on a straight line.
  if (a >= 3.5) {
    // Ends too far apart: start from a straight line of 3.5 Å steps back from the last atom.
    float s[3];
    for (int c = 0; c < 3; ++c) s[c] = (C[0][c] - C[m - 1][c]) * 3.5f / D;
    // Fills backwards from the last atom. With m = 5, C[3], C[2] and C[1] end up 3.5, 7 and 10.5 Å
    // from C[4], and these positions serve as clash obstacles until the walk replaces them.
    for (int k = m - 2; k >= 1; --k)
      for (int c = 0; c < 3; ++c) C[k][c] = C[k + 1][c] + s[c];
  }

  bool stopped = false;
  for (int k = 1; k <= m - 2 && !stopped; ++k) {
    const int remaining = m - 1 - k;
    float maxStep = 3.5f;
    float clash = 3.1f;
    for (int t = 1;; ++t) {
      float step[3];
      detail::randomBond(3.8f, step);
      for (int c = 0; c < 3; ++c) C[k][c] = C[k - 1][c] + step[c];
      if (t % 1000 == 0) {
        maxStep = std::min(static_cast<float>(maxStep * 1.03), 3.8f);
        clash = (m - 2 == 1) ? 2.0f : 2.8f;
      }
      // The point drawn on attempt 4000 stays in C[k] without being checked, and later positions
      // keep their earlier values.
      if (t == 4000) {
        stopped = true;
        break;
      }
      // The cast truncates clash, so the 3.1 and 2.8 Å limits act as 3 and 2 Å.
      if (mcheck(k, C, static_cast<int>(clash)) == 3) continue;
      // r is the distance to the last atom divided by √remaining. For example, 10 Å with 4 bonds
      // left gives r = 5, which fails maxStep 3.5. The final interior atom must lie 3.4 to 4.2 Å
      // from the last.
      const float r = std::sqrt(Points2Distance2(C[k], C[m - 1]) / static_cast<float>(remaining));
      if (k < m - 2) {
        if (r < maxStep) break;
      } else if (r >= 3.4 && r <= 4.2) {
        break;
      }
    }
  }
  // All m points are written back, including the unchanged ends, over the first three coordinates
  // of each entry.
  for (int i = 0; i < m; ++i) std::copy(C[i].begin(), C[i].end(), pose[where[i]].xyz.begin());
}

}  // namespace vornask
