// Steps of the hydrogen-bond energies: the helix weight of the given letters and the recording of
// a scored β pair in the residues' two slots.
#pragma once

#include <vector>

#include "../../geometry/point3.hpp"

namespace vornask {
namespace detail {

// Helix weight of a four-residue window from its given letters p0..p3: 1.5 for four 'H', 0.4 for
// three with both middle ones 'H', 0.05 for two with exactly one middle 'H', and 0 (window skipped)
// when an end is 'E' or in any other case.
double helixPriorWeight(char p0, char p1, char p2, char p3);

// Records a scored pair: residue i in slot si with partner j, then j in slot sj with partner i. Each
// side takes the pair only when `score` beats its slot's current score; a partner displaced from
// that slot whose opposite slot named this residue loses that slot, and becomes 'C' when it has no
// partner left in the other slot either. Both residues of a taken pair become 'E'.
void recordHbondPair(std::vector<point3f>& chain, int i, int si, int j, int sj, double score, int type);

}  // namespace detail
}  // namespace vornask
