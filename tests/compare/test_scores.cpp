// TM-score and GDT by the seeded search, residue matching (order, number, sequence) and the scores
// of a model against a reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compare/residue_matching.hpp"
#include "compare/structure_scores.hpp"
#include "compare/tm_score.hpp"
#include "structure/atom_table.hpp"
#include "support/files.hpp"
#include "support/lcg.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

namespace {

AtomTable readTable(const std::string& path) {
  AtomTable t;
  std::string reason;
  EXPECT_TRUE(readAtomTable(path.c_str(), t, reason)) << path << ": " << reason;
  return t;
}

// The CA coordinates of a table, in double.
std::vector<double> caOf(const AtomTable& t) {
  std::vector<double> xyz;
  for (uint32_t r = 0; r < t.residueCount(); ++r) {
    const int64_t a = residueAtom(t, r, " CA ");
    if (a >= 0) xyz.insert(xyz.end(), &t.xyz[3 * a], &t.xyz[3 * a + 3]);
  }
  return xyz;
}

const double kRot[3][3] = {{0.36, 0.48, -0.8}, {-0.8, 0.6, 0.0}, {0.48, 0.64, 0.6}};
const double kShift[3] = {12.5, -7.25, 3.0};

std::vector<double> moved(const std::vector<double>& xyz, double noise, uint64_t seed) {
  vk_test::Lcg64 rng(seed);
  std::vector<double> out(xyz.size());
  for (std::size_t k = 0; k < xyz.size(); k += 3)
    for (int i = 0; i < 3; ++i)
      out[k + i] = kRot[i][0] * xyz[k] + kRot[i][1] * xyz[k + 1] + kRot[i][2] * xyz[k + 2] + kShift[i] +
                   noise * (rng.uniform() - 0.5);
  return out;
}

// The TM-score of a transform written out from the definition, to check the search's own sum.
double tmByDefinition(const RigidTransform& t, const std::vector<double>& mov, const std::vector<double>& fix,
                      double d0, double L) {
  double sum = 0;
  for (std::size_t k = 0; k < mov.size(); k += 3) {
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
      const double x = t.rotation[i][0] * mov[k] + t.rotation[i][1] * mov[k + 1] + t.rotation[i][2] * mov[k + 2] +
                       t.translation[i] - fix[k + i];
      d2 += x * x;
    }
    sum += 1 / (1 + d2 / (d0 * d0));
  }
  return sum / L;
}

}  // namespace

// The fast rotation of the search agrees with the Jacobi form: on random sets, on planar and
// collinear ones (a repeated eigenvalue), on a set with itself and on two or three points; it is
// always a proper rotation.
TEST(Superpose, FastRotationAgreesWithTheJacobiForm) {
  vk_test::Lcg64 rng(5);
  const auto det = [](const double R[3][3]) {
    return R[0][0] * (R[1][1] * R[2][2] - R[1][2] * R[2][1]) - R[0][1] * (R[1][0] * R[2][2] - R[1][2] * R[2][0]) +
           R[0][2] * (R[1][0] * R[2][1] - R[1][1] * R[2][0]);
  };
  for (int trial = 0; trial < 60; ++trial) {
    const std::size_t n = trial < 6 ? 2 + trial % 2 : 5 + trial;
    const int shape = trial % 4;  // 0, 1: general; 2: planar; 3: collinear
    std::vector<double> fixed(3 * n);
    for (std::size_t k = 0; k < n; ++k)
      for (int i = 0; i < 3; ++i) {
        double v = 20 * (rng.uniform() - 0.5);
        if ((shape == 2 && i == 2) || (shape == 3 && i > 0)) v = shape == 3 ? 0.5 * i * fixed[3 * k] : 0.0;
        fixed[3 * k + i] = v;
      }
    const std::vector<double> model = trial % 5 == 0 ? fixed : moved(fixed, 1.5, (uint64_t)trial);
    const PairMoments m = pairMoments(model.data(), fixed.data(), n);
    double fast[3][3], jacobi[3][3];
    fastOptimalRotation(m, fast);
    optimalRotation(m, jacobi);
    EXPECT_NEAR(det(fast), 1.0, 1e-12) << trial;
    // Where the optimum is not unique (collinear sets, two points) only the residual is fixed.
    RigidTransform a, b;
    std::copy(&fast[0][0], &fast[0][0] + 9, &a.rotation[0][0]);
    std::copy(&jacobi[0][0], &jacobi[0][0] + 9, &b.rotation[0][0]);
    double ca[3], cb[3];
    centroid(model.data(), n, ca);
    centroid(fixed.data(), n, cb);
    for (RigidTransform* t : {&a, &b})
      for (int i = 0; i < 3; ++i)
        t->translation[i] = cb[i] - (t->rotation[i][0] * ca[0] + t->rotation[i][1] * ca[1] + t->rotation[i][2] * ca[2]);
    EXPECT_NEAR(transformedRmsd(a, model.data(), fixed.data(), n), transformedRmsd(b, model.data(), fixed.data(), n),
                1e-7) << trial;
    if (shape < 2 && n > 3) {
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(fast[i][j], jacobi[i][j], 1e-9) << trial;
    }
  }
}

