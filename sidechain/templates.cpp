// Side-chain templates: atom placement from internal coordinates and the twenty residue builders.
#include "templates.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "../geometry/constants.hpp"
#include "../geometry/rotations.hpp"
#include "../geometry/vector_algebra.hpp"

namespace vornask {

namespace {

// Degree/radian factors of the placement, with pi to eight digits.
constexpr double kDegToRad = kPiEightDigits / 180.0;
// Converts Points2Dihedral's result to degrees so that it can be compared with the torsion
// argument.
constexpr double kRadToDeg = 180.0 / kPiEightDigits;

}  // namespace

// Returns the point X at distance `length` from refC, with angle refB-refC-X equal to `angle` and
// dihedral refA-refB-refC-X equal to `torsion`, all in degrees. Each reference must hold at least
// three values. Three collinear references leave n and w zero, so wLen is zero and the division
// gives non-finite coordinates.
std::vector<float> calculateCoordinates(const std::vector<float>& refA, const std::vector<float>& refB,
                                        const std::vector<float>& refC, float length, float angle,
                                        float torsion) {
  // Reference plane through refA, refB, refC, with refC at the origin.
  const float ax = refA[0] - refC[0], ay = refA[1] - refC[1], az = refA[2] - refC[2];
  const float bx = refB[0] - refC[0], by = refB[1] - refC[1], bz = refB[2] - refC[2];
  // n = a x b is normal to the reference plane; its direction sets which side the rotation later
  // counts as positive.
  const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  // w = b x n lies in the plane, perpendicular to b, on the side of refA.
  const float wx = by * nz - bz * ny, wy = bz * nx - bx * nz, wz = bx * ny - by * nx;
  const float bLen = std::sqrt(bx * bx + by * by + bz * bz);
  const float wLen = std::sqrt(wx * wx + wy * wy + wz * wz);

  // In-plane point X = length (cos(angle) b/|b| + sin(angle) w/|w|): X.n = 0, |X| = length and
  // X.b = |b| length cos(angle). It starts at torsion 0 (cis to refA).
  const double rad = static_cast<double>(angle) * kDegToRad;
  // For example, with length 1.52 and angle 109.5, cos is about -0.334. The step along b is then
  // about -0.507 and the step along w about 1.433, so X sits 1.52 from refC.
  const float along = static_cast<float>(static_cast<double>(length) * std::cos(rad)) / bLen;
  const float across = static_cast<float>(static_cast<double>(length) * std::sin(rad)) / wLen;
  std::vector<float> p{refC[0] + (along * bx + across * wx), refC[1] + (along * by + across * wy),
                       refC[2] + (along * bz + across * wz)};

  // Turn about refC -> refB by the missing torsion; length and angle stay as they are.
  const float tau = Points2Dihedral(refA, refB, refC, p);
  // The rotation adds the difference between the wanted and the current dihedral. For example,
  // with torsion -60 and a measured dihedral near 0, the point turns by about -60 degrees about
  // the refC-refB axis.
  const float turn = torsion - static_cast<float>(tau * kRadToDeg);
  if (refB.size() == 3 && refC.size() == 3) {
    GroupRotationt(refC, refB, turn, p);
  } else {
    // The group rotation refuses axis points of any other size; give it their first three values.
    GroupRotationt(std::vector<float>(refC.begin(), refC.begin() + 3),
                   std::vector<float>(refB.begin(), refB.begin() + 3), turn, p);
  }
  return p;
}

// Takes its references by value and returns the same point as calculateCoordinates.
std::vector<float> calculateCoordinatesx(std::vector<float> refA, std::vector<float> refB,
                                         std::vector<float> refC, float length, float angle, float torsion) {
  return calculateCoordinates(refA, refB, refC, length, angle, torsion);
}

namespace {

// One placed atom: its name, its three reference atoms (backbone "N", "CA", "C" or an atom placed
// earlier by the same builder) and its internal coordinates to the third reference.
struct AtomRow {
  const char* name;
  const char* refA;
  const char* refB;
  const char* refC;
  // Bond length to refC, angle refB-refC-atom, and dihedral refA-refB-refC-atom, in the units
  // calculateCoordinates takes.
  float length;
  float angle;
  float torsion;
};

// A template is the ordered row list with its count, plus the angles that place the backbone
// oxygen 1.23 from C. Glycine's template has no rows.
struct ResidueTemplate {
  const AtomRow* rows;
  int count;
  float oAngle;  // CA-C-O
  float oTorsion;  // N-CA-C-O
};

// Compile-time string equality. The loop stops at the first mismatch or at the end of x, and the
// names are equal only if both end together. For example, "C" against "CA" stops after 'C' and
// compares '\0' with 'A', giving false.
constexpr bool sameName(const char* x, const char* y) {
  while (*x != '\0' && *x == *y) {
    ++x;
    ++y;
  }
  return *x == *y;
}

// Slot of a reference atom: 0, 1, 2 for N, CA, C, 3 + j for row j placed before row `before`;
// -1 when the atom is not available yet.
constexpr int refSlot(const AtomRow* rows, int before, const char* ref) {
  // Backbone names are checked first, so a reference to "N", "CA" or "C" always means the backbone
  // atom.
  if (sameName(ref, "N")) return 0;
  if (sameName(ref, "CA")) return 1;
  if (sameName(ref, "C")) return 2;
  // Only rows before `before` are searched, so a row can never refer to itself or to a later row.
  // For example, Ile's CD1 finds CG1 at row 1, giving slot 4.
  for (int j = 0; j < before; ++j)
    if (sameName(rows[j].name, ref)) return 3 + j;
  return -1;
}

// The largest template, Trp, has exactly this many rows; the value also sizes the slot table in
// build.
constexpr int kMaxAtoms = 10;

// At most kMaxAtoms rows, and every reference of every row names three distinct atoms already placed.
constexpr bool rowsResolve(const AtomRow* rows, int count) {
  // A table longer than kMaxAtoms would overflow the slots array in build, so it is refused here.
  if (count > kMaxAtoms) return false;
  for (int i = 0; i < count; ++i) {
    const int a = refSlot(rows, i, rows[i].refA), b = refSlot(rows, i, rows[i].refB),
              c = refSlot(rows, i, rows[i].refC);
    // Any reference that is unresolved or repeated fails. Two equal references would make
    // calculateCoordinates work from a degenerate plane.
    if (a < 0 || b < 0 || c < 0 || a == b || b == c || a == c) return false;
  }
  return true;
}

// A row that fails rowsResolve stops compilation, with the table's name as the message. The macro
// then defines <rows>Template, which the make functions use.
#define VK_TEMPLATE(rows, oAngle, oTorsion)                                                          \
  static_assert(rowsResolve(rows, static_cast<int>(sizeof(rows) / sizeof(rows[0]))), #rows);         \
  constexpr ResidueTemplate rows##Template{rows, static_cast<int>(sizeof(rows) / sizeof(rows[0])), oAngle, \
                                           oTorsion};

// Every template places CB from N, C and CA with length 1.52 and angle 109.5; only the torsion
// N-C-CA-CB differs between residues.
constexpr AtomRow kAla[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.686f},
};
VK_TEMPLATE(kAla, 120.5f, -60.5f)

constexpr AtomRow kSer[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.6618f},
    {"OG", "N", "CA", "CB", 1.417f, 110.773f, -63.3f},
};
// OG is placed from N, CA and CB, so its torsion is the N-CA-CB-OG dihedral.
VK_TEMPLATE(kSer, 120.5f, -60.0f)

