// The six-residue Cα helix window: its gates and the features scored against the helix model.
#include "detail/helix_window.hpp"

#include "detail/point_helpers.hpp"

namespace vornask {
namespace detail {

bool helixWindowFeatures(const point3d w[6], float g[7]) {
  const float g1 = dist(w[1], w[4]);
  if (g1 > 6.6) return false;
  const float g4 = dist(w[2], w[3]);
  if (g4 < 3.4 || g4 > 4.2) return false;
  g[0] = dist(w[0], w[3]);
  g[1] = g1;
  g[2] = dist(w[2], w[5]);
  g[3] = dist(w[0], w[5]);
  g[4] = shifted(tau(w[0], w[1], w[2], w[3]));
  g[5] = shifted(tau(w[1], w[2], w[3], w[4]));
  g[6] = shifted(tau(w[2], w[3], w[4], w[5]));
  return true;
}

}  // namespace detail
}  // namespace vornask
