// Rotation matrices, and rotations and translations of points and point lists.
#pragma once

#include <vector>

namespace vornask {

// Rotation matrices are 4x4 in homogeneous form: rows 0-2 hold the 3x3 rotation in columns 0-2 and
// 0 in column 3, row 3 is (0, 0, 0, 1). RotationMatrixA/B take radians; every other function here
// takes degrees. Group moves rotate about the axis from s to e (through s), with the
// RotationMatrixB sense: p <- s + R (p - s), and the moved point keeps exactly three elements.
// Messages go to standard output, each ended by a newline with a flush unless it carries its own.
//
// Choices for input the geometry cannot act on: a point with fewer than three elements is left
// untouched by every group move and translation (there is nothing to rotate); an index list or
// range that reaches outside the list prints "Error in GroupRotation()" and returns false with
// nothing moved.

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
// Adds t (three elements, else "Error in GroupTranslation\n" and false) to the first three
// coordinates of every point of P; nothing is resized.
bool GroupTranslation(const std::vector<float>& t, std::vector<std::vector<float>>& P);

// The same moves of the structure records (poses and Rots) are in structure/record_motion.hpp.

namespace detail {

// One group rotation, built once and applied point by point without allocating.
struct AxisRotation {
  float m[3][4];  // rows 0-2 of the homogeneous RotationMatrixB matrix
  float s[3];     // the axis start point

  // Builds the rotation by `angle` degrees about the axis s -> e; false, after "Error in
  // GroupRotation()" or the RotationMatrixB messages, when s or e is not of size 3 or the axis
  // is degenerate.
  bool set(const std::vector<float>& s, const std::vector<float>& e, float angle);
  // p <- s + R (p - s), leaving exactly three elements; a point with fewer than three is left alone.
  void move(std::vector<float>& p) const;
};

// Prints "Error in GroupRotation()" and returns false: an index or range outside the list.
bool groupRangeError();
// Prints "Error in GroupTranslation\n" and returns false.
bool groupTranslationError();
// p[0..2] += t[0..2]; a point with fewer than three elements is left alone.
void translatePoint(const std::vector<float>& t, std::vector<float>& p);

// The 3x3 block of RotationMatrixB for an axis u used as given (unit length assumed, neither checked
// nor normalised): with c = cos theta, s = sin theta, t = 1 - c, row 0 is
// (t x x + c, t x y + s z, t x z - s y), row 1 (t x y - s z, t y y + c, t y z + s x), row 2
// (t x z + s y, t y z - s x, t z z + c). Its transpose is the right-handed rotation by theta.
void rotationBlockB(const float u[3], float theta, float r[3][3]);
// The right-handed rotation by theta (radians) about the unit axis u (used as given), summed entry
// by entry as cos(theta) I + (1 - cos(theta)) u u^T + sin(theta) [u]x in that order, each product
// u u^T formed as ((1 - cos(theta)) u_i) u_j. Below the diagonal this rounds differently from the
// transposed rotationBlockB, which forms ((1 - cos(theta)) u_j) u_i.
void rodriguesBlock(const float u[3], float theta, float r[3][3]);

}  // namespace detail

}  // namespace vornask