TEST(TmScore, D0FollowsTheLengthWithItsFloor) {
  const struct {
    uint32_t L;
    double d0;
  } cases[] = {{1, 0.5}, {15, 0.5}, {19, 0.5}, {100, 1.24 * std::cbrt(85.0) - 1.8}, {566, 1.24 * std::cbrt(551.0) - 1.8}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(tmD0(c.L), c.d0) << c.L;
}

TEST(TmScore, RigidCopyScoresOneAndRecoversTheMotion) {
  const std::vector<double> ref = caOf(readTable(vk_test::dataFile("1A8O.pdb")));
  const std::size_t n = ref.size() / 3;
  const std::vector<double> model = moved(ref, 0.0, 1);
  const TmScoreResult r = tmScore(model.data(), ref.data(), n, (uint32_t)n);
  EXPECT_NEAR(r.tmScore, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(r.gdt.ts, 1.0);
  EXPECT_DOUBLE_EQ(r.gdt.ha, 1.0);
  for (int i = 0; i < 3; ++i) {
    double back = 0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(r.transform.rotation[i][k], kRot[k][i], 1e-9);
      back -= kRot[k][i] * kShift[k];
    }
    EXPECT_NEAR(r.transform.translation[i], back, 1e-8);
  }
}

TEST(TmScore, NoisyCopyReportsTheSuperpositionOfItsValue) {
  const std::vector<double> ref = caOf(readTable(vk_test::dataFile("1A8O.pdb")));
  const std::size_t n = ref.size() / 3;
  const std::vector<double> model = moved(ref, 4.0, 7);
  const TmScoreResult r = tmScore(model.data(), ref.data(), n, (uint32_t)n);
  EXPECT_GT(r.tmScore, 0.3);
  EXPECT_LT(r.tmScore, 0.95);
  EXPECT_EQ(r.tmScore, tmScoreOf(r.transform, model.data(), ref.data(), n, r.d0, r.length));
  EXPECT_NEAR(r.tmScore, tmByDefinition(r.transform, model, ref, r.d0, n), 1e-12);
  // The search beats the plain least-squares superposition of every pair, which it also seeds.
  const RigidTransform all = superposeTransform(model.data(), ref.data(), n);
  EXPECT_GE(r.tmScore, tmScoreOf(all, model.data(), ref.data(), n, r.d0, r.length));
  // GDT: fractions grow with the cutoff; TS and HA are their means.
  for (int c = 1; c < 5; ++c) EXPECT_GE(r.gdt.fraction[c], r.gdt.fraction[c - 1]);
  EXPECT_DOUBLE_EQ(r.gdt.ts, (r.gdt.fraction[1] + r.gdt.fraction[2] + r.gdt.fraction[3] + r.gdt.fraction[4]) / 4);
  // A larger L lowers every score in proportion; -d sets d0 alone.
  TmScoreOptions o;
  o.length = (uint32_t)(2 * n);
  const TmScoreResult longer = tmScore(model.data(), ref.data(), n, (uint32_t)n, o);
  EXPECT_EQ(longer.length, 2 * n);
  EXPECT_DOUBLE_EQ(longer.d0, tmD0((uint32_t)(2 * n)));
  EXPECT_NEAR(longer.gdt.ts, r.gdt.ts / 2, 1e-12);
  o = TmScoreOptions();
  o.d0 = 5.0;
  EXPECT_DOUBLE_EQ(tmScore(model.data(), ref.data(), n, (uint32_t)n, o).d0, 5.0);
}

// One scratch serving searches of different sizes in turn (larger, smaller, larger again) gives
// every search the bits of a fresh one: no buffer, key or seen set leaks from call to call.
TEST(TmScore, ReusedScratchGivesTheBitsOfAFreshOne) {
  const std::vector<double> ref = caOf(readTable(vk_test::dataFile("1A8O.pdb")));
  const std::vector<double> model = moved(ref, 3.0, 9);
  const std::size_t all = ref.size() / 3;
  TmScratch shared;
  for (std::size_t n : {all, (std::size_t)9, (std::size_t)37, all, (std::size_t)5, all - 3}) {
    const TmScoreResult fresh = tmScore(model.data(), ref.data(), n, (uint32_t)all);
    const TmScoreResult reused = tmScore(model.data(), ref.data(), n, (uint32_t)all, TmScoreOptions(), shared);
    EXPECT_EQ(reused.tmScore, fresh.tmScore) << n;
    for (int c = 0; c < 5; ++c) EXPECT_EQ(reused.gdt.fraction[c], fresh.gdt.fraction[c]) << n;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(reused.transform.translation[i], fresh.transform.translation[i]) << n;
      for (int j = 0; j < 3; ++j) EXPECT_EQ(reused.transform.rotation[i][j], fresh.transform.rotation[i][j]) << n;
    }
  }
}

