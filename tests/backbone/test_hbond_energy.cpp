// Backbone hydrogen-bond energies: resets, helix weights, strand weights, pair recording, patterns.
#include "backbone/hbond_energy.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "backbone/detail/hbond_scoring.hpp"
#include "backbone/secondary_structure.hpp"
#include "chains.hpp"

using namespace vornask;

using vornask::detail::helixPriorWeight;
using vornask::detail::recordHbondPair;

namespace {

void setPred(std::vector<point3f>& ch, const std::string& letters) {
  for (size_t k = 0; k < ch.size(); ++k) ch[k].ssPred = letters[k % letters.size()];
}

std::vector<point3f> caHelix(int n) {
  std::vector<point3f> ch(n);
  for (int k = 0; k < n; ++k) ch[k].ca = bbtest::helixCa(k);
  return ch;
}

// A real chain with ssPred from calcsse2.
std::vector<point3f> predictedChain(const char* file) {
  std::vector<point3f> ch = bbtest::readChain(file);
  std::vector<poseCoord> pose;
  std::vector<boneinfo> bone;
  backbonePose(ch, pose, bone);
  calcsse2(bone, static_cast<int>(bone.size()), pose);
  for (size_t k = 0; k < ch.size(); ++k) ch[k].ssPred = numtoss(bone[k].sstype);
  return ch;
}

}  // namespace

TEST(HbondEnergy, FewerThanSixResiduesOnlyReset) {
  for (int n : {0, 1, 5}) {
    std::vector<point3f> ch = bbtest::buildChain(5, 303.0f, 313.0f);
    for (point3f& p : ch) {
      p.ss = 'H';
      p.hbe[0] = p.hbe[1] = 3.0f;
      p.hbPartner[0] = p.hbPartner[1] = 2;
      p.hbType[0] = p.hbType[1] = 1;
      p.ssPred = 'H';
    }
    EXPECT_EQ(energyhbondcanc(ch, n), 0.0f) << n;
    EXPECT_EQ(energyhbondnhoc2(ch, n), 0.0) << n;
    for (int r = 0; r < n; ++r) {
      EXPECT_EQ(ch[r].ss, 'C');
      EXPECT_EQ(ch[r].hbPartner[0], -1);
      EXPECT_EQ(ch[r].hbPartner[1], -1);
      EXPECT_EQ(ch[r].hbType[0], -1);
      EXPECT_EQ(ch[r].hbe[1], 0.0f);
    }
  }
}

TEST(HbondEnergy, HelixWeightsFromGivenLetters) {
  struct Case {
    const char* letters;  // residues 0..5; the one window covers residues 1..4
    double weight;
  } cases[] = {
      {"CHHHHC", 1.5},  {"CCHHHC", 0.4}, {"CHHHCC", 0.4}, {"CHCHCC", 0.05}, {"CCHCHC", 0.05},
      {"CHCCHC", 0.0},  // ends H only: skipped
      {"CCHHCC", 0.0},  // two H, both in the middle
      {"CHHCHC", 0.0},  // three H without both middle ones
      {"CEHHHC", 0.0},  // an end given as strand
      {"CHHHEC", 0.0},
  };
  // The ideal window scores above 0.01, so its reward is (ln 0.01 + 8.51719) per unit weight.
  const double perWeight = std::log(0.01) + 8.51719;
  for (const Case& c : cases) {
    const std::string s = c.letters;
    EXPECT_DOUBLE_EQ(helixPriorWeight(s[1], s[2], s[3], s[4]), c.weight) << s;
    std::vector<point3f> ch = caHelix(6);
    setPred(ch, s);
    const float e = energyhbondcanc(ch, 6);
    EXPECT_NEAR(e, -perWeight * c.weight, 1e-5) << s;
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(ch[r].ss, c.weight > 0 ? 'H' : 'C') << s;
  }
}

