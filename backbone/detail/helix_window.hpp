// The six-residue Cα helix window shared by secondary structure and the Cα hydrogen-bond energy.
#pragma once

#include "../../geometry/point3.hpp"

namespace vornask {
namespace detail {

// The features of the Cα window w[0..5] scored against the helix model (in the order of the helix
// tables): g0 = |w0 - w3|, g1 = |w1 - w4|, g2 = |w2 - w5|, g3 = |w0 - w5| (angstrom) and the
// dihedrals of w0..w3, w1..w4 and w2..w5 shifted by half a turn (degrees). False, with g unset,
// when a gate rejects the window: g1 > 6.6, or g4 = |w2 - w3| outside [3.4, 4.2].
bool helixWindowFeatures(const point3d w[6], float g[7]);

}  // namespace detail
}  // namespace vornask