// Pairs kilometres apart (a damaged or hostile file): a cutoff grows to take three pairs in one
// step, not in half-Å steps across the whole distance, and every score stays finite.
TEST(TmScore, FarApartPairsFinishWithFiniteScores) {
  std::vector<double> fixed, model;
  vk_test::Lcg64 rng(3);
  for (int k = 0; k < 12; ++k)
    for (int i = 0; i < 3; ++i) {
      fixed.push_back(1e9 * (rng.uniform() - 0.5));
      model.push_back(1e9 * (rng.uniform() - 0.5));
    }
  const TmScoreResult r = tmScore(model.data(), fixed.data(), 12, 12);
  EXPECT_TRUE(std::isfinite(r.tmScore));
  EXPECT_GE(r.tmScore, 0);
  EXPECT_LE(r.tmScore, 1);
  EXPECT_EQ(r.tmScore, tmScoreOf(r.transform, model.data(), fixed.data(), 12, r.d0, 12));
}

TEST(TmScore, FewOrNoPairsStillGiveFiniteScores) {
  const std::vector<double> ref = caOf(readTable(vk_test::dataFile("1A8O.pdb")));
  const std::vector<double> model = moved(ref, 1.0, 3);
  for (std::size_t n : {1, 2, 3, 4, 5}) {
    const TmScoreResult r = tmScore(model.data(), ref.data(), n, 70);
    EXPECT_TRUE(std::isfinite(r.tmScore)) << n;
    EXPECT_GT(r.tmScore, 0) << n;
    EXPECT_LE(r.tmScore, (double)n / 70 + 1e-12) << n;
    EXPECT_LE(r.gdt.ts, (double)n / 70 + 1e-12) << n;
  }
  const TmScoreResult none = tmScore(model.data(), ref.data(), 0, 70);
  EXPECT_EQ(none.tmScore, 0);
  EXPECT_EQ(none.gdt.ts, 0);
  EXPECT_EQ(none.transform.rotation[0][0], 1);
}

