// Chain gap closing: a clash-free random Cα walk between two fixed chain ends.
#pragma once

#include <vector>

#include "../structure/model.hpp"

namespace vornask {

// Rebuilds every interior Cα (entries whose elt is "CA", in list order) by a random walk of 3.8 Å
// steps from the first towards the last, which both stay in place; other atoms are untouched. A
// position that finds no acceptable step in 4000 attempts ends the walk, keeping what was placed.
// Lists with fewer than three Cα entries are returned unchanged; entries with fewer than three
// coordinates are not counted as Cα.
void connectgap(std::vector<poseCoord>& pose);

// 3 when some point other than k lies within d Å of point k (distance <= d), else 1; also 1 for an
// empty list or an index outside it. Points with fewer than three values are ignored.
int mcheck(int k, const std::vector<std::vector<float>>& pts, int d);

}  // namespace vornask
