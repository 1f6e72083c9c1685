// Rotations and translations of points, point lists, poses and per-residue records.
#include "rotations.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "vector_algebra.hpp"

namespace vornask {

namespace {

using Matrix = std::vector<std::vector<float>>;

// Writes the 3x3 block R into a fresh 4x4 homogeneous matrix.
void homogeneous(const float R[3][3], Matrix& M) {
  M.assign(4, std::vector<float>(4, 0.0f));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[i][j] = R[i][j];
  M[3][3] = 1.0f;
}

// Checks the axis and normalises it, with the messages of the named builder.
bool unitAxis(const std::vector<float>& u, const char* error1, const char* error2, std::vector<float>& uhat) {
  if (u.size() != 3) {
    std::cout << error1 << std::endl;
    return false;
  }
  uhat.assign(3, 0.0f);
  if (!norm(u, uhat)) {
    std::cout << error2 << std::endl;
    return false;
  }
  return true;
}

// One rigid rotation about an axis through s, applied point by point without allocating.
struct AxisRotation {
  float m[3][4];
  float s[3];

  // The rotated offset R (p - s) as the homogeneous product with (p - s, 1), row by row from 0.
  void offset(const std::vector<float>& p, float r[3]) const {
    const float d0 = p[0] - s[0], d1 = p[1] - s[1], d2 = p[2] - s[2];
    for (int i = 0; i < 3; ++i) {
      float acc = 0.0f;
      acc += m[i][0] * d0;
      acc += m[i][1] * d1;
      acc += m[i][2] * d2;
      acc += m[i][3] * 1.0f;
      r[i] = acc;
    }
  }

  // p <- s + R (p - s), leaving exactly three elements; shorter points are left alone.
  void move(std::vector<float>& p) const {
    if (p.size() < 3) return;
    float r[3];
    offset(p, r);
    p.resize(3);
    p[0] = s[0] + r[0];
    p[1] = s[1] + r[1];
    p[2] = s[2] + r[2];
  }

  void move(Rot& rot) const {
    for (std::vector<float>& q : rot.scxyz) move(q);
    move(rot.n);
    move(rot.ca);
    move(rot.c);
    move(rot.o);
  }
};

// Builds the group rotation about s -> e by angle degrees; false (with the messages) on a bad axis.
bool groupRotation(const std::vector<float>& s, const std::vector<float>& e, float angle, AxisRotation& rot) {
  if (s.size() != 3 || e.size() != 3) {
    std::cout << "Error in GroupRotation()" << std::endl;
    return false;
  }
  const std::vector<float> u{e[0] - s[0], e[1] - s[1], e[2] - s[2]};
  Matrix M;
  if (!RotationMatrixB(u, deg2rad(angle), M)) return false;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) rot.m[i][j] = M[i][j];
    rot.s[i] = s[i];
  }
  return true;
}

bool rangeError() {
  std::cout << "Error in GroupRotation()" << std::endl;
  return false;
}

bool translationError() {
  std::cout << "Error in GroupTranslation\n" << std::flush;
  return false;
}

void translate(const std::vector<float>& t, std::vector<float>& p) {
  if (p.size() < 3) return;
  p[0] += t[0];
  p[1] += t[1];
  p[2] += t[2];
}

void translate(const std::vector<float>& t, Rot& rot) {
  for (std::vector<float>& q : rot.scxyz) translate(t, q);
  translate(t, rot.n);
  translate(t, rot.ca);
  translate(t, rot.c);
  translate(t, rot.o);
}

}  // namespace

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
  MatrixAddMatrix(uu, cosPart, sum);
  SetMatrix(R, 3, 3);
  MatrixAddMatrix(sum, sinPart, R);
  float r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = R[i][j];
  homogeneous(r, M);
  return true;
}