TEST(ResidueMatching, SequenceOnARenumberedCopyWithGapsGivesTheNumberPairs) {
  // The reference, and a copy with residues deleted, renumbered 1..N and its chain renamed.
  const std::string refPath = vk_test::dataFile("1A8O.pdb");
  const AtomTable ref = readTable(refPath);
  const std::vector<int> deleted = {155, 156, 170, 171, 172, 200};
  std::vector<std::string> gapped, renumbered;
  int lastOld = -1000, next = 0;
  for (const std::string& l : vk_test::readLines(refPath)) {
    if (l.compare(0, 6, "ATOM  ") != 0) continue;
    const int num = std::stoi(l.substr(22, 4));
    if (std::find(deleted.begin(), deleted.end(), num) != deleted.end()) continue;
    gapped.push_back(l);
    if (num != lastOld) ++next, lastOld = num;
    char field[16];
    std::snprintf(field, sizeof field, "%4d", next);
    std::string m = l;
    m.replace(22, 4, field);
    m[21] = 'Z';
    renumbered.push_back(m);
  }
  const AtomTable byNumber = readTable(vk_test::writeTemp("gapped.pdb", gapped));
  const AtomTable bySequence = readTable(vk_test::writeTemp("renumbered.pdb", renumbered));
  ResidueMatching expected, got;
  matchResidues(ref, byNumber, MatchMode::number, ChainPairing::identifier, expected);
  ASSERT_EQ(expected.pairs.size(), ref.residueCount() - deleted.size());
  // By identifier the renamed chain has no partner; in order it pairs with the reference's chain.
  matchResidues(ref, bySequence, MatchMode::sequence, ChainPairing::identifier, got);
  EXPECT_TRUE(got.pairs.empty());
  matchResidues(ref, bySequence, MatchMode::sequence, ChainPairing::order, got);
  EXPECT_EQ(got.pairs, expected.pairs);
  ASSERT_EQ(got.alignments.size(), 1u);
  EXPECT_DOUBLE_EQ(got.alignments[0].alignment.identity(), 1.0);
  // Order matching pairs the k-th residue with the k-th: wrong past the first deletion.
  matchResidues(ref, bySequence, MatchMode::order, ChainPairing::identifier, got);
  EXPECT_EQ(got.pairs.size(), bySequence.residueCount());
  EXPECT_NE(got.pairs, expected.pairs);
}

TEST(ResidueMatching, NumberMatchingPairsChainsByIdentifierOrPosition) {
  using vk_test::atomLine;
  const std::string a = vk_test::writeTemp(
      "two_chains.pdb", {atomLine(1, " CA ", ' ', "ALA", 'A', 1, 0, 0, 0), atomLine(2, " CA ", ' ', "GLY", 'A', 2, 3.8f, 0, 0),
                         atomLine(3, " CA ", ' ', "SER", 'B', 1, 0, 5, 0), atomLine(4, " CA ", ' ', "THR", 'B', 2, 3.8f, 5, 0)});
  const std::string b = vk_test::writeTemp(
      "swapped.pdb", {atomLine(1, " CA ", ' ', "SER", 'B', 1, 0, 5, 0), atomLine(2, " CA ", ' ', "THR", 'B', 2, 3.8f, 5, 0),
                      atomLine(3, " CA ", ' ', "ALA", 'C', 1, 0, 0, 0), atomLine(4, " CA ", ' ', "GLY", 'C', 2, 3.8f, 0, 0)});
  const AtomTable ref = readTable(a), model = readTable(b);
  ResidueMatching m;
  matchResidues(ref, model, MatchMode::number, ChainPairing::identifier, m);
  EXPECT_EQ(m.pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}, {3, 1}}));
  matchResidues(ref, model, MatchMode::number, ChainPairing::order, m);
  EXPECT_EQ(m.pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
}

