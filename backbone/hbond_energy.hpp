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

}  // namespace vornask
