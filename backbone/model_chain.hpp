// The backbone chain of a structure: a Model turned into the per-residue records the backbone
// routines work on, and the atom list of a chain for the statistical assigner.
#pragma once

#include <vector>

#include "../geometry/point3.hpp"
#include "../structure/model.hpp"
#include "secondary_structure.hpp"

namespace vornask {

// One point3f per residue of `model`, chain after chain and residue after residue in model order,
// from each residue's `atoms` list (the readers fill it in file order):
// - n, ca and c from the atoms named " N  ", " CA " and " C  " (the four-character name field,
//   blanks included), o from " O  " when the residue has one (else o stays at the origin); when a
//   name occurs more than once (alternate locations), the last such atom wins;
// - a residue that lacks any of N, CA and C (or whose atom has fewer than three coordinates) is
//   left out of the chain;
// - aa = the first letter of the residue's one-letter name, 'X' when the name is empty; aaIndex =
//   its position in "ACDEFGHIKLMNPQRSTVWY", 0 (a residue of the general class) for any other letter;
// - every other field keeps its default (no internal coordinates, no labels, ssPred ' ').
// Nothing marks where one chain ends and the next begins, nor a gap in the residue numbering, nor a
// residue left out: such breaks are consecutive entries whose atoms are far apart, as the backbone
// routines see them (getLinLen grows a window around one). Fill len, ang and tor with str2torp and
// the dependent atoms with tor2stroh before calling the moves.
std::vector<point3f> backboneChain(const Model& model);

// The atom list and residue records of a chain for calcsse2 and getLinLen: `pose` is replaced by
// N, CA and C of every residue in that order (elt "N", "CA", "C", B 0), so residue r's CA is
// pose[3r + 1]; `bone` is replaced by one record per residue pointing at them, sstype 0.
void backbonePose(const std::vector<point3f>& chain, std::vector<poseCoord>& pose, std::vector<boneinfo>& bone);

}  // namespace vornask