constexpr AtomRow kCys[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.5037f},
    {"SG", "N", "CA", "CB", 1.808f, 113.8169f, -62.2f},
};
VK_TEMPLATE(kCys, 120.5f, -60.0f)

constexpr AtomRow kVal[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 123.2347f},
    {"CG1", "N", "CA", "CB", 1.527f, 110.7f, 177.2f},
    {"CG2", "N", "CA", "CB", 1.527f, 110.4f, -63.3f},
};
VK_TEMPLATE(kVal, 120.5686f, -60.0f)

constexpr AtomRow kThr[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 123.0953f},
    {"OG1", "N", "CA", "CB", 1.43f, 109.18f, -60.3f},
    {"CG2", "N", "CA", "CB", 1.53f, 111.13f, 60.0f},
};
VK_TEMPLATE(kThr, 120.5359f, 120.0f)

constexpr AtomRow kIle[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 123.2347f},
    {"CG1", "N", "CA", "CB", 1.527f, 110.7f, -61.6f},
    {"CG2", "N", "CA", "CB", 1.527f, 110.4f, 59.7f},
    {"CD1", "CA", "CB", "CG1", 1.52f, 113.97f, 169.8f},
};
// CD1 refers to CG1, placed by the row before it, so the order of rows matters: a row must follow
// every row it names.
VK_TEMPLATE(kIle, 120.5403f, -60.0f)

