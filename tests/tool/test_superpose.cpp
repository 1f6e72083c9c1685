// Superposition in double, atom selections and pairing, and the measure the rmsd and matrix
// commands share.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "structure/pdb_reader.hpp"
#include "support/files.hpp"
#include "support/lcg.hpp"
#include "support/pdb_lines.hpp"
#include "compare/atom_selection.hpp"
#include "compare/measure_options.hpp"
#include "tool/rmsd_tool.hpp"
#include "compare/superpose.hpp"

using namespace vornask;

namespace {

// Rotation about a unit axis by `angle` radians (Rodrigues).
RigidTransform rotationAbout(double ax, double ay, double az, double angle, double tx, double ty, double tz) {
  // Normalising the axis lets callers pass any nonzero direction, such as (1, 2, 3).
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  ax /= n, ay /= n, az /= n;
  const double c = std::cos(angle), s = std::sin(angle), v = 1 - c;
  RigidTransform t;
  // R = c·I + s·[a]× + (1 − c)·a·aᵀ: each diagonal term is c + a_i²(1 − c), and each off-diagonal
  // term adds ±s·a_k to the outer-product term.
  const double R[3][3] = {{c + ax * ax * v, ax * ay * v - az * s, ax * az * v + ay * s},
                          {ay * ax * v + az * s, c + ay * ay * v, ay * az * v - ax * s},
                          {az * ax * v - ay * s, az * ay * v + ax * s, c + az * az * v}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) t.rotation[i][j] = R[i][j];
    t.translation[i] = (i == 0 ? tx : i == 1 ? ty : tz);
  }
  return t;
}

// Applies R·x + t to each consecutive (x, y, z) triple of an interleaved array.
std::vector<double> transformed(const RigidTransform& t, const std::vector<double>& xyz) {
  std::vector<double> out(xyz.size());
  for (std::size_t k = 0; k < xyz.size(); k += 3)
    for (int i = 0; i < 3; ++i)
      out[k + i] = t.rotation[i][0] * xyz[k] + t.rotation[i][1] * xyz[k + 1] + t.rotation[i][2] * xyz[k + 2] +
                   t.translation[i];
  return out;
}

// Coordinates picked from the 1A8O fixture by a default-constructed Selection, without a key
// table, as one interleaved x, y, z array.
std::vector<double> fixtureCa() {
  Model m;
  readpdbstructurex(vk_test::dataFile("1A8O.pdb").c_str(), m);
  Selection ca;
  SelectedAtoms s;
  selectAtoms(m, ca, nullptr, s);
  return std::vector<double>(s.xyz.begin(), s.xyz.end());
}

// Cofactor expansion along the first row: +1 marks a proper rotation, −1 a reflection.
double det3(const double R[3][3]) {
  return R[0][0] * (R[1][1] * R[2][2] - R[1][2] * R[2][1]) - R[0][1] * (R[1][0] * R[2][2] - R[1][2] * R[2][0]) +
         R[0][2] * (R[1][0] * R[2][1] - R[1][1] * R[2][0]);
}

}  // namespace

TEST(Superpose, RecoversAKnownRotationAndTranslation) {
  const std::vector<double> fixed = fixtureCa();
  ASSERT_GT(fixed.size(), 100u);
  // Moving = T(fixed); the superposition of moving onto fixed is the inverse of T.
  for (const RigidTransform& T : {rotationAbout(1, 2, 3, 2.0, 10, -5, 3), rotationAbout(0, 0, 1, 3.14159, 0, 0, 0),
                                  rotationAbout(-1, 0.2, 0.1, 0.001, 100, 200, 300)}) {
    const std::vector<double> moving = transformed(T, fixed);
    const std::size_t n = fixed.size() / 3;
    // The fit carries moving onto fixed. Since moving = R·fixed + t, the fit must be the inverse
    // of T.
    const RigidTransform fit = superposeTransform(moving.data(), fixed.data(), n);
    // fit.rotation is the transpose of T's rotation, fit.translation = -R^T t.
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(fit.rotation[i][j], T.rotation[j][i], 1e-9);
      double back = 0;
      for (int k = 0; k < 3; ++k) back -= T.rotation[k][i] * T.translation[k];
      // Shifts reach 300, so the translation gets a looser absolute tolerance than the rotation
      // entries.
      EXPECT_NEAR(fit.translation[i], back, 1e-7);
    }
    EXPECT_NEAR(transformedRmsd(fit, moving.data(), fixed.data(), n), 0.0, 1e-9);
    // The RMSD computed from moments alone is held only to 1e-5 at zero residual.
    EXPECT_NEAR(superposedRmsd(pairMoments(moving.data(), fixed.data(), n)), 0.0, 1e-5);
  }
}

