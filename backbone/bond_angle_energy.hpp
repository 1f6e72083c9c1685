// Bond-geometry energies: deviations of backbone bond angles from their ranges, random bond vectors.
#pragma once

#include <vector>

#include "../geometry/point3.hpp"

namespace vornask {

// Per-residue record of fenergybondangle (only the fields it reads).
struct residueatoms {
  float bondAngle[3] = {0.0f, 0.0f, 0.0f};  // CA(i-1)-C(i-1)-N(i), C(i-1)-N(i)-CA(i), N(i)-CA(i)-C(i), degrees
  float bbN[3] = {0.0f, 0.0f, 0.0f};
  float bbC[3] = {0.0f, 0.0f, 0.0f};
  float bbO[3] = {0.0f, 0.0f, 0.0f};
  unsigned char typeIndex = 0;  // 0..19 in the order "ACDEFGHIKLMNPQRSTVWY"
};

// Sums in `sum` the deviations (degrees) of the CA-C-N and C-N-CA angles of residues 1..n-1, the
// N-CA-C angles of residues 0..n-1 and the O=C-N angles between residues i-1 and i outside their
// glycine, proline or general ranges (the class from aaIndex: 5 glycine, 12 proline); returns the
// number of O=C-N angles out of range. The three angles are the stored ang of each residue (measure
// them with str2torp), the O=C-N angle is measured from o, c and n (tor2stroh places O). n is
// capped at chain.size(); n <= 0 gives sum 0 and 0.
int Eenergybondangle(std::vector<point3f>& chain, int n, float& sum);

// The number of out-of-range angles of the same four kinds over residue records. The double is not
// read. The re-check mode (recheck true) has no marks or flags from an earlier call to work from, so
// it evaluates every angle and returns the same count as recheck false.
int fenergybondangle(std::vector<residueatoms>& res, int n, double, bool recheck);

// A random vector of length len (angstrom), uniform over directions, from two randf0and1 draws, as a
// new array of three floats that the caller releases with delete[].
float* get_bond(float len);

}  // namespace vornask