constexpr AtomRow kLeu[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.4948f},
    {"CG", "N", "CA", "CB", 1.53f, 116.1f, -60.1f},
    {"CD1", "CA", "CB", "CG", 1.524f, 110.27f, 174.9f},
    {"CD2", "CA", "CB", "CG", 1.525f, 110.58f, 66.7f},
};
VK_TEMPLATE(kLeu, 120.4647f, 120.0f)

constexpr AtomRow kMet[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.6733f},
    {"CG", "N", "CA", "CB", 1.52f, 113.68f, -64.4f},
    {"SD", "CA", "CB", "CG", 1.81f, 112.69f, -179.6f},
    {"CE", "CB", "CG", "SD", 1.79f, 100.61f, 70.1f},
};
VK_TEMPLATE(kMet, 120.4816f, 120.0f)

constexpr AtomRow kPro[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 115.2975f},
    {"CG", "N", "CA", "CB", 1.49f, 104.21f, 29.6f},
    {"CD", "CA", "CB", "CG", 1.5f, 105.03f, -34.8f},
};
VK_TEMPLATE(kPro, 120.2945f, -45.0f)

constexpr AtomRow kAsp[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.82f},
    {"CG", "N", "CA", "CB", 1.52f, 113.06f, -66.4f},
    {"OD1", "CA", "CB", "CG", 1.25f, 119.22f, -46.7f},
    {"OD2", "CA", "CB", "CG", 1.25f, 118.208f, 133.3f},
};
VK_TEMPLATE(kAsp, 120.51f, 120.0f)

constexpr AtomRow kAsn[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 123.2254f},
    {"CG", "N", "CA", "CB", 1.52f, 112.62f, -65.5f},
    {"OD1", "CA", "CB", "CG", 1.23f, 120.85f, -58.3f},
    {"ND2", "CA", "CB", "CG", 1.33f, 116.48f, 121.7f},
};
VK_TEMPLATE(kAsn, 120.4826f, -60.0f)

constexpr AtomRow kGlu[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.8702f},
    {"CG", "N", "CA", "CB", 1.52f, 113.82f, -63.8f},
    {"CD", "CA", "CB", "CG", 1.52f, 113.31f, -179.8f},
    {"OE1", "CB", "CG", "CD", 1.25f, 119.02f, -6.2f},
    {"OE2", "CB", "CG", "CD", 1.25f, 118.08f, 173.8f},
};
VK_TEMPLATE(kGlu, 120.511f, 120.0f)

constexpr AtomRow kGln[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.8134f},
    {"CG", "N", "CA", "CB", 1.52f, 113.75f, -60.2f},
    {"CD", "CA", "CB", "CG", 1.52f, 112.78f, -69.6f},
    {"OE1", "CB", "CG", "CD", 1.24f, 120.86f, -50.5f},
    {"NE2", "CB", "CG", "CD", 1.33f, 116.5f, 129.5f},
};
VK_TEMPLATE(kGln, 120.5029f, 120.0f)

constexpr AtomRow kLys[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.76f},
    {"CG", "N", "CA", "CB", 1.52f, 113.83f, -64.5f},
    {"CD", "CA", "CB", "CG", 1.52f, 111.79f, -178.1f},
    {"CE", "CB", "CG", "CD", 1.46f, 111.68f, -179.6f},
    {"NZ", "CG", "CD", "CE", 1.33f, 124.79f, 179.6f},
};
VK_TEMPLATE(kLys, 120.54f, 120.0f)