TEST(Superpose, MomentsRmsdEqualsTheRmsdOfTheRotationOnNoisyData) {
  const std::vector<double> fixed = fixtureCa();
  vk_test::Lcg64 rng(7);
  std::vector<double> moving = transformed(rotationAbout(0.3, -1, 0.5, 1.1, 4, 5, 6), fixed);
  // Each coordinate moves by uniform noise in [−1, 1), so no rigid transform fits exactly.
  for (double& v : moving) v += 2.0 * (rng.uniform() - 0.5);
  const std::size_t n = fixed.size() / 3;
  const PairMoments m = pairMoments(moving.data(), fixed.data(), n);
  const double direct = transformedRmsd(superposeTransform(moving.data(), fixed.data(), n), moving.data(),
                                        fixed.data(), n);
  // A residual above 0.4 keeps the agreement check below from passing trivially at zero.
  EXPECT_GT(direct, 0.4);
  EXPECT_NEAR(superposedRmsd(m), direct, 1e-9);
  // No rigid transform does better: small perturbations of the optimum only raise the RMSD.
  RigidTransform best = superposeTransform(moving.data(), fixed.data(), n);
  for (int k = 0; k < 3; ++k) {
    RigidTransform t = best;
    t.translation[k] += 0.01;
    // Moving the optimal translation by 0.01 along any one axis must raise the RMSD.
    EXPECT_GT(transformedRmsd(t, moving.data(), fixed.data(), n), direct);
  }
}

