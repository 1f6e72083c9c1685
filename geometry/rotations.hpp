// Rotations and translations of points, point lists, poses and per-residue records.
#pragma once

#include <vector>

#include "../structure/model.hpp"

namespace vornask {

// Rotation matrices are 4x4 in homogeneous form: rows 0-2 hold the 3x3 rotation in columns 0-2 and
// 0 in column 3, row 3 is (0, 0, 0, 1). RotationMatrixA/B take radians; every other function here
// takes degrees. Group moves rotate about the axis from s to e (through s), with the
// RotationMatrixB sense: p <- s + R (p - s), and the moved point keeps exactly three elements.
// Messages go to standard output, each ended by a newline with a flush unless it carries its own.
//
// Choices for input the geometry cannot act on: a point with fewer than three elements is left
// untouched by every group move and translation (there is nothing to rotate); an index list or
// range that reaches outside the list prints "Error in GroupRotation()" (a negative first Rot of
// GroupTranslationx prints the translation message) and returns false with nothing moved.

// Right-handed rotation by theta about u (three elements, normalised here).
bool RotationMatrixA(const std::vector<float>& u, float theta, std::vector<std::vector<float>>& M);
// The transpose of RotationMatrixA: turns points by theta in the opposite sense.
bool RotationMatrixB(const std::vector<float>& u, float theta, std::vector<std::vector<float>>& M);

// out = R (p - s) + s about the axis s -> e; out is resized to three elements.
bool CoordinateRotation(const std::vector<float>& p, const std::vector<float>& s, const std::vector<float>& e,
                        float angle, std::vector<float>& out);
// out = R p about the axis u through the origin; p is unchanged on return.
bool CoordinateRotation(std::vector<float>& p, const std::vector<float>& u, float angle, std::vector<float>& out);

// Moves the single point p in place.
bool GroupRotationt(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<float>& p);
// Every point of P.
bool GroupRotation(const std::vector<float>& s, const std::vector<float>& e, float angle,
                   std::vector<std::vector<float>>& P);
// P[idx[0]], P[idx[1]], ... in list order (a repeated index is moved again).
bool GroupRotation(const std::vector<float>& s, const std::vector<float>& e, float angle,
                   std::vector<std::vector<float>>& P, const std::vector<short>& idx);
// Every point of P.
bool GroupRotation1(const std::vector<float>& s, const std::vector<float>& e, float angle,
                    std::vector<std::vector<float>>& P);
// P[first] ... P[last]; nothing when first >= P.size().
bool GroupRotationid(const std::vector<float>& s, const std::vector<float>& e, float angle,
                     std::vector<std::vector<float>>& P, int first);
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
// coordinates of every moved point; nothing is resized.
bool GroupTranslation(const std::vector<float>& t, std::vector<std::vector<float>>& P);
bool GroupTranslationx(const std::vector<float>& t, std::vector<Rot>& rots);
bool GroupTranslationx(const std::vector<float>& t, std::vector<Rot>& rots, int first);

// A copy of poses with every xyz turned by one random rotation drawn from one rand() value; the
// input is not changed.
std::vector<poseCoord> rotatePDB(std::vector<poseCoord>& poses);

}  // namespace vornask