constexpr AtomRow kArg[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.76f},
    {"CG", "N", "CA", "CB", 1.52f, 113.83f, -65.2f},
    {"CD", "CA", "CB", "CG", 1.52f, 111.79f, -179.2f},
    {"NE", "CB", "CG", "CD", 1.46f, 111.68f, -179.3f},
    {"CZ", "CG", "CD", "NE", 1.33f, 124.79f, -178.7f},
    {"NH1", "CD", "NE", "CZ", 1.33f, 120.64f, 0.0f},
    {"NH2", "CD", "NE", "CZ", 1.33f, 119.63f, 180.0f},
};
// NH1 at torsion 0 and NH2 at 180 both lie in the CD-NE-CZ plane, on opposite sides.
VK_TEMPLATE(kArg, 120.54f, 120.0f)

constexpr AtomRow kHis[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.6711f},
    {"CG", "N", "CA", "CB", 1.49f, 113.74f, -63.2f},
    {"ND1", "CA", "CB", "CG", 1.38f, 122.85f, -75.7f},
    {"CD2", "CA", "CB", "CG", 1.35f, 130.61f, 104.3f},
    {"CE1", "CB", "CG", "ND1", 1.32f, 108.5f, 180.0f},
    {"NE2", "CB", "CG", "CD2", 1.35f, 108.5f, 180.0f},
};
VK_TEMPLATE(kHis, 120.4732f, 120.0f)

constexpr AtomRow kPhe[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.6054f},
    {"CG", "N", "CA", "CB", 1.5f, 113.85f, -64.7f},
    {"CD1", "CA", "CB", "CG", 1.39f, 120.0f, 93.3f},
    {"CD2", "CA", "CB", "CG", 1.39f, 120.0f, -86.7f},
    {"CE1", "CB", "CG", "CD1", 1.39f, 120.0f, 180.0f},
    {"CE2", "CB", "CG", "CD2", 1.39f, 120.0f, 180.0f},
    {"CZ", "CG", "CD1", "CE1", 1.39f, 120.0f, 0.0f},
};
// CD1 at 93.3 and CD2 at -86.7 differ by 180, so both ring atoms lie in one plane with CA, CB and
// CG.
VK_TEMPLATE(kPhe, 120.5316f, 120.0f)

constexpr AtomRow kTyr[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.6023f},
    {"CG", "N", "CA", "CB", 1.51f, 113.8f, -64.3f},
    {"CD1", "CA", "CB", "CG", 1.39f, 120.98f, 93.1f},
    {"CD2", "CA", "CB", "CG", 1.39f, 120.82f, 273.1f},
    {"CE1", "CB", "CG", "CD1", 1.39f, 120.0f, 180.0f},
    {"CE2", "CB", "CG", "CD2", 1.39f, 120.0f, 180.0f},
    {"CZ", "CG", "CD1", "CE1", 1.39f, 120.0f, 0.0f},
    {"OH", "CD1", "CE1", "CZ", 1.39f, 119.78f, 180.0f},
};
// CD2's 273.1 is -86.9 plus 360. Since calculateCoordinates rotates by the difference from the
// measured dihedral, both values give the same point.
VK_TEMPLATE(kTyr, 120.5434f, 120.0f)

constexpr AtomRow kTrp[] = {
    {"CB", "N", "C", "CA", 1.52f, 109.5f, 122.611f},
    {"CG", "N", "CA", "CB", 1.5f, 114.1f, -66.4f},
    {"CD1", "CA", "CB", "CG", 1.37f, 127.07f, 96.3f},
    {"CD2", "CA", "CB", "CG", 1.43f, 126.66f, -83.7f},
    {"NE1", "CB", "CG", "CD1", 1.38f, 108.5f, 180.0f},
    {"CE2", "CB", "CG", "CD2", 1.4f, 108.5f, 180.0f},
    {"CE3", "CB", "CG", "CD2", 1.4f, 133.83f, 0.0f},
    {"CZ2", "CG", "CD2", "CE2", 1.4f, 120.0f, 180.0f},
    {"CZ3", "CG", "CD2", "CE3", 1.4f, 120.0f, 180.0f},
    {"CH2", "CD2", "CE2", "CZ2", 1.4f, 120.0f, 0.0f},
};
// Ten rows, exactly kMaxAtoms; one more row would fail the static_assert.
VK_TEMPLATE(kTrp, 120.5117f, 120.0f)

