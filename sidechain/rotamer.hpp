// Rotamer placement: the side chain of a residue named by its code, built from its backbone atoms.
#pragma once

#include <string>
#include <vector>

#include "templates.hpp"

namespace vornask {

// Builds the side chain of `resname` from N, CA and C (three floats each) with the builder of
// that residue type. `resname` must equal a one-letter code ("A", "W", ...) or a blank followed by
// the upper-case three-letter name (" ALA", " TRP", ...), whole and case-sensitive; any other
// name gives the glycine result (no side-chain atoms, only the carbonyl oxygen).
Rotm CalculateRotm(std::string resname, std::vector<float> N, std::vector<float> CA, std::vector<float> C);

}  // namespace vornask
