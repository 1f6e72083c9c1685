// Backbone hydrogen-bond energies: helix and β-sheet rewards weighted by given secondary structure.
#pragma once

#include <vector>

#include "../geometry/point3.hpp"

namespace vornask {

// Both energies reset `ss` ('C'), `hbe` (0), `hbPartner` and `hbType` (-1) of residues 0..n-1 and
// then label helices 'H' and paired residues 'E', recording up to two β partners per residue. Lower
// energies are better. n is capped at chain.size(); with fewer than six residues only the reset is
// done and the energy is 0. Pairs whose positions are not finite numbers never score.

// Cα helix windows and the thirty-feature Cα/N/C pair model; the result is rounded to float.
float energyhbondcanc(std::vector<point3f>& chain, int n);

// Rebuilds O, H, Cβ and Hα with tor2stroh and scores explicit N-H...O=C bonds: O(k) to H(k+3) and
// H(k+4) in helices, the best of four two-bond patterns between strand residues.
double energyhbondnhoc2(std::vector<point3f>& chain, int n);

// The scoring of energyhbondnhoc2 on the O and H atoms as they stand in the chain (no rebuilding).
double energyhbondnhocPlaced(std::vector<point3f>& chain, int n);

// Helix weight of a four-residue window from its given letters p0..p3: 1.5 for four 'H', 0.4 for
// three with both middle ones 'H', 0.05 for two with exactly one middle 'H', and 0 (window skipped)
// when an end is 'E' or in any other case.
double helixPriorWeight(char p0, char p1, char p2, char p3);

// Records a scored pair: residue i in slot si with partner j, then j in slot sj with partner i. Each
// side takes the pair only when `score` beats its slot's current score; a partner displaced from
// that slot whose opposite slot named this residue loses that slot, and becomes 'C' when it has no
// partner left in the other slot either. Both residues of a taken pair become 'E'.
void recordHbondPair(std::vector<point3f>& chain, int i, int si, int j, int sj, double score, int type);

}  // namespace vornask
