// Rigid moves of structure records: group rotations and translations of poses and Rots, and a
// random rotation of a pose.
#pragma once

#include <vector>

#include "model.hpp"

namespace vornask {

// The group moves of geometry/rotations.hpp applied to the coordinates of structure records.
// Rotations turn by `angle` degrees about the axis from s to e (through s; both of three elements,
// else "Error in GroupRotation()" and false) in the RotationMatrixB sense: p <- s + R (p - s), and
// every moved point keeps exactly three elements. A point with fewer than three elements is left
// untouched. An index or range that reaches outside the list prints "Error in GroupRotation()"
// (a negative first Rot of GroupTranslationx prints the translation message) and returns false
// with nothing moved. Messages go to standard output.

// The xyz of every pose entry.
bool GroupRotationp(const std::vector<float>& s, const std::vector<float>& e, float angle,
                    std::vector<poseCoord>& poses);
// The xyz of entries a ... b - 1; nothing when a >= b.
bool GroupRotationpid(const std::vector<float>& s, const std::vector<float>& e, float angle,
                      std::vector<poseCoord>& poses, int a, int b);
// Every atom of every residue, except the "N" atoms of the first residue and the "C" and "O" atoms
// of the last one.
bool GroupRotationpidx(const std::vector<float>& s, const std::vector<float>& e, float angle,
                       std::vector<std::vector<poseCoord>>& residues);
// In every Rot: each entry of scxyz, then n, ca, c, o.
bool GroupRotationy(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<Rot>& rots);
// The same members of Rots first ... last; nothing when first >= rots.size().
bool GroupRotationx(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<Rot>& rots,
                    int first);
// The backbone between the first residue's carbonyl and the last residue's amide N: Rots
// 1 .. size-2 fully, then c and o of the first Rot, then n of the last. An empty list moves nothing
// and returns true.
bool GroupRotationx(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<Rot>& rots);

// Adds t (three elements, else "Error in GroupTranslation\n" and false) to the first three
// coordinates of each entry of scxyz, then n, ca, c and o of every Rot (of Rots first ... last);
// nothing is resized.
bool GroupTranslationx(const std::vector<float>& t, std::vector<Rot>& rots);
bool GroupTranslationx(const std::vector<float>& t, std::vector<Rot>& rots, int first);

// A copy of poses with every xyz turned by one random rotation drawn from one rand() value a in
// [0, 1]: the right-handed turn by (2a - 1) pi/2 radians about the axis of polar cosine 1 - 2a and
// azimuth 2 pi a (a = 1/2 gives the identity). The input is not changed.
std::vector<poseCoord> rotatePDB(std::vector<poseCoord>& poses);

}  // namespace vornask