TEST(StructureScores, ScoresAgreeWithTheirPartsAndFailuresAreNamed) {
  const AtomTable ref = readTable(std::string(VORNASK_EXAMPLES) + "/1LCD_model1.pdb");
  const AtomTable model = readTable(std::string(VORNASK_EXAMPLES) + "/1LCD_model2.pdb");
  ScoreOptions opt;
  opt.match = MatchMode::number;
  StructureScores s;
  ASSERT_EQ(scoreStructures(ref, model, opt, s), ScoreFailure::none);
  // L counts the residues of ref with a CA: the protein, not the DNA.
  EXPECT_EQ(s.length, caResidueCount(ref));
  EXPECT_LT(s.length, ref.residueCount());
  EXPECT_EQ(s.caPairs.size(), s.length);
  EXPECT_LE(s.rmsd, s.plainRmsd);
  EXPECT_GT(s.lddt.global, 0.5);
  std::size_t withDistance = 0;
  for (double d : s.caDistance) withDistance += !std::isnan(d);
  EXPECT_EQ(withDistance, s.caPairs.size());

  // A reference without CA, and a model sharing no residue.
  const std::string noCa = vk_test::writeTemp("no_ca.pdb", {vk_test::atomLine(1, " N  ", ' ', "ALA", 'A', 1, 0, 0, 0)});
  EXPECT_EQ(scoreStructures(readTable(noCa), model, opt, s), ScoreFailure::refWithoutCa);
  const std::string far = vk_test::writeTemp("far.pdb", {vk_test::atomLine(1, " CA ", ' ', "ALA", 'Q', 900, 0, 0, 0)});
  EXPECT_EQ(scoreStructures(ref, readTable(far), opt, s), ScoreFailure::noPair);
}

TEST(TmScore, NeverBelowTheTmscoreProgramOnRecordedPairs) {
  // Values TMscore printed (4 decimals) for pairs matched by residue number, recorded with
  // tests/data/compare/make_tmscore_fixtures.py.
  const std::vector<std::string> lines = vk_test::readLines(vk_test::dataFile("compare/tmscore_oracle.txt"));
  int cases = 0;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string r, m;
    double tm, ts, ha;
    ASSERT_TRUE(in >> r >> m >> tm >> ts >> ha) << line;
    const AtomTable ref = readTable(vk_test::dataFile("compare/" + r)), model = readTable(vk_test::dataFile("compare/" + m));
    ScoreOptions opt;
    opt.match = MatchMode::number;
    StructureScores s;
    ASSERT_EQ(scoreStructures(ref, model, opt, s), ScoreFailure::none) << line;
    EXPECT_GE(s.tm.tmScore, tm - 1e-4) << line;
    EXPECT_GE(s.tm.gdt.ts, ts - 1e-4) << line;
    EXPECT_GE(s.tm.gdt.ha, ha - 1e-4) << line;
    // A search that finds more than the true maximum would be wrong: stay near the program's values.
    EXPECT_LT(s.tm.tmScore, tm + 0.01) << line;
    // The TM-score search alone (matrix --metric tm) reports the same TM-score and superposition.
    std::vector<std::pair<uint32_t, uint32_t>> caPairs;
    std::vector<double> moving, fixed;
    caPairCoordinates(ref, model, s.matching.pairs, caPairs, moving, fixed);
    TmScoreOptions alone;
    alone.gdt = false;
    const TmScoreResult t = tmScore(moving.data(), fixed.data(), caPairs.size(), s.length, alone);
    EXPECT_EQ(t.tmScore, s.tm.tmScore) << line;
    EXPECT_EQ(std::memcmp(&t.transform, &s.tm.transform, sizeof t.transform), 0) << line;
    EXPECT_EQ(t.gdt.ts, 0.0) << line;
    ++cases;
  }
  EXPECT_EQ(cases, 6);
}