TEST(HbondEnergy, IdealHelixIsLabelledByBothEnergies) {
  std::vector<point3f> ch = bbtest::buildChain(16, 303.0f, 313.0f, "AEKLR");
  setPred(ch, "H");
  const float ecanc = energyhbondcanc(ch, 16);
  for (int r = 1; r <= 14; ++r) EXPECT_EQ(ch[r].ss, 'H') << r;
  EXPECT_LT(ecanc, -10.0f);
  const double enhoc = energyhbondnhoc2(ch, 16);
  EXPECT_LT(enhoc, -10.0);
  int helix = 0;
  for (const point3f& p : ch) helix += p.ss == 'H';
  EXPECT_GE(helix, 12);
  // tor2stroh placed the carbonyl oxygens.
  EXPECT_NEAR(bbtest::distance(ch[3].o, ch[3].c), 1.229f, 1e-3f);
}

TEST(HbondEnergy, RealChainsScore) {
  for (const char* file : {"1A8O.pdb", "1LCD.pdb", "2BEG.pdb", "pept.pdb", "disordered.pdb"}) {
    std::vector<point3f> ch = predictedChain(file);
    const int n = static_cast<int>(ch.size());
    const bool protein = n > 50;
    std::vector<point3f> copy = ch;
    const float e1 = energyhbondcanc(ch, n);
    const double e2 = energyhbondnhoc2(copy, n);
    EXPECT_TRUE(std::isfinite(e1)) << file;
    EXPECT_TRUE(std::isfinite(e2)) << file;
    if (protein) {
      EXPECT_LT(e1, 0.0f) << file;
      EXPECT_LT(e2, 0.0) << file;
    }
    for (const std::vector<point3f>* c : {&ch, &copy})
      for (int r = 0; r < n; ++r) {
        const point3f& p = (*c)[r];
        EXPECT_TRUE(p.ss == 'H' || p.ss == 'E' || p.ss == 'C');
        for (int s = 0; s < 2; ++s) {
          // Partners are recorded on both sides or cleared together with the score.
          if (p.hbPartner[s] < 0) {
            EXPECT_EQ(p.hbe[s], 0.0f);
          } else {
            EXPECT_GT(p.hbe[s], 0.0f);
            EXPECT_EQ(p.ss, 'E');
            EXPECT_TRUE(p.hbPartner[s] >= 1 && p.hbPartner[s] < n - 1);
          }
        }
      }
  }
  // The β fibril forms strand pairs in both models.
  std::vector<point3f> beg = predictedChain("2BEG.pdb");
  energyhbondcanc(beg, static_cast<int>(beg.size()));
  int paired = 0;
  for (const point3f& p : beg) paired += p.hbPartner[0] >= 0 || p.hbPartner[1] >= 0;
  EXPECT_GT(paired, 10);
}

TEST(HbondEnergy, StrandWeightsScaleThePairScores) {
  std::vector<point3f> base = bbtest::readChain("2BEG.pdb");
  const int n = static_cast<int>(base.size());
  std::vector<point3f> coil = base, strand = base;
  setPred(coil, "C");
  setPred(strand, "E");
  energyhbondcanc(coil, n);
  energyhbondcanc(strand, n);
  // Every pair has weight 0.2 in the first chain and 0.3 in the second: the same partners, scores
  // half as large again.
  int mutual = -1, slot = -1;
  for (int r = 0; r < n; ++r)
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(coil[r].hbPartner[s], strand[r].hbPartner[s]);
      EXPECT_NEAR(strand[r].hbe[s], 1.5f * coil[r].hbe[s], 1e-5f);
      const int m = coil[r].hbPartner[s];
      if (mutual < 0 && m >= 0 && (coil[m].hbPartner[0] == r || coil[m].hbPartner[1] == r)) mutual = r, slot = s;
    }
  ASSERT_GE(mutual, 0);
  // One residue given 'E': its pairs weigh 0.4, twice the coil weight and more than two strands' 0.3.
  const int partner = coil[mutual].hbPartner[slot];
  std::vector<point3f> one = base;
  setPred(one, "C");
  one[mutual].ssPred = 'E';
  energyhbondcanc(one, n);
  EXPECT_EQ(one[mutual].hbPartner[slot], partner);
  EXPECT_EQ(one[mutual].hbe[slot], 2.0f * coil[mutual].hbe[slot]);
  EXPECT_GT(one[mutual].hbe[slot], strand[mutual].hbe[slot]);
}