#undef VK_TEMPLATE

constexpr ResidueTemplate kGlyTemplate{nullptr, 0, 120.5117f, 180.0f};

// Places the rows in order, each from the backbone or atoms placed before it, then the oxygen.
Rotm build(const ResidueTemplate& t, const std::vector<float>& N, const std::vector<float>& CA,
           const std::vector<float>& C) {
  // Side-chain coordinates and names are pushed in row order, so index i of scxyz and scname
  // describes the same atom.
  Rotm r;
  r.scxyz.reserve(static_cast<std::size_t>(t.count));
  r.scname.reserve(static_cast<std::size_t>(t.count));
  // There are 13 slots: the three backbone atoms first, then one per placed row, filled as the
  // loop goes. This matches the numbering that refSlot returns.
  const std::vector<float>* slots[3 + kMaxAtoms] = {&N, &CA, &C};
  for (int i = 0; i < t.count; ++i) {
    const AtomRow& row = t.rows[i];
    // Every reference resolves and count <= kMaxAtoms (checked at compile time above).
    const std::vector<float>& a = *slots[refSlot(t.rows, i, row.refA)];
    const std::vector<float>& b = *slots[refSlot(t.rows, i, row.refB)];
    const std::vector<float>& c = *slots[refSlot(t.rows, i, row.refC)];
    // Each atom is computed only from the backbone or from rows already placed, so later rows see
    // the exact coordinates stored for earlier ones.
    r.scxyz.push_back(calculateCoordinates(a, b, c, row.length, row.angle, row.torsion));
    r.scname.emplace_back(row.name);
    slots[3 + i] = &r.scxyz.back();  // stable: the list was reserved for every row
  }
  // The oxygen comes from N, CA and C alone: angle CA-C-O is oAngle and torsion N-CA-C-O is
  // oTorsion, independent of the side chain.
  r.o = calculateCoordinates(N, CA, C, 1.23f, t.oAngle, t.oTorsion);
  return r;
}

}  // namespace

// With no rows, the loop in build does nothing; scxyz and scname stay empty and only o is set.
Rotm makeGly(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kGlyTemplate, N, CA, C);
}
// Every builder passes its own template to build; the vectors taken by value are read through
// build's const references.
Rotm makeAla(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kAlaTemplate, N, CA, C);
}
Rotm makeSer(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kSerTemplate, N, CA, C);
}
Rotm makeCys(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kCysTemplate, N, CA, C);
}
Rotm makeVal(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kValTemplate, N, CA, C);
}
Rotm makeThr(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kThrTemplate, N, CA, C);
}
Rotm makeIle(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kIleTemplate, N, CA, C);
}
Rotm makeLeu(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kLeuTemplate, N, CA, C);
}
Rotm makeMet(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kMetTemplate, N, CA, C);
}
Rotm makePro(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kProTemplate, N, CA, C);
}
Rotm makeAsp(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kAspTemplate, N, CA, C);
}
Rotm makeAsn(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kAsnTemplate, N, CA, C);
}
Rotm makeGlu(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kGluTemplate, N, CA, C);
}
Rotm makeGln(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kGlnTemplate, N, CA, C);
}
Rotm makeLys(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kLysTemplate, N, CA, C);
}
Rotm makeArg(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kArgTemplate, N, CA, C);
}
Rotm makeHis(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kHisTemplate, N, CA, C);
}
Rotm makePhe(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kPheTemplate, N, CA, C);
}
Rotm makeTyr(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kTyrTemplate, N, CA, C);
}
Rotm makeTrp(std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  return build(kTrpTemplate, N, CA, C);
}

}  // namespace vornask
