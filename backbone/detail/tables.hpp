// Parameter tables shared by the backbone routines.
#pragma once

#include <array>

namespace vornask {
namespace detail {
namespace bbtab {

// ---- Six-residue Cα helix window (g0, g1, g2, g3, g5, g6, g7; g4 is a gate only) ----
constexpr int kHelixTerms = 7;
extern const float helixMean[kHelixTerms];
extern const float helixStd[kHelixTerms];

// ---- Cα/N/C β-pair model: four classes by thirty features, class-major ----
// Classes 0 and 1 are parallel, 2 and 3 antiparallel. Features a class does not use hold 0.
constexpr int kPairClasses = 4;
constexpr int kPairFeatures = 30;
extern const double pairMean[kPairClasses][kPairFeatures];
extern const double pairStd[kPairClasses][kPairFeatures];
// The same values rounded to float, for the float-precision pair score.
using PairTableF = std::array<std::array<float, kPairFeatures>, kPairClasses>;
extern const PairTableF pairMeanF;
extern const PairTableF pairStdF;
// The twelve features each class scores, in ascending feature order.
extern const int pairClassFeatures[kPairClasses][12];
// Score threshold of each class and c = -ln(threshold), the offset of the strand reward.
extern const double pairThreshold[kPairClasses];
extern const double pairLogOffset[kPairClasses];

// Gates of each class (all bounds inclusive).
struct PairGate {
  double f1Lo, f1Hi;        // feature 1: Cα(i)-Cα(j)
  int secondFeature;        // one of the diagonal distances 0, 2, 3 or 4
  double secondLo, secondHi;
  double tauLowMax;         // feature 13 passes when tau <= tauLowMax ...
  double tauHighLo, tauHighHi;  // ... or tauHighLo <= tau <= tauHighHi
  bool f5AtMost;            // feature 5 <= f5Bound when true, >= f5Bound when false
  double f5Bound;
};
extern const PairGate pairGate[kPairClasses];

// ---- Explicit N-H...O=C bonds: rows 0,1 helix bonds to k+3 and k+4, rows 2..5 strand patterns ----
// Columns: distance (Å), angle at O, angle at H, dihedral (degrees). Strand rows use three columns.
extern const double nhocmeanval[6][4];
extern const double nhocstdval[6][4];

// ---- Bond-angle ranges (degrees) ----
struct AngleRange {
  double centre;
  double halfWidth;
  double lower;  // centre - halfWidth
  double upper;  // centre + halfWidth
};
constexpr int kStdAngleRows = 15;
// Rows: 0..2 general (N-CA-C, CA-C-N, C-N-CA), 3..5 glycine, 6..8 proline, 9..11 unused,
// 12..14 O=C-N for general, glycine, proline. Bounds are filled at start-up.
extern const std::array<AngleRange, kStdAngleRows> stdangle;
enum AngleKind { kNCaC = 0, kCaCN = 1, kCNCa = 2 };
// Residue class of a residue-type index: 0 general, 1 glycine (5), 2 proline (12).
inline int angleClass(int typeIndex) { return typeIndex == 5 ? 1 : (typeIndex == 12 ? 2 : 0); }
inline const AngleRange& angleRow(int kind, int typeIndex) { return stdangle[3 * angleClass(typeIndex) + kind]; }
inline const AngleRange& ocnRow(int typeIndex) { return stdangle[12 + angleClass(typeIndex)]; }

// ---- Cβ placement per residue type ("ACDEFGHIKLMNPQRSTVWY"): length (Å), angle C-CA-CB (rad),
// torsion N-C-CA-CB (deg) ----
extern const double cbsta[20][3];

// ---- Ideal helix torsions: 2-degree bins (torsion = 2 * entry + 1) per residue type, phi then psi ----
extern const int toridealHelix[20][2];
inline float helixPhi(int typeIndex) { return float(2 * toridealHelix[typeIndex][0] + 1); }
inline float helixPsi(int typeIndex) { return float(2 * toridealHelix[typeIndex][1] + 1); }

// ---- Distance windows of the local backbone corrections ----
struct DistanceWindow {
  float low, high, ideal;
};
// Forward form (atom of residue r against its base), types 0..6.
extern const DistanceWindow forwardWindow[7];
// Backward form (atom of residue r-1 against its base), types 0..6.
extern const DistanceWindow backwardWindow[7];

}  // namespace bbtab
}  // namespace detail
}  // namespace vornask
