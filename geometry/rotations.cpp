// Rotation matrices, and rotations and translations of points and point lists.
#include "rotations.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "vector_algebra.hpp"
#include "../core/messages.hpp"

namespace vornask {

namespace {

using Matrix = std::vector<std::vector<float>>;

// Writes the 3x3 block R into a fresh 4x4 homogeneous matrix.
void homogeneous(const float R[3][3], Matrix& M) {
  // assign discards whatever M held, so a reused matrix may be passed. Every entry outside the 3x3
  // block stays 0, except M[3][3].
  M.assign(4, std::vector<float>(4, 0.0f));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[i][j] = R[i][j];
  M[3][3] = 1.0f;
}

// Checks the axis and normalises it, with the messages of the named builder.
bool unitAxis(const std::vector<float>& u, const char* error1, const char* error2, std::vector<float>& uhat) {
  // error1 reports a wrong size and error2 reports norm returning false. In both cases uhat must
  // not be used.
  if (u.size() != 3) {
    detail::Message(MessageLevel::error) << error1 << '\n';
    return false;
  }
  // uhat is sized to three before norm fills it.
  uhat.assign(3, 0.0f);
  if (!norm(u, uhat)) {
    detail::Message(MessageLevel::error) << error2 << '\n';
    return false;
  }
  return true;
}

}  // namespace

namespace detail {

bool AxisRotation::set(const std::vector<float>& start, const std::vector<float>& end, float angle) {
  if (start.size() != 3 || end.size() != 3) {
    detail::Message(MessageLevel::error) << "Error in GroupRotation()" << '\n';
    return false;
  }
  // The axis direction is end - start. The rotation turns about the line through start, not about
  // the origin.
  const std::vector<float> u{end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  Matrix M;
  // Degrees are converted here. On failure, m and s are left as they were and the caller must not
  // call move.
  if (!RotationMatrixB(u, deg2rad(angle), M)) return false;
  for (int i = 0; i < 3; ++i) {
    // Only rows 0-2 are kept, because row 3 adds nothing to the three coordinates of a moved
    // point.
    for (int j = 0; j < 4; ++j) m[i][j] = M[i][j];
    s[i] = start[i];
  }
  return true;
}

void AxisRotation::move(std::vector<float>& p) const {
  if (p.size() < 3) return;
  // The rotated offset R (p - s) as the homogeneous product with (p - s, 1), row by row from 0.
  const float d0 = p[0] - s[0], d1 = p[1] - s[1], d2 = p[2] - s[2];
  float r[3];
  for (int i = 0; i < 3; ++i) {
    // The sum runs in column order 0..3. Column 3 is 0 from homogeneous, so the last term adds 0.
    float acc = 0.0f;
    acc += m[i][0] * d0;
    acc += m[i][1] * d1;
    acc += m[i][2] * d2;
    acc += m[i][3] * 1.0f;
    r[i] = acc;
  }
  // This drops any elements beyond the third.
  p.resize(3);
  p[0] = s[0] + r[0];
  p[1] = s[1] + r[1];
  p[2] = s[2] + r[2];
}

bool groupRangeError() {
  detail::Message(MessageLevel::error) << "Error in GroupRotation()" << '\n';
  return false;
}

bool groupTranslationError() {
  detail::Message(MessageLevel::error) << "Error in GroupTranslation\n";
  return false;
}

void translatePoint(const std::vector<float>& t, std::vector<float>& p) {
  // t is read at indices 0..2. GroupTranslation checks its size before calling this.
  if (p.size() < 3) return;
  p[0] += t[0];
  p[1] += t[1];
  p[2] += t[2];
}

void rotationBlockB(const float u[3], float theta, float r[3][3]) {
  // Take u = (0, 0, 1) and theta = pi / 2. Then c = 0 and s = 1, so row 0 is (0, 1, 0) and row 1
  // is (-1, 0, 0). The matrix sends (1, 0, 0) to (0, -1, 0), a clockwise turn about z.
  const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
  const float x = u[0], y = u[1], z = u[2];
  r[0][0] = t * x * x + c;
  r[0][1] = t * x * y + s * z;
  r[0][2] = t * x * z - s * y;
  r[1][0] = t * x * y - s * z;
  r[1][1] = t * y * y + c;
  r[1][2] = t * y * z + s * x;
  r[2][0] = t * x * z + s * y;
  r[2][1] = t * y * z - s * x;
  r[2][2] = t * z * z + c;
}

void rodriguesBlock(const float u[3], float theta, float r[3][3]) {
  const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
  // This is the skew matrix [u]x, for which [u]x v = u x v.
  const float cross[3][3] = {{0.0f, -u[2], u[1]}, {u[2], 0.0f, -u[0]}, {-u[1], u[0], 0.0f}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0.0f) + t * u[i] * u[j] + s * cross[i][j];
}

}  // namespace detail

using detail::AxisRotation;

bool RotationMatrixA(const std::vector<float>& u, float theta, std::vector<std::vector<float>>& M) {
  std::vector<float> k;
  if (!unitAxis(u, "Error 1 in RotationMatrixA()", "Error 2 in RotationMatrixA()", k)) return false;
  const float c = std::cos(theta), s = std::sin(theta);
  // u u^T + cos(theta) (I - u u^T) + sin(theta) [u]x, assembled with the matrix functions.
  Matrix uu, identity, negUU, iMinusUU, cosPart, cross, sinPart, sum, R;
  TransVectorTimesVector(k, k, uu);
  SetMatrix(identity, 3, 3);
  for (int i = 0; i < 3; ++i) identity[i][i] = 1.0f;
  SetMatrix(negUU, 3, 3);
  RealTimesMatrix(-1.0f, uu, negUU);
  SetMatrix(iMinusUU, 3, 3);
  MatrixAddMatrix(identity, negUU, iMinusUU);
  SetMatrix(cosPart, 3, 3);
  RealTimesMatrix(c, iMinusUU, cosPart);
  cross = {{0.0f, -k[2], k[1]}, {k[2], 0.0f, -k[0]}, {-k[1], k[0], 0.0f}};
  SetMatrix(sinPart, 3, 3);
  RealTimesMatrix(s, cross, sinPart);
  SetMatrix(sum, 3, 3);
  // The sum is formed as (uu + cos part) + sin part. That order fixes the float rounding of R.
  MatrixAddMatrix(uu, cosPart, sum);
  SetMatrix(R, 3, 3);
  MatrixAddMatrix(sum, sinPart, R);
  float r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = R[i][j];
  // Copying into a plain array lets the same homogeneous helper serve both builders.
  homogeneous(r, M);
  return true;
}

bool RotationMatrixB(const std::vector<float>& u, float theta, std::vector<std::vector<float>>& M) {
  std::vector<float> k;
  if (!unitAxis(u, "Error 1 in RotationMatrixB()", "Error 2 in RotationMatrixB()", k)) return false;
  const float axis[3] = {k[0], k[1], k[2]};
  float r[3][3];
  detail::rotationBlockB(axis, theta, r);
  homogeneous(r, M);
  return true;
}

bool CoordinateRotation(const std::vector<float>& p, const std::vector<float>& s, const std::vector<float>& e,
                        float angle, std::vector<float>& out) {
  // Each of the three inputs must have exactly three elements. Nothing is computed otherwise.
  if (p.size() != 3 || s.size() != 3 || e.size() != 3) {
    detail::Message(MessageLevel::error) << "Error in CoordinateRotation()" << '\n';
    return false;
  }
  const std::vector<float> u{e[0] - s[0], e[1] - s[1], e[2] - s[2]};
  Matrix M;
  if (!RotationMatrixB(u, deg2rad(angle), M)) return false;
  // The trailing 1 makes the 4x4 product defined, and column 3 adds 0 to the result.
  const std::vector<float> d{p[0] - s[0], p[1] - s[1], p[2] - s[2], 1.0f};
  std::vector<float> r;
  MatrixTimesTransVector(M, d, r);
  out.resize(3);
  // Adding s back moves the rotated offset onto the axis through s.
  for (int i = 0; i < 3; ++i) out[i] = r[i] + s[i];
  return true;
}

bool CoordinateRotation(std::vector<float>& p, const std::vector<float>& u, float angle, std::vector<float>& out) {
  if (p.size() != 3) {
    detail::Message(MessageLevel::error) << "Error in CoordinateRotation()" << '\n';
    return false;
  }
  Matrix M;
  if (!RotationMatrixB(u, deg2rad(angle), M)) return false;
  // The homogeneous (p, 1) is built aside, so p keeps its three elements throughout.
  const std::vector<float> h{p[0], p[1], p[2], 1.0f};
  std::vector<float> r;
  MatrixTimesTransVector(M, h, r);
  // Only the first three of the four products are kept.
  out.assign(r.begin(), r.begin() + 3);
  return true;
}

bool GroupRotationt(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<float>& p) {
  AxisRotation rot;
  // When set fails, p is returned untouched.
  if (!rot.set(s, e, angle)) return false;
  rot.move(p);
  return true;
}

bool GroupRotation(const std::vector<float>& s, const std::vector<float>& e, float angle,
                   std::vector<std::vector<float>>& P) {
  AxisRotation rot;
  if (!rot.set(s, e, angle)) return false;
  for (std::vector<float>& p : P) rot.move(p);
  return true;
}

bool GroupRotation(const std::vector<float>& s, const std::vector<float>& e, float angle,
                   std::vector<std::vector<float>>& P, const std::vector<short>& idx) {
  AxisRotation rot;
  if (!rot.set(s, e, angle)) return false;
  // Every index is checked before any point moves. With P.size() = 3 and idx {0, 5}, the call
  // fails and even P[0] stays where it was.
  for (short i : idx)
    if (i < 0 || static_cast<size_t>(i) >= P.size()) return detail::groupRangeError();
  for (short i : idx) rot.move(P[static_cast<size_t>(i)]);
  return true;
}

bool GroupRotation1(const std::vector<float>& s, const std::vector<float>& e, float angle,
                    std::vector<std::vector<float>>& P) {
  return GroupRotation(s, e, angle, P);
}

bool GroupRotationid(const std::vector<float>& s, const std::vector<float>& e, float angle,
                     std::vector<std::vector<float>>& P, int first) {
  AxisRotation rot;
  if (!rot.set(s, e, angle)) return false;
  // The axis is checked first, so a degenerate axis reports the RotationMatrixB messages. When
  // first >= P.size(), the loop does nothing and the call returns true.
  if (first < 0) return detail::groupRangeError();
  for (size_t i = static_cast<size_t>(first); i < P.size(); ++i) rot.move(P[i]);
  return true;
}

bool GroupTranslation(const std::vector<float>& t, std::vector<std::vector<float>>& P) {
  // The size of t is checked before any point is moved.
  if (t.size() != 3) return detail::groupTranslationError();
  for (std::vector<float>& p : P) detail::translatePoint(t, p);
  return true;
}

}  // namespace vornask