TEST(HbondEnergy, RecordingReleasesAnOldPartner) {
  struct Case {
    const char* what;
    int otherSlotOfOld;  // partner of the old partner's other slot before the takeover (-1 none)
    double newScore;
    bool takesOver;
    char oldEndsAs;
  } cases[] = {
      {"better pair, old partner left alone", -1, 2.0, true, 'C'},
      {"better pair, old partner keeps another", 8, 2.0, true, 'E'},
      {"equal score does not replace", -1, 1.0, false, 'E'},
  };
  for (const Case& c : cases) {
    std::vector<point3f> ch(12);
    recordHbondPair(ch, 2, 0, 5, 1, 1.0, 0);  // parallel: 2 slot 0, 5 slot 1
    ASSERT_EQ(ch[2].hbPartner[0], 5);
    ASSERT_EQ(ch[5].hbPartner[1], 2);
    if (c.otherSlotOfOld >= 0) ch[5].hbPartner[0] = c.otherSlotOfOld;
    recordHbondPair(ch, 2, 0, 9, 1, c.newScore, 1);
    if (c.takesOver) {
      EXPECT_EQ(ch[2].hbPartner[0], 9) << c.what;
      EXPECT_EQ(ch[2].hbType[0], 1) << c.what;
      EXPECT_FLOAT_EQ(ch[2].hbe[0], 2.0f) << c.what;
      EXPECT_EQ(ch[5].hbPartner[1], -1) << c.what;
      EXPECT_EQ(ch[5].hbe[1], 0.0f) << c.what;
      EXPECT_EQ(ch[9].hbPartner[1], 2) << c.what;
      EXPECT_EQ(ch[9].ss, 'E') << c.what;
    } else {
      EXPECT_EQ(ch[2].hbPartner[0], 5) << c.what;
      EXPECT_EQ(ch[5].hbPartner[1], 2) << c.what;
      EXPECT_EQ(ch[9].hbPartner[1], 2) << c.what;  // the new residue's own slot was empty
    }
    EXPECT_EQ(ch[2].ss, 'E') << c.what;
    EXPECT_EQ(ch[5].ss, c.oldEndsAs) << c.what;
  }
}

TEST(HbondEnergy, EqualPatternSumsKeepTheEarlierPattern) {
  // Six residues sharing one N, H, O and C position, except residue 4 whose N and O are far away:
  // patterns 0 and 3 (which use N(4) and O(4)) are long, patterns 1 and 2 have equal sums.
  std::vector<point3f> ch(6);
  const float a = 25.0f * 3.1415927f / 180.0f;
  for (int r = 0; r < 6; ++r) {
    ch[r].ca = setv(static_cast<float>(r), 10.0f, 0.0f);
    ch[r].n = setv(0.0f, 0.0f, 0.0f);
    ch[r].h = setv(1.0f, 0.0f, 0.0f);
    ch[r].o = setv(2.9f, 0.0f, 0.0f);  // H...O 1.9 Å, N-H...O straight
    ch[r].c = setv(2.9f + 1.23f * std::cos(a), 1.23f * std::sin(a), 0.0f);  // H...O=C 155°
    ch[r].ssPred = 'C';
  }
  ch[4].n = setv(50.0f, 0.0f, 0.0f);
  ch[4].o = setv(60.0f, 0.0f, 0.0f);
  const double e = energyhbondnhocPlaced(ch, 6);
  // Pattern 1: residue 1 in slot 1, residue 4 in slot 0.
  EXPECT_EQ(ch[1].hbType[1], 1);
  EXPECT_EQ(ch[1].hbPartner[1], 4);
  EXPECT_EQ(ch[4].hbType[0], 1);
  EXPECT_EQ(ch[4].hbPartner[0], 1);
  EXPECT_EQ(ch[1].hbPartner[0], -1);
  EXPECT_EQ(ch[4].hbPartner[1], -1);
  EXPECT_EQ(ch[1].ss, 'E');
  EXPECT_EQ(ch[4].ss, 'E');
  // Both bonds are good (p above 0.001), so each side scores (ln 0.001 + c) / c * 0.2 * 16.118096,
  // and each residue with one partner adds 1.5.
  const double c = 19.113828;
  const double pair = (std::log(0.001) + c) / c * 0.2 * 16.118096;
  EXPECT_NEAR(ch[1].hbe[1], pair, 1e-5);
  EXPECT_NEAR(e, -3.0 * (2.0 * static_cast<float>(pair) + 3.0), 1e-5);
}
