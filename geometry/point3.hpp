// Three-float points, the per-residue backbone record, dihedrals and torsion placement.
#pragma once

#include <cmath>

namespace vornask {

// Everything here is a free function without state; points go by value and nothing allocates.
// Units: tor2pos22 and angv work in radians, the dihedrals phi return degrees in [0, 360).

// A point of three floats (the name says d, the components are float).
struct point3d {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// One residue of a backbone chain (a chain is a std::vector<point3f> in chain order). The internal
// coordinates of residue i describe the peptide unit joining residue i-1 to residue i. A fresh
// record has zero coordinates, no hydrogen-bond partners (-1), coil 'C', no prior ' ', no residue
// letter ' ' and type index 0.
struct point3f {
  point3d ca;
  float len[3] = {0.0f, 0.0f, 0.0f};  // C(i-1)-N(i), N(i)-CA(i), CA(i)-C(i), angstrom
  float ang[3] = {0.0f, 0.0f, 0.0f};  // CA(i-1)-C(i-1)-N(i), C(i-1)-N(i)-CA(i), N(i)-CA(i)-C(i), degrees
  float tor[3] = {0.0f, 0.0f, 0.0f};  // psi(i-1), omega(i), phi(i), degrees in [0, 360)
  float hbe[2] = {0.0f, 0.0f};        // two best hydrogen-bond scores, 0 when none
  int hbPartner[2] = {-1, -1};        // partner residue index of each score
  int hbType[2] = {-1, -1};           // hydrogen-bond class of each partner
  point3d n;
  point3d c;
  point3d o;
  point3d cb;  // equal to ca for glycine
  point3d h;
  point3d ha;
  char ssPred = ' ';            // given secondary-structure letter
  char ss = 'C';                // assigned: 'H', 'E' or 'C'
  char aa = ' ';                // one-letter residue code
  unsigned char aaIndex = 0;    // 0..19 in the order "ACDEFGHIKLMNPQRSTVWY"
};

// The value operations. Those that compute in floating point are defined in point3.cpp, so they
// give the library's bits whatever flags the calling code is compiled with; setv and maxnormal,
// which only copy and compare, are inline below.
inline point3d setv(float x, float y, float z);
point3d minu(point3d a, point3d b);              // a - b
float norm(point3d a);                           // length
point3d prod(point3d a, point3d b);              // cross product a x b
point3d unit(point3d a);                         // a / |a|; zero when |a| < 1e-40
float dotv(point3d a, point3d b);                // a . b
// Angle between a and b in radians, [0, pi]; 0 when either length is below 1e-7.
float angv(point3d a, point3d b);
point3d scalx(point3d a, double s);              // a * s in double, rounded to float
// Index (0 = x, 1 = y, 2 = z) of the component of largest magnitude; ties go to the lower index.
inline int maxnormal(point3d a);
// m p with a row-major 3x3 double matrix, computed in double, rounded to float.
point3d mmat(double (*m)[3], point3d p);
point3d mmat(double* m, point3d p);
// Rotation matrix (row-major, nine doubles) of the quaternion q = (w, x, y, z), not normalised.
void q2rot(double* q, double* r);

// Dihedral P1-P2-P3-P4 in degrees, [0, 360), IUPAC sense (trans 180, gauche- 300); 180 when a
// normal vanishes.
double phi(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3,
           double x4, double y4, double z4);
float phi(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3, float x4,
          float y4, float z4);

// Places D from A, B, C with |CD| = len, angle B-C-D = ang (radians) and dihedral A-B-C-D = tor
// (radians). Coincident or collinear A, B, C are repaired once by moving B 0.01 A along one axis
// ("make adjustment tor2pos22"); a geometry still degenerate then prints "wrong in tor2pos22 ..."
// and sets D = C. Returns 1 on success, 0 on failure.
int tor2pos22(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3, float tor,
              float len, float ang, float* x, float* y, float* z);

inline point3d setv(float x, float y, float z) { return point3d{x, y, z}; }

inline int maxnormal(point3d a) {
  int best = 0;
  float mag = std::fabs(a.x);
  if (std::fabs(a.y) > mag) {
    best = 1;
    mag = std::fabs(a.y);
  }
  if (std::fabs(a.z) > mag) best = 2;
  return best;
}

}  // namespace vornask
