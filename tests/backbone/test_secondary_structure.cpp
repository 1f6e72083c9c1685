// Secondary-structure assignment: window rule, statistical assigner, runs and break windows.
#include "backbone/secondary_structure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "chains.hpp"
#include "geometry/random.hpp"

using namespace vornask;

using bbtest::helixCa;
using bbtest::helixCaList;

TEST(SecStr, WindowRuleClasses) {
  struct Case {
    float d13, d14, d15, d24, d25, d35;
    int code;
    const char* letter;
  } cases[] = {
      {5.45f, 5.18f, 6.37f, 5.45f, 5.18f, 5.45f, 2, "H"},
      {6.1f, 10.4f, 13.0f, 6.1f, 10.4f, 6.1f, 4, "E"},
      {2.0f, 5.18f, 6.37f, 5.45f, 5.18f, 5.45f, 1, "T"},   // d13 off the helix, d15 below 8: turn
      {6.1f, 10.4f, 14.5f, 6.1f, 10.4f, 6.1f, 1, "C"},     // strand window off by more than 1.42
      {5.45f, 5.18f, 6.37f, 5.45f, 7.3f, 5.45f, 1, "T"},   // one helix distance just outside 2.1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sec_str(c.d13, c.d14, c.d15, c.d24, c.d25, c.d35), c.code) << c.letter;
    EXPECT_EQ(sec_strx(c.d13, c.d14, c.d15, c.d24, c.d25, c.d35), c.letter);
  }
  EXPECT_EQ(numtoss(1), 'H');
  EXPECT_EQ(numtoss(2), 'E');
  EXPECT_EQ(numtoss(0), 'C');
  EXPECT_EQ(numtoss(4), 'C');
}

TEST(MakeSec, IdealHelixInnerResiduesAndShortChains) {
  const int len = 12;
  std::vector<int> sec(len, -7);
  std::vector<std::string> secx;  // grown by the routine
  make_sec(helixCaList(len), len, sec);
  make_secx(helixCaList(len), len, secx);
  ASSERT_EQ(secx.size(), static_cast<size_t>(len));
  for (int k = 0; k < len; ++k) {
    const bool inner = k >= 2 && k <= len - 3;
    EXPECT_EQ(sec[k], inner ? 2 : 1) << k;
    EXPECT_EQ(secx[k], inner ? "H" : "C") << k;
  }
  for (int n = 1; n < 5; ++n) {
    std::vector<int> s(n, -7);
    make_sec(helixCaList(n), n, s);
    for (int v : s) EXPECT_EQ(v, 1) << n;
  }
  // More residues claimed than Cα given: the missing windows are coil, nothing is read past the
  // list, and the output grows only to the Cα count.
  std::vector<int> s(8, -7);
  make_sec(helixCaList(6), 10, s);
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[2], 2);  // windows 0..4 and 1..5 are complete
  EXPECT_EQ(s[3], 2);
  for (int k = 4; k < 8; ++k) EXPECT_EQ(s[k], 1) << k;
  std::vector<std::string> x;
  make_secx(helixCaList(6), 1 << 30, x);
  EXPECT_EQ(x.size(), 6u);
}

namespace {
// Cα-only residue records over an ideal helix; N and C are absent.
void caOnlyHelix(int n, std::vector<boneinfo>& bone, std::vector<poseCoord>& pose) {
  bone.assign(n, boneinfo{});
  pose.clear();
  for (int k = 0; k < n; ++k) {
    const point3d p = helixCa(k);
    poseCoord c;
    c.xyz = std::vector<float>{p.x, p.y, p.z};
    c.elt = "CA";
    pose.push_back(c);
    bone[k].atomIndex[1] = k;
  }
}
std::vector<int> codes(const std::vector<boneinfo>& bone) {
  std::vector<int> v;
  for (const boneinfo& b : bone) v.push_back(b.sstype);
  return v;
}
}  // namespace

TEST(Calcsse2, IdealHelixMarksAllButTheEnds) {
  std::vector<boneinfo> bone;
  std::vector<poseCoord> pose;
  caOnlyHelix(14, bone, pose);
  for (boneinfo& b : bone) b.sstype = 9;
  calcsse2(bone, 14, pose);
  std::vector<int> want(14, 1);
  want.front() = want.back() = 0;
  EXPECT_EQ(codes(bone), want);
}

TEST(Calcsse2, ShortChainGetsTurnsOnly) {
  std::vector<boneinfo> bone;
  std::vector<poseCoord> pose;
  caOnlyHelix(5, bone, pose);
  calcsse2(bone, 5, pose);
  EXPECT_EQ(codes(bone), (std::vector<int>{0, 3, 3, 3, 0}));
}

