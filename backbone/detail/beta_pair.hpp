// The Cα/N/C model of β pairs shared by secondary structure and the hydrogen-bond energies.
#pragma once

#include "../../geometry/point3.hpp"

namespace vornask {
namespace detail {

// Atoms of a candidate pair (i, j).
struct BetaPairAtoms {
  point3d caIm, caI, caIp, caIp2;  // Cα of i-1, i, i+1, i+2
  point3d caJm, caJ, caJp;         // Cα of j-1, j, j+1
  point3d nI, nJ, cI, cJ;          // N and C of i and j
};

// Fills the pair features 0-5, 7, 8, 11-13, 15-17, 26-29 of `f` (the others are set to 0).
void betaPairFeatures(const BetaPairAtoms& a, float f[30]);
// Pair class 0..3 chosen from features 7 and 8, or -1 when the pair fails its class's gates.
int betaPairClass(const float f[30]);
// Product over the class's twelve features of the tabulated Gaussian (double product).
double betaPairTableScore(int cls, const float f[30]);

}  // namespace detail
}  // namespace vornask