TEST(Superpose, DegenerateSetsGiveAProperRotation) {
  struct Case {
    const char* what;
    std::vector<double> fixed, moving;
    // A negative value marks a case without a known optimum; only a positive residual and the
    // agreement of both paths are checked.
    double rmsd;  // expected optimal RMSD
  };
  const std::vector<Case> cases = {
      {"one point", {1, 2, 3}, {5, 5, 5}, 0},
      {"coincident points", {1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 0, 0, 2, 0, 0, 2, 0, 0}, 0},
      {"collinear points", {0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 2, 0}, 0},
      // A mirror image cannot be reached by a rotation: the best proper fit keeps a residual.
      {"mirror image", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.fixed.size() / 3;
    const RigidTransform t = superposeTransform(c.moving.data(), c.fixed.data(), n);
    // Even where the rotation is underdetermined, its determinant must be +1.
    EXPECT_NEAR(det3(t.rotation), 1.0, 1e-12) << c.what;
    const double direct = transformedRmsd(t, c.moving.data(), c.fixed.data(), n);
    const double fromMoments = superposedRmsd(pairMoments(c.moving.data(), c.fixed.data(), n));
    if (c.rmsd >= 0) {
      EXPECT_NEAR(direct, c.rmsd, 1e-9) << c.what;
      EXPECT_NEAR(fromMoments, c.rmsd, 1e-6) << c.what;
    } else {
      EXPECT_GT(direct, 0.1) << c.what;
      EXPECT_NEAR(fromMoments, direct, 1e-9) << c.what;
    }
  }
  // An empty set passed as null pointers with n = 0 gives RMSD 0.
  EXPECT_EQ(superposedRmsd(pairMoments(nullptr, nullptr, 0)), 0.0);
}

TEST(AtomSelection, ParsesSetsChainsAndRanges) {
  struct Case {
    const char* text;
    bool ok;
    AtomSelection atoms;
    std::vector<std::string> chains;
    bool hasRange;
    int first, last;
  };
  // The form is set[:chains[:first-last]]. "*" yields an empty chain list, and bounds may be
  // negative, as in "-9--2".
  const std::vector<Case> cases = {
      {"ca", true, AtomSelection::CA, {}, false, 0, 0},
      {"backbone:A", true, AtomSelection::Backbone, {"A"}, false, 0, 0},
      {"heavy:A,B:10-50", true, AtomSelection::Heavy, {"A", "B"}, true, 10, 50},
      {"all:*:-5-3", true, AtomSelection::All, {}, true, -5, 3},
      {"all:*:-9--2", true, AtomSelection::All, {}, true, -9, -2},
      {"CA", false, AtomSelection::CA, {}, false, 0, 0},
      {"ca:", false, AtomSelection::CA, {}, false, 0, 0},
      {"ca:A,:1-2", false, AtomSelection::CA, {}, false, 0, 0},
      {"ca:A:5", false, AtomSelection::CA, {}, false, 0, 0},
      {"ca:A:9-3", false, AtomSelection::CA, {}, false, 0, 0},
      {"ca:A:1-x", false, AtomSelection::CA, {}, false, 0, 0},
      {"side", false, AtomSelection::CA, {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    Selection s;
    std::string error;
    ASSERT_EQ(parseSelection(c.text, s, error), c.ok) << c.text;
    // A rejected text only needs a nonempty message; its fields are not checked.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(s.atoms, c.atoms) << c.text;
    EXPECT_EQ(s.chains, c.chains) << c.text;
    EXPECT_EQ(s.hasRange, c.hasRange) << c.text;
    if (c.hasRange) {
      EXPECT_EQ(s.first, c.first) << c.text;
      EXPECT_EQ(s.last, c.last) << c.text;
    }
  }
}

TEST(AtomSelection, PairsByNumberSkipUnpairedAndRepeatedKeys) {
  using vk_test::atomLine;
  // Reference: A 1-3, with residue 2 in two conformers (CA twice); model: A 2-5 in another order of
  // chains, plus chain B.
  const std::string ref = vk_test::writeTemp(
      "pair_ref.pdb", {atomLine(1, " CA ", ' ', "GLY", 'A', 1, 1, 0, 0), atomLine(2, " CA ", 'A', "GLY", 'A', 2, 2, 0, 0),
                       atomLine(3, " CA ", 'B', "GLY", 'A', 2, 9, 9, 9), atomLine(4, " CA ", ' ', "GLY", 'A', 3, 3, 0, 0)});
  const std::string model = vk_test::writeTemp(
      "pair_model.pdb", {atomLine(1, " CA ", ' ', "GLY", 'B', 1, 7, 7, 7), atomLine(2, " CA ", ' ', "GLY", 'A', 3, 3, 1, 0),
                         atomLine(3, " CA ", ' ', "GLY", 'A', 2, 2, 1, 0), atomLine(4, " CA ", ' ', "GLY", 'A', 5, 5, 1, 0)});
  Model m1, m2;
  readpdbstructurex(ref.c_str(), m1);
  readpdbstructurex(model.c_str(), m2);
  // One key table serves both selections, so the same residue gets comparable keys on each side.
  AtomKeyTable keys;
  SelectedAtoms a, b;
  selectAtoms(m1, Selection(), &keys, a);
  selectAtoms(m2, Selection(), &keys, b);
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  // Reference atoms are A1, A2 alt A, A2 alt B, A3; model atoms are B1, A3, A2, A5. A1 and A5 have
  // no partner, and the repeated A2 key pairs once. Pairs are listed in reference order.
  pairAtoms(a, b, MatchMode::number, pairs);
  // Residue 2's first conformer with model atom 2 (A 2), residue 3 with model atom 1 (A 3).
  EXPECT_EQ(pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {3, 1}}));
  pairAtoms(a, b, MatchMode::order, pairs);
  // Pairing by order matches atoms by position; both sides hold four, giving four pairs.
  EXPECT_EQ(pairs.size(), 4u);
}

TEST(RmsdMeasure, DefaultIsTheTwoFileValueAndOtherChoicesTheStandardDefinition) {
  using vk_test::atomLine;
  // Ten residues with N, CA, C; the model shifted by 1 A along x, only its first five residues.
  std::vector<std::string> refLines, modelLines;
  int serial = 1;
  for (int i = 1; i <= 10; ++i)
    for (const char* name : {" N  ", " CA ", " C  "}) {
      // N at −1, CA at 0 and C at +1 along x from 3.8·i. name[2] == ' ' tells " C  " apart from "
      // CA ".
      const float x = 3.8f * i + (name[1] == 'N' ? -1.0f : name[1] == 'C' && name[2] == ' ' ? 1.0f : 0.0f);
      refLines.push_back(atomLine(serial, name, ' ', "ALA", 'A', i, x, 0, 0));
      // The model keeps only residues 1-5, each atom shifted 1 along x.
      if (i <= 5) modelLines.push_back(atomLine(serial, name, ' ', "ALA", 'A', i, x + 1.0f, 0, 0));
      ++serial;
    }
  const std::string refPath = vk_test::writeTemp("measure_ref.pdb", refLines);
  const std::string modelPath = vk_test::writeTemp("measure_model.pdb", modelLines);
  Model m1, m2;
  readpdbstructurex(refPath.c_str(), m1);
  readpdbstructurex(modelPath.c_str(), m2);
  MeasureScratch scratch;
  // Each call builds a fresh key table for both structures; the scratch space is reused across
  // calls.
  const auto measure = [&](const MeasureOptions& opt, MeasureResult& r) {
    AtomKeyTable keys;
    ComparedStructure a, b;
    prepareStructure(m1, opt, &keys, a);
    prepareStructure(m2, opt, &keys, b);
    return measureRmsd(a, b, opt, true, scratch, r);
  };
  MeasureResult r;
  MeasureOptions def;
  ASSERT_TRUE(measure(def, r));
  EXPECT_NEAR(r.rmsd, 1.0, 1e-6);  // the mean over the 5 pairs
  EXPECT_EQ(r.divisor, 5u);
  MeasureOptions reference;
  reference.divideByReference = true;
  ASSERT_TRUE(measure(reference, r));
  CaTrace t1, t2;
  ASSERT_TRUE(readCaTrace(refPath.c_str(), t1));
  ASSERT_TRUE(readCaTrace(modelPath.c_str(), t2));
  // Dividing by the reference's 10 residues gives sqrt(5·1²/10) ≈ 0.707. It must equal the
  // two-file value exactly.
  EXPECT_EQ(r.rmsd, (double)pairedCaRmsd(t1.ca, t2.ca, t1.residues));  // sqrt(5 / 10)
  EXPECT_EQ(r.divisor, 10u);
  EXPECT_EQ(r.pairs, 5u);

  MeasureOptions backbone;
  std::string error;
  ASSERT_TRUE(parseSelection("backbone", backbone.atoms, error));
  ASSERT_TRUE(measure(backbone, r));
  EXPECT_NEAR(r.rmsd, 1.0, 1e-6);  // every pair 1 A apart, mean over the 15 pairs
  EXPECT_EQ(r.pairs, 15u);
  EXPECT_EQ(r.divisor, 15u);
  backbone.superpose = true;
  ASSERT_TRUE(measure(backbone, r));
  EXPECT_NEAR(r.rmsd, 0.0, 1e-5);
  // The superposition moves the model back by 1 along x.
  EXPECT_NEAR(r.transform.translation[0], -1.0, 1e-5);

  // No pair: the model selection is empty.
  MeasureOptions chainB;
  ASSERT_TRUE(parseSelection("ca:B", chainB.atoms, error));
  // No chain B exists, so the model selection is empty and the measure fails.
  EXPECT_FALSE(measure(chainB, r));
}

TEST(Superpose, MomentSumsFollowTheirDocumentedOrderForEveryLength) {
  // Four lanes by index modulo 4, the last points in the first lanes, lanes added in order: the
  // same bits whichever build of the sums the processor runs.
  vk_test::Lcg64 rng(99);
  // Lengths of 0, below, at and just past multiples of four, and 101.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 101u}) {
    std::vector<double> a(3 * n), b(3 * n);
    for (double& v : a) v = 20 * rng.uniform() - 10;
    for (double& v : b) v = 20 * rng.uniform() - 10;
    const double* ax = a.data();
    const double* bx = b.data();
    // Planar layout: the x, y and z of n points start at a, a + n and a + 2n. The 1.5 comes back
    // unchanged as movingNorm2.
    const PairMoments m = centredMoments(ax, ax + n, ax + 2 * n, 1.5, bx, bx + n, bx + 2 * n, 2.5, n);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) {
        double lane[4] = {0, 0, 0, 0};
        const std::size_t whole = n / 4 * 4;
        for (std::size_t i = 0; i < whole; ++i) lane[i % 4] += a[j * n + i] * b[k * n + i];
        // The tail goes into lanes from 0 upward. For n = 7, points 4, 5 and 6 add to lanes 0, 1
        // and 2 after points 0, 1 and 2.
        for (std::size_t i = whole; i < n; ++i) lane[i - whole] += a[j * n + i] * b[k * n + i];
        // Exact equality: S holds plain products of the inputs, with no centring done here, summed
        // in this fixed lane order.
        EXPECT_EQ(m.S[j][k], ((lane[0] + lane[1]) + lane[2]) + lane[3]) << n << " " << j << k;
      }
    EXPECT_EQ(m.movingNorm2, 1.5);
    EXPECT_EQ(m.n, n);
  }
}