TEST(Calcsse2, MissingAndBadAtomIndicesSkipWindows) {
  std::vector<boneinfo> bone;
  std::vector<poseCoord> pose;
  caOnlyHelix(12, bone, pose);
  bone[5].atomIndex[1] = -1;
  calcsse2(bone, 12, pose);
  EXPECT_EQ(codes(bone), (std::vector<int>{0, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 0}));

  // An index past the list, or naming an entry without three coordinates, is a missing atom too.
  caOnlyHelix(12, bone, pose);
  bone[5].atomIndex[1] = 1000;
  pose[6].xyz.resize(2);
  bone[3].atomIndex[0] = 99999;
  bone[3].atomIndex[2] = -5;
  calcsse2(bone, 40, pose);  // n beyond the records is capped
  for (int k : {4, 5, 6}) EXPECT_EQ(bone[k].sstype, 0) << k;
}

TEST(Calcsse2, StrandPairOverwritesAHelixMark) {
  // Residues 0..5 on an ideal helix (the window 0..5 marks 1..4); residue 4 also pairs with
  // residue 9. Residue 6 leaves the helix so the pair's torsion gate can pass; 8..10 and the N and
  // C atoms of 4 and 9 are a class-2 pair geometry well above its threshold.
  const point3d other[5] = {{-4.177f, 4.410f, 7.600f},  // residue 6
                            {-1.0f, 4.5f, 13.5f},       // residue 7
                            {1.392f, 1.107f, 11.990f},  // residues 8, 9, 10
                            {2.486f, -1.526f, 9.478f},
                            {0.654f, -4.848f, 9.261f}};
  std::vector<point3f> ch(11);
  for (int r = 0; r < 11; ++r) {
    ch[r].ca = r < 6 ? helixCa(r) : other[r - 6];
    ch[r].n = ch[r].c = ch[r].ca;  // present; only N and C of 4 and 9 enter the features
  }
  ch[4].n = setv(1.962f, 2.382f, 7.042f);
  ch[4].c = setv(1.259f, 1.851f, 6.310f);
  ch[9].n = setv(2.528f, -2.302f, 9.239f);
  ch[9].c = setv(2.144f, -2.484f, 9.654f);
  std::vector<poseCoord> pose;
  std::vector<boneinfo> bone;
  backbonePose(ch, pose, bone);
  calcsse2(bone, 11, pose);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(bone[r].sstype, 1) << r;
  EXPECT_EQ(bone[4].sstype, 2);
  EXPECT_EQ(bone[9].sstype, 2);
  // Without residue 0 the helix window is gone and the pair alone marks residue 4.
  bone[0].atomIndex[1] = -1;
  calcsse2(bone, 11, pose);
  EXPECT_EQ(bone[4].sstype, 2);
  EXPECT_NE(bone[2].sstype, 1);
}

TEST(Calcsse2, RealChainsFindTheirElements) {
  // 1A8O is an all-helix domain; 2BEG is a stack of β-strands.
  struct Case {
    const char* file;
    int code;
    double minFraction;
  } cases[] = {{"1A8O.pdb", 1, 0.5}, {"2BEG.pdb", 2, 0.2}};
  for (const Case& c : cases) {
    const std::vector<point3f> ch = bbtest::readChain(c.file);
    ASSERT_GT(ch.size(), 20u) << c.file;
    std::vector<poseCoord> pose;
    std::vector<boneinfo> bone;
    backbonePose(ch, pose, bone);
    calcsse2(bone, static_cast<int>(bone.size()), pose);
    int hits = 0;
    for (const boneinfo& b : bone) {
      EXPECT_TRUE(b.sstype >= 0 && b.sstype <= 3);
      hits += b.sstype == c.code;
    }
    EXPECT_GE(hits, c.minFraction * bone.size()) << c.file;
  }
}