bool RotationMatrixB(const std::vector<float>& u, float theta, std::vector<std::vector<float>>& M) {
  std::vector<float> k;
  if (!unitAxis(u, "Error 1 in RotationMatrixB()", "Error 2 in RotationMatrixB()", k)) return false;
  const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
  const float x = k[0], y = k[1], z = k[2];
  const float r[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                         {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                         {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
  homogeneous(r, M);
  return true;
}

bool CoordinateRotation(const std::vector<float>& p, const std::vector<float>& s, const std::vector<float>& e,
                        float angle, std::vector<float>& out) {
  if (p.size() != 3 || s.size() != 3 || e.size() != 3) {
    std::cout << "Error in CoordinateRotation()" << std::endl;
    return false;
  }
  const std::vector<float> u{e[0] - s[0], e[1] - s[1], e[2] - s[2]};
  Matrix M;
  if (!RotationMatrixB(u, deg2rad(angle), M)) return false;
  const std::vector<float> d{p[0] - s[0], p[1] - s[1], p[2] - s[2], 1.0f};
  std::vector<float> r;
  MatrixTimesTransVector(M, d, r);
  out.resize(3);
  for (int i = 0; i < 3; ++i) out[i] = r[i] + s[i];
  return true;
}

bool CoordinateRotation(std::vector<float>& p, const std::vector<float>& u, float angle, std::vector<float>& out) {
  if (p.size() != 3) {
    std::cout << "Error in CoordinateRotation()" << std::endl;
    return false;
  }
  Matrix M;
  if (!RotationMatrixB(u, deg2rad(angle), M)) return false;
  // The homogeneous (p, 1) is built aside, so p keeps its three elements throughout.
  const std::vector<float> h{p[0], p[1], p[2], 1.0f};
  std::vector<float> r;
  MatrixTimesTransVector(M, h, r);
  out.assign(r.begin(), r.begin() + 3);
  return true;
}

bool GroupRotationt(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<float>& p) {
  AxisRotation rot;
  if (!groupRotation(s, e, angle, rot)) return false;
  rot.move(p);
  return true;
}

bool GroupRotation(const std::vector<float>& s, const std::vector<float>& e, float angle,
                   std::vector<std::vector<float>>& P) {
  AxisRotation rot;
  if (!groupRotation(s, e, angle, rot)) return false;
  for (std::vector<float>& p : P) rot.move(p);
  return true;
}

bool GroupRotation(const std::vector<float>& s, const std::vector<float>& e, float angle,
                   std::vector<std::vector<float>>& P, const std::vector<short>& idx) {
  AxisRotation rot;
  if (!groupRotation(s, e, angle, rot)) return false;
  for (short i : idx)
    if (i < 0 || static_cast<size_t>(i) >= P.size()) return rangeError();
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
  if (!groupRotation(s, e, angle, rot)) return false;
  if (first < 0) return rangeError();
  for (size_t i = static_cast<size_t>(first); i < P.size(); ++i) rot.move(P[i]);
  return true;
}

bool GroupRotationp(const std::vector<float>& s, const std::vector<float>& e, float angle,
                    std::vector<poseCoord>& poses) {
  AxisRotation rot;
  if (!groupRotation(s, e, angle, rot)) return false;
  for (poseCoord& pc : poses) rot.move(pc.xyz);
  return true;
}

bool GroupRotationpid(const std::vector<float>& s, const std::vector<float>& e, float angle,
                      std::vector<poseCoord>& poses, int a, int b) {
  AxisRotation rot;
  if (!groupRotation(s, e, angle, rot)) return false;
  if (a >= b) return true;
  if (a < 0 || static_cast<size_t>(b) > poses.size()) return rangeError();
  for (int i = a; i < b; ++i) rot.move(poses[static_cast<size_t>(i)].xyz);
  return true;
}

bool GroupRotationpidx(const std::vector<float>& s, const std::vector<float>& e, float angle,
                       std::vector<std::vector<poseCoord>>& residues) {
  AxisRotation rot;
  if (!groupRotation(s, e, angle, rot)) return false;
  const size_t last = residues.empty() ? 0 : residues.size() - 1;
  for (size_t r = 0; r < residues.size(); ++r) {
    for (poseCoord& pc : residues[r]) {
      if (r == 0 && pc.elt == "N") continue;
      if (r == last && (pc.elt == "C" || pc.elt == "O")) continue;
      rot.move(pc.xyz);
    }
  }
  return true;
}

bool GroupRotationy(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<Rot>& rots) {
  AxisRotation rot;
  if (!groupRotation(s, e, angle, rot)) return false;
  for (Rot& r : rots) rot.move(r);
  return true;
}

bool GroupRotationx(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<Rot>& rots,
                    int first) {
  AxisRotation rot;
  if (!groupRotation(s, e, angle, rot)) return false;
  if (first < 0) return rangeError();
  for (size_t i = static_cast<size_t>(first); i < rots.size(); ++i) rot.move(rots[i]);
  return true;
}

bool GroupRotationx(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<Rot>& rots) {
  AxisRotation rot;
  if (!groupRotation(s, e, angle, rot)) return false;
  if (rots.empty()) return true;
  for (size_t i = 1; i + 1 < rots.size(); ++i) rot.move(rots[i]);
  rot.move(rots.front().c);
  rot.move(rots.front().o);
  rot.move(rots.back().n);
  return true;
}

bool GroupTranslation(const std::vector<float>& t, std::vector<std::vector<float>>& P) {
  if (t.size() != 3) return translationError();
  for (std::vector<float>& p : P) translate(t, p);
  return true;
}

bool GroupTranslationx(const std::vector<float>& t, std::vector<Rot>& rots) {
  if (t.size() != 3) return translationError();
  for (Rot& r : rots) translate(t, r);
  return true;
}

bool GroupTranslationx(const std::vector<float>& t, std::vector<Rot>& rots, int first) {
  if (t.size() != 3 || first < 0) return translationError();
  for (size_t i = static_cast<size_t>(first); i < rots.size(); ++i) translate(t, rots[i]);
  return true;
}

std::vector<poseCoord> rotatePDB(std::vector<poseCoord>& poses) {
  const float a = static_cast<float>(std::rand() / 2147483647.0);
  // Axis and angle both follow from a: a one-parameter family of rotations.
  const float cz = 1.0f - 2.0f * a;
  const float sine = static_cast<float>(std::sqrt(1.0 - cz * cz));
  const float azimuth = 6.2831855f * a;
  const float ux = sine * std::cos(azimuth), uy = sine * std::sin(azimuth), uz = cz;
  const float theta = (2.0f * a - 1.0f) * 1.5707964f;
  const float h = std::cos(theta), s = std::sin(theta), t = 1.0f - h;
  const float m[3][3] = {{t * ux * ux + h, t * ux * uy - s * uz, t * ux * uz + s * uy},
                         {t * ux * uy + s * uz, t * uy * uy + h, t * uy * uz - s * ux},
                         {t * ux * uz - s * uy, t * uy * uz + s * ux, t * uz * uz + h}};
  std::vector<poseCoord> out(poses);
  for (poseCoord& pc : out) {
    std::vector<float>& p = pc.xyz;
    if (p.size() < 3) continue;
    const float x = p[0], y = p[1], z = p[2];
    p[0] = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    p[1] = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    p[2] = m[2][0] * x + m[2][1] * y + m[2][2] * z;
  }
  return out;
}

}  // namespace vornask
