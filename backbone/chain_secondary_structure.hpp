// Secondary structure of one chain of a Model as letters, by either assigner.
#pragma once

#include <string>

#include "../structure/model.hpp"

namespace vornask {

enum class SecondaryStructureMethod { hbond, ca };

// One letter per residue of `chain` (H helix, E strand, C anything else), computed on the
// chain's backbone chain (backboneChain): hbond runs the statistical assigner on N, CA and C
// (calcsse2 over backbonePose), ca the alpha-carbon window rule (make_sec). Residues that do not
// enter the backbone chain (without N, CA or C) are C.
std::string chainSecondaryStructure(const Chain& chain, SecondaryStructureMethod method);

}  // namespace vornask
