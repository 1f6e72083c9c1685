// Three-float points, dihedrals and torsion placement.
#include "point3.hpp"

#include <cmath>
#include <cstdio>

#include "constants.hpp"
#include "../core/messages.hpp"

namespace vornask {

namespace {

// Degrees per radian with the single-precision pi: 57.29577791868205 in double,
// 57.2957763671875 in float.
constexpr double kDegPerRad = 180.0 / kPiAsDouble;
constexpr float kDegPerRadF = 180.0f / kPi;

struct vec3 {
  double x, y, z;
};

vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Signed angle between the normals of the planes P1-P2-P3 and P2-P3-P4, in radians; false when a
// normal vanishes. The normals are (P1 - P2) x (P3 - P2) and (P3 - P2) x (P4 - P3), so a trans
// arrangement has parallel normals and the signed angle 0.
bool signedNormalAngle(vec3 p1, vec3 p2, vec3 p3, vec3 p4, double& signedAngle) {
  const vec3 a{p1.x - p2.x, p1.y - p2.y, p1.z - p2.z};
  const vec3 b{p3.x - p2.x, p3.y - p2.y, p3.z - p2.z};
  const vec3 c{p4.x - p3.x, p4.y - p3.y, p4.z - p3.z};
  const vec3 na = cross(a, b), nb = cross(b, c);
  const double la = std::sqrt(dot(na, na)), lb = std::sqrt(dot(nb, nb));
  if (la < 1e-9 || lb < 1e-9) return false;
  double cosine = dot(na, nb) / la / lb;
  if (cosine > 1.0) cosine = 1.0;
  if (cosine < -1.0) cosine = -1.0;
  const double angle = std::acos(cosine);
  signedAngle = dot(cross(na, nb), b) > 0.0 ? -angle : angle;
  return true;
}

}  // namespace

namespace {

point3d rotate(const double* m, point3d p) {
  const double x = p.x, y = p.y, z = p.z;
  return point3d{static_cast<float>(m[0] * x + m[1] * y + m[2] * z),
                 static_cast<float>(m[3] * x + m[4] * y + m[5] * z),
                 static_cast<float>(m[6] * x + m[7] * y + m[8] * z)};
}

void quaternionMatrix(const double* q, double* r) {
  for (int i = 0; i < 9; ++i) r[i] = 0.0;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  r[0] = w * w + x * x - y * y - z * z;
  r[1] = 2.0 * (x * y - w * z);
  r[2] = 2.0 * (x * z + w * y);
  r[3] = 2.0 * (x * y + w * z);
  r[4] = w * w - x * x + y * y - z * z;
  r[5] = 2.0 * (y * z - w * x);
  r[6] = 2.0 * (x * z - w * y);
  r[7] = 2.0 * (y * z + w * x);
  r[8] = w * w - x * x - y * y + z * z;
}

}  // namespace

point3d minu(point3d a, point3d b) { return point3d{a.x - b.x, a.y - b.y, a.z - b.z}; }

float norm(point3d a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

point3d prod(point3d a, point3d b) {
  return point3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

point3d unit(point3d a) {
  const float len = norm(a);
  if (static_cast<double>(len) < 1e-40) return point3d{0.0f, 0.0f, 0.0f};
  return point3d{a.x / len, a.y / len, a.z / len};
}

float dotv(point3d a, point3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float angv(point3d a, point3d b) {
  const float la = norm(a), lb = norm(b);
  if (la < 1e-7f || lb < 1e-7f) return 0.0f;
  float c = dotv(a, b) / la / lb;
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return std::acos(c);
}

point3d scalx(point3d a, double s) {
  return point3d{static_cast<float>(static_cast<double>(a.x) * s), static_cast<float>(static_cast<double>(a.y) * s),
                 static_cast<float>(static_cast<double>(a.z) * s)};
}

point3d mmat(double* m, point3d p) { return rotate(m, p); }

point3d mmat(double (*m)[3], point3d p) { return rotate(&m[0][0], p); }

void q2rot(double* q, double* r) { quaternionMatrix(q, r); }

double phi(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3,
           double x4, double y4, double z4) {
  double sg = 0.0;
  if (!signedNormalAngle({x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}, {x4, y4, z4}, sg)) return 180.0;
  double deg = (sg > 0.0 ? kPiAsDouble - sg : -(sg + kPiAsDouble)) * kDegPerRad;
  if (deg < 0.0) deg += 360.0;
  return deg;
}

float phi(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3, float x4,
          float y4, float z4) {
  double sgd = 0.0;
  if (!signedNormalAngle({x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}, {x4, y4, z4}, sgd)) return 180.0f;
  const float sg = static_cast<float>(sgd);
  float deg = (sg > 0.0f ? kPi - sg : -(sg + kPi)) * kDegPerRadF;
  if (deg < 0.0f) deg += 360.0f;
  return deg;
}

namespace {

// True when A, B, C (as u = A - B, w = C - B) define a bond angle that is neither 0 nor pi.
bool placeable(point3d u, point3d w) {
  const float lu = norm(u), lw = norm(w);
  if (!(static_cast<double>(lu) >= 1e-12 && static_cast<double>(lw) >= 1e-12)) return false;
  if (!(lu >= 1e-7f && lw >= 1e-7f)) return false;
  const float c = dotv(u, w) / lu / lw;
  if (!(c >= -1.0f && c <= 1.0f)) return false;
  const float a = std::acos(c);
  return a >= 1e-10f && kPi - a >= 1e-10f;
}

}  // namespace

int tor2pos22(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3, float tor,
              float len, float ang, float* x, float* y, float* z) {
  const point3d A{x1, y1, z1}, C{x3, y3, z3};
  point3d B{x2, y2, z2};
  point3d u = minu(A, B), w = minu(C, B);
  if (!placeable(u, w)) {
    // Move B once by 0.01 A along an axis chosen from the components of C - B, then go on.
    const float ax = std::fabs(w.x), ay = std::fabs(w.y), az = std::fabs(w.z);
    if (ay > ax) {
      if (az > ay) B.x += 0.01f;
      else B.z += 0.01f;
    } else {
      if (az > ax) B.x += 0.01f;
      else B.y += 0.01f;
    }
    u = minu(A, B);
    w = minu(C, B);
    detail::emitFormatted(MessageLevel::warning, "make adjustment tor2pos22\n");
  }
  const point3d n = unit(w), uh = unit(u);
  const point3d k = unit(prod(n, uh));
  if (norm(k) < 1e-7f || norm(n) < 1e-7f) {
    detail::emitFormatted(MessageLevel::error, "wrong in tor2pos22 [%f %f %f] [%f %f %f] [%f %f %f]\n", A.x, A.y, A.z, B.x, B.y, B.z, C.x, C.y,
                C.z);
    *x = C.x;
    *y = C.y;
    *z = C.z;
    return 0;
  }
  // R1 turns the bond direction B->C by pi - ang towards A; R2 turns about B->C by tor.
  double q[4], r1[9], r2[9];
  const double half1 = static_cast<double>(kPi - ang) / 2.0;
  const double s1 = std::sin(half1);
  q[0] = std::cos(half1);
  q[1] = k.x * s1;
  q[2] = k.y * s1;
  q[3] = k.z * s1;
  quaternionMatrix(q, r1);
  const double half2 = static_cast<double>(tor) / 2.0;
  const double s2 = std::sin(half2);
  q[0] = std::cos(half2);
  q[1] = n.x * s2;
  q[2] = n.y * s2;
  q[3] = n.z * s2;
  quaternionMatrix(q, r2);
  const point3d v{len * n.x, len * n.y, len * n.z};
  const point3d vr = rotate(r1, v);
  const point3d d = rotate(r2, vr);
  *x = C.x + d.x;
  *y = C.y + d.y;
  *z = C.z + d.z;
  return 1;
}

}  // namespace vornask