TEST(Genesse, RunsOfEqualLetters) {
  std::vector<point3f> ch(7);
  const char* ss = "HHHEECC";
  for (int k = 0; k < 7; ++k) ch[k].ss = ss[k];
  std::vector<sssegment> seg(2);
  int count = -1;
  EXPECT_EQ(genesse(ch, 7, seg, count), 1);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(seg.size(), 7u);
  const sssegment want[3] = {{0, 2, 'H'}, {3, 4, 'E'}, {5, 6, 'C'}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(seg[k].start, want[k].start);
    EXPECT_EQ(seg[k].end, want[k].end);
    EXPECT_EQ(seg[k].type, want[k].type);
  }
  EXPECT_EQ(genesse(ch, 0, seg, count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(seg.empty());
  EXPECT_EQ(genesse(ch, 50, seg, count), 1);  // capped at the chain
  EXPECT_EQ(count, 3);
}

namespace {
// Records and an N/CA/C atom list whose Cα lie at the given points (N and C beside them).
void breakChain(const std::vector<point3d>& cas, std::vector<poseCoord>& pose, std::vector<boneinfo>& bone) {
  std::vector<point3f> ch(cas.size());
  for (size_t k = 0; k < cas.size(); ++k) {
    ch[k].ca = cas[k];
    ch[k].n = setv(cas[k].x, cas[k].y + 1.0f, cas[k].z);
    ch[k].c = setv(cas[k].x, cas[k].y - 1.0f, cas[k].z);
  }
  backbonePose(ch, pose, bone);
}
std::vector<point3d> line(int n, float step) {
  std::vector<point3d> v;
  for (int k = 0; k < n; ++k) v.push_back(setv(k * step, 0.0f, 0.0f));
  return v;
}
}  // namespace

TEST(GetLinLen, WindowCases) {
  std::vector<poseCoord> pose;
  std::vector<boneinfo> bone;
  std::vector<int> out;

  // Closer than 3.496 Å: the break is already bridged, nothing is printed.
  std::vector<point3d> cas = line(10, 3.8f);
  cas[5] = setv(cas[4].x + 3.4f, 0.0f, 0.0f);
  breakChain(cas, pose, bone);
  testing::internal::CaptureStdout();
  getLinLen(5, pose, bone, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out, (std::vector<int>{4, 5}));

  // An ordinary 3.8 Å step starts growing. With residue L-1 in a helix and R+1 not, the window
  // grows to the right; it stops as soon as its ends are closer than (l + 1) * 3.8 * 0.92.
  cas = line(10, 3.8f);
  cas[3] = setv(0.0f, 0.0f, 0.0f);
  cas[2] = setv(-3.8f, 0.0f, 0.0f);
  cas[4] = setv(3.8f, 0.0f, 0.0f);
  cas[5] = setv(3.0f, 3.0f, 0.0f);  // 4.2 Å from residue 3, below 2 * 3.8 * 0.92
  breakChain(cas, pose, bone);
  bone[2].sstype = 1;
  testing::internal::CaptureStdout();
  getLinLen(4, pose, bone, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out, (std::vector<int>{3, 5}));

  // Chain ends.
  breakChain(line(10, 3.8f), pose, bone);
  testing::internal::CaptureStdout();
  getLinLen(1, pose, bone, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ni = 0\n");
  EXPECT_EQ(out, (std::vector<int>{0, 1}));

  testing::internal::CaptureStdout();
  getLinLen(9, pose, bone, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ci = end\n");
  EXPECT_EQ(out, (std::vector<int>{8, 9}));

  // A straight chain never closes: a strand on the right forces growth left into the first residue.
  bone[5].sstype = 2;
  testing::internal::CaptureStdout();
  getLinLen(4, pose, bone, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ni = 0\n");
  EXPECT_EQ(out, (std::vector<int>{0, 4}));

  // Out-of-range break positions and a short atom list do not read past the lists.
  for (int a : {-3, 0, 25}) {
    testing::internal::CaptureStdout();
    getLinLen(a, pose, bone, out);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.size(), 2u);
    EXPECT_TRUE(said == "Ni = 0\n" || said == "Ci = end\n") << a;
  }
  pose.resize(12);  // only four residues have atoms
  testing::internal::CaptureStdout();
  getLinLen(3, pose, bone, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ci = end\n");
  EXPECT_EQ(out, (std::vector<int>{2, 3}));
}

TEST(GetLinLen, RandomGrowthIsReproducible) {
  std::vector<poseCoord> pose;
  std::vector<boneinfo> bone;
  breakChain(line(40, 3.8f), pose, bone);
  std::vector<int> first, second;
  mtRNG.seed(5489);
  testing::internal::CaptureStdout();
  getLinLen(20, pose, bone, first);
  const std::string said1 = testing::internal::GetCapturedStdout();
  mtRNG.seed(5489);
  testing::internal::CaptureStdout();
  getLinLen(20, pose, bone, second);
  const std::string said2 = testing::internal::GetCapturedStdout();
  EXPECT_EQ(first, second);
  EXPECT_EQ(said1, said2);
  // 21 steps on a straight line: the window is 22 residues wide and still contains the break.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1] - first[0], 22);
  EXPECT_LE(first[0], 19);
  EXPECT_GE(first[1], 20);
}
