// Backbone moves: internal coordinates, dependent atoms, local corrections, sweeps, helix extension.
#include "backbone/moves.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "backbone/secondary_structure.hpp"
#include "chains.hpp"
#include "geometry/random.hpp"

using namespace vornask;

using bbtest::buildChain;
using bbtest::distance;

namespace {

bool samePoint(point3d a, point3d b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool sameAtoms(const point3f& a, const point3f& b) {
  return samePoint(a.n, b.n) && samePoint(a.ca, b.ca) && samePoint(a.c, b.c);
}

// Selects atom 0 N, 1 CA, 2 C of a residue.
point3d& atom(point3f& p, int k) { return k == 0 ? p.n : (k == 1 ? p.ca : p.c); }

// The second next draw of randf0and1, without consuming anything.
double peekSecondDraw() {
  const std::mt19937 saved = mtRNG;
  randf0and1();
  const double v = randf0and1();
  mtRNG = saved;
  return v;
}

}  // namespace

TEST(Str2torp, MeasuresTheTorsionsAChainWasBuiltFrom) {
  std::vector<point3f> ch = buildChain(8, 240.0f, 130.0f, "AG");
  for (point3f& p : ch) p.len[0] = p.tor[0] = 5.0f;
  str2torp(ch, 8, 2, 7);
  for (int s = 2; s < 8; ++s) {
    EXPECT_NEAR(ch[s].tor[0], 130.0f, 1e-2f) << s;  // psi of s-1
    EXPECT_NEAR(ch[s].tor[1], 180.0f, 1e-2f) << s;
    EXPECT_NEAR(ch[s].tor[2], 240.0f, 1e-2f) << s;
    EXPECT_NEAR(ch[s].len[0], 1.329f, 1e-4f);
    EXPECT_NEAR(ch[s].len[1], 1.458f, 1e-4f);
    EXPECT_NEAR(ch[s].len[2], 1.525f, 1e-4f);
    EXPECT_NEAR(ch[s].ang[0], 116.2f, 1e-2f);
    EXPECT_NEAR(ch[s].ang[1], 121.7f, 1e-2f);
    EXPECT_NEAR(ch[s].ang[2], 111.0f, 1e-2f);
  }
  EXPECT_EQ(ch[1].len[0], 5.0f);  // outside a..b, residue 0 not set up for a = 2
  EXPECT_EQ(ch[0].len[0], 5.0f);
}

TEST(Str2torp, FirstResidueSetUp) {
  struct Case {
    int a;
    float len0, tor0;
    bool conventional;
  } cases[] = {{0, -1.0f, 7.0f, true}, {1, 3.0f, -2.0f, true}, {0, 3.0f, 7.0f, false}};
  for (const Case& c : cases) {
    std::vector<point3f> ch = buildChain(4, 303.0f, 313.0f);
    ch[0].len[0] = c.len0;
    ch[0].tor[0] = c.tor0;
    str2torp(ch, 4, c.a, 1);
    if (c.conventional) {
      for (float t : ch[0].tor) EXPECT_EQ(t, 180.0f) << c.a;
      EXPECT_EQ(ch[0].len[0], 2.46f);
      EXPECT_EQ(ch[0].ang[0], 116.617f);
      EXPECT_EQ(ch[0].ang[1], 121.614f);
    } else {
      EXPECT_EQ(ch[0].len[0], 3.0f);
      EXPECT_EQ(ch[0].tor[0], 7.0f);
    }
    EXPECT_NEAR(ch[0].len[1], 1.458f, 1e-4f);
    EXPECT_NEAR(ch[0].ang[2], 111.0f, 1e-2f);
    EXPECT_NEAR(ch[1].tor[2], 303.0f, 1e-2f);  // residue 1 measured as well
  }
  // Ranges outside the chain measure nothing outside it.
  std::vector<point3f> ch = buildChain(3, 303.0f, 313.0f);
  str2torp(ch, 3, -5, 40);
  EXPECT_NEAR(ch[2].tor[2], 303.0f, 1e-2f);
  std::vector<point3f> none;
  str2torp(none, 0, 0, 3);
}

TEST(Tor2stroh, PlacesDependentAtoms) {
  std::vector<point3f> ch = buildChain(5, 240.0f, 130.0f, "AGXY ");
  ASSERT_TRUE(tor2stroh(ch, 5));
  for (int r = 0; r < 5; ++r) {
    EXPECT_NEAR(distance(ch[r].h, ch[r].n), 0.987f, 1e-4f);
    EXPECT_NEAR(distance(ch[r].ha, ch[r].ca), 1.0505f, 1e-4f);
  }
  for (int r = 0; r < 4; ++r) EXPECT_NEAR(distance(ch[r].o, ch[r].c), 1.229f, 1e-4f);
  EXPECT_NEAR(distance(ch[4].o, ch[4].c), 1.2439f, 1e-4f);
  EXPECT_NEAR(distance(ch[0].cb, ch[0].ca), 1.52369f, 1e-4f);  // alanine row
  EXPECT_TRUE(samePoint(ch[1].cb, ch[1].ca));                  // glycine: CB at CA
  // 'X' (position 23 of the alphabet) takes the last row, tyrosine's, and so does an unknown or
  // blank letter through the default values: the same placement relative to the backbone.
  std::vector<point3f> y = ch;
  for (int r : {2, 4}) {
    y[r].aa = 'Y';
  }
  ASSERT_TRUE(tor2stroh(y, 5));
  EXPECT_TRUE(samePoint(ch[2].cb, y[2].cb));
  EXPECT_TRUE(samePoint(ch[4].cb, y[4].cb));
  EXPECT_NEAR(distance(ch[2].cb, ch[2].ca), 1.53251f, 1e-4f);
  EXPECT_FALSE(tor2stroh(ch, 0));
}

TEST(Tor2stroh, CollapsedResidueReportsFailure) {
  std::vector<point3f> ch = buildChain(3, 240.0f, 130.0f);
  ch[1].n = ch[1].ca = ch[1].c = setv(1.0f, 1.0f, 1.0f);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(tor2stroh(ch, 3));
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("wrong front coordinates"), std::string::npos);
}

TEST(SingleMove, CorrectionWindows) {
  // For each type: the moved and base atoms (0 N, 1 CA, 2 C; residue offset 0 = r, -1 = r-1).
  struct Pair {
    int movedRes, movedAtom, baseRes, baseAtom;
    float low, high, ideal;
  };
  const Pair forward[7] = {{0, 0, -1, 2, 1.263f, 1.413f, 1.338f}, {0, 0, -1, 1, 2.297f, 2.585f, 2.441f},
                           {0, 1, -1, 2, 2.302f, 2.590f, 2.446f}, {0, 1, -1, 1, 3.623f, 4.003f, 3.813f},
                           {0, 1, 0, 0, 1.38f, 1.54f, 1.46f},      {0, 2, 0, 1, 1.445f, 1.605f, 1.525f},
                           {0, 2, 0, 0, 2.34f, 2.58f, 2.46f}};
  const Pair backward[7] = {{-1, 2, 0, 0, 1.263f, 1.413f, 1.338f}, {-1, 2, 0, 1, 2.302f, 2.590f, 2.446f},
                            {-1, 1, 0, 0, 2.297f, 2.585f, 2.441f}, {-1, 1, 0, 1, 3.623f, 4.003f, 3.813f},
                            {-1, 1, -1, 2, 1.445f, 1.605f, 1.525f}, {-1, 0, -1, 1, 1.38f, 1.54f, 1.46f},
                            {-1, 0, -1, 2, 2.34f, 2.58f, 2.46f}};
  const int r = 2;
  for (int dir = 0; dir < 2; ++dir)
    for (int type = 0; type < 7; ++type) {
      const Pair& p = dir == 0 ? forward[type] : backward[type];
      const auto move = [&](std::vector<point3f>& ch) {
        dir == 0 ? singlemoveLMPf(ch, r, type) : singlemoveLMPb(ch, r, type);
      };
      const std::vector<point3f> ideal = buildChain(4, 303.0f, 313.0f);
      std::vector<point3f> ch = ideal;
      point3d& moved = atom(ch[r + p.movedRes], p.movedAtom);
      const point3d base = atom(ch[r + p.baseRes], p.baseAtom);
      // Inside the window: bit for bit unchanged.
      const float inside = distance(moved, base);
      ASSERT_TRUE(inside >= p.low && inside <= p.high) << dir << " " << type;
      move(ch);
      EXPECT_EQ(std::memcmp(ch.data(), ideal.data(), sizeof(point3f) * ch.size()), 0) << dir << " " << type;
      // Stretched past the window: back to the ideal distance along the same direction, nothing else moved.
      const point3d dirv = unit(minu(moved, base));
      moved = setv(base.x + dirv.x * (p.high + 0.3f), base.y + dirv.y * (p.high + 0.3f), base.z + dirv.z * (p.high + 0.3f));
      std::vector<point3f> before = ch;
      move(ch);
      EXPECT_NEAR(distance(moved, base), p.ideal, 1e-5f) << dir << " " << type;
      EXPECT_NEAR(dotv(unit(minu(moved, base)), dirv), 1.0f, 1e-5f);
      atom(before[r + p.movedRes], p.movedAtom) = moved;
      EXPECT_EQ(std::memcmp(ch.data(), before.data(), sizeof(point3f) * ch.size()), 0) << dir << " " << type;
      // Coincident atoms: nudged by 1e-4 on each axis (+ forward, - backward), then set to ideal.
      moved = base;
      move(ch);
      const double nudge = dir == 0 ? 1e-4 : -1e-4;
      const point3d off = minu(setv(static_cast<float>(base.x + nudge), static_cast<float>(base.y + nudge),
                                    static_cast<float>(base.z + nudge)),
                               base);
      const point3d want = scalx(unit(off), p.ideal);
      EXPECT_NEAR(moved.x - base.x, want.x, 1e-5f) << dir << " " << type;
      EXPECT_NEAR(moved.y - base.y, want.y, 1e-5f);
      EXPECT_NEAR(moved.z - base.z, want.z, 1e-5f);
      EXPECT_GT(want.x * nudge, 0.0);
    }
  // Types outside 0..6 and residues without a predecessor do nothing.
  const std::vector<point3f> ideal = buildChain(4, 303.0f, 313.0f);
  std::vector<point3f> ch = ideal;
  for (point3f& p : ch) p.ca = setv(p.ca.x + 5.0f, p.ca.y, p.ca.z);
  const std::vector<point3f> moved = ch;
  for (int type : {7, -1, 100}) {
    singlemoveLMPf(ch, 2, type);
    singlemoveLMPb(ch, 2, type);
  }
  for (int res : {0, 4, -3}) {
    singlemoveLMPf(ch, res, 3);
    singlemoveLMPb(ch, res, 3);
  }
  EXPECT_EQ(std::memcmp(ch.data(), moved.data(), sizeof(point3f) * ch.size()), 0);
}

TEST(Sweep, StartEqualsEndOnlyChecks) {
  std::vector<point3f> ch = buildChain(6, 303.0f, 313.0f);
  const std::mt19937 saved = mtRNG;
  EXPECT_EQ(mcfragsweepLMP2(ch, 6, 3, 3), 1);
  // Residue 3's own N-CA distance is not checked for start = end.
  ch[3].c = setv(ch[3].c.x + 3.0f, ch[3].c.y, ch[3].c.z);
  EXPECT_EQ(mcfragsweepLMP2(ch, 6, 3, 3), 1);
  ch[3].ca = setv(ch[3].ca.x + 1.0f, ch[3].ca.y, ch[3].ca.z);  // CA(3)-CA(2) out of its window
  const std::vector<point3f> before = ch;
  EXPECT_EQ(mcfragsweepLMP2(ch, 6, 3, 3), 0);
  EXPECT_EQ(std::memcmp(ch.data(), before.data(), sizeof(point3f) * ch.size()), 0);
  EXPECT_TRUE(mtRNG == saved);  // no correction was drawn
  EXPECT_EQ(mcfragsweepLMP2(ch, 6, 4, 2), 1);
}

TEST(Sweep, RestoresADistortedStretchReproducibly) {
  const std::vector<point3f> ideal = buildChain(12, 303.0f, 313.0f);
  std::vector<point3f> bent = ideal;
  for (int r = 4; r <= 8; ++r)
    for (int k = 0; k < 3; ++k) {
      point3d& a = atom(bent[r], k);
      a = setv(a.x + 0.35f * ((r + k) % 3 - 1), a.y + 0.3f * ((r * k) % 2), a.z - 0.25f);
    }
  std::vector<point3f> a = bent, b = bent;
  mtRNG.seed(5489);
  const int ra = mcfragsweepLMP2(a, 12, 4, 9);
  mtRNG.seed(5489);
  const int rb = mcfragsweepLMP2(b, 12, 4, 9);
  EXPECT_EQ(ra, 1);
  EXPECT_EQ(rb, ra);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(point3f) * a.size()), 0);
  // Every distance of the stretch in its window now.
  for (int r = 4; r <= 9; ++r) {
    const float cc = distance(a[r].ca, a[r - 1].ca);
    EXPECT_TRUE(cc >= 3.623f && cc <= 4.003f) << r << " " << cc;
    const float pep = distance(a[r].n, a[r - 1].c);
    EXPECT_TRUE(pep >= 1.263f && pep <= 1.413f) << r << " " << pep;
  }
  // Atoms outside the stretch are not moved: residue 3 and residue 9 (the end) keep theirs.
  EXPECT_TRUE(sameAtoms(a[3], bent[3]));
  EXPECT_TRUE(sameAtoms(a[9], bent[9]));
  // A stretch reaching past the chain is clipped to it.
  std::vector<point3f> c = bent;
  EXPECT_EQ(mcfragsweepLMP2(c, 12, 0, 30), 1);
}

namespace {
// A helix of residues 6..n-1 (ss 'H') after a coil stretch 0..5; or the reverse.
std::vector<point3f> helixChain(int n, int helixStart, int helixEnd) {
  std::vector<point3f> ch = buildChain(n, 303.0f, 313.0f, "AELKR");
  str2torp(ch, n, 0, n - 1);
  for (int r = 0; r < n; ++r) ch[r].ss = (r >= helixStart && r <= helixEnd) ? 'H' : 'C';
  return ch;
}
}  // namespace

TEST(MovementHel, NoHelixOrChainEndGivesNoTrial) {
  std::vector<point3f> coil = helixChain(12, 99, 99);
  EXPECT_EQ(movementhel(coil, 12), 0);

  // The only helix ends at the last residue: growing at the C-terminal end (v >= 0.5) is impossible.
  std::vector<point3f> ch = helixChain(12, 6, 11);
  mtRNG.seed(5489);
  while (peekSecondDraw() < 0.5) randf0and1();
  const std::vector<point3f> before = ch;
  std::vector<point3f> trial;
  EXPECT_EQ(movementhel(ch, 12, trial), 0);
  EXPECT_TRUE(trial.empty());
  EXPECT_EQ(std::memcmp(ch.data(), before.data(), sizeof(point3f) * ch.size()), 0);
}

TEST(MovementHel, GrowsTheHelixOnACopy) {
  struct Case {
    bool cTerminal;
    int helixStart, helixEnd, grown;
    bool badType;  // the grown residue's type index is past the table: the last row (Y) serves
  } cases[] = {{true, 2, 6, 7, false}, {false, 5, 9, 4, false}, {true, 2, 9, 10, false},
               {true, 2, 10, 11, false}, {false, 1, 9, 0, false}, {true, 2, 6, 7, true}};
  // Ideal helix torsions (phi, psi) of the residue letters of helixChain.
  const auto ideal = [](char aa, bool wantPhi) {
    switch (aa) {
      case 'L': return wantPhi ? 297.0f : 317.0f;
      case 'K': return wantPhi ? 299.0f : 317.0f;
      case 'Y': return wantPhi ? 299.0f : 313.0f;
      default: return wantPhi ? 297.0f : 319.0f;  // A, E, R
    }
  };
  for (const Case& c : cases) {
    std::vector<point3f> ch = helixChain(12, c.helixStart, c.helixEnd);
    if (c.badType) {
      ch[c.grown].aa = 'Y';
      ch[c.grown].aaIndex = 250;
    }
    mtRNG.seed(5489);
    while ((peekSecondDraw() >= 0.5) != c.cTerminal) randf0and1();
    const std::vector<point3f> before = ch;
    const std::mt19937 start = mtRNG;
    std::vector<point3f> trial;
    testing::internal::CaptureStdout();
    ASSERT_EQ(movementhel(ch, 12, trial), 1) << c.grown;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(trial.size(), ch.size());
    // The caller's chain is untouched; the same draws build the same trial, and the plain form
    // leaves the chain as it was.
    EXPECT_EQ(std::memcmp(ch.data(), before.data(), sizeof(point3f) * ch.size()), 0);
    std::vector<point3f> again;
    mtRNG = start;
    movementhel(ch, 12, again);
    EXPECT_EQ(std::memcmp(trial.data(), again.data(), sizeof(point3f) * trial.size()), 0);
    mtRNG = start;
    EXPECT_EQ(movementhel(ch, 12), 1);
    EXPECT_EQ(std::memcmp(ch.data(), before.data(), sizeof(point3f) * ch.size()), 0);
    // The peptide joining the grown residue to the helix has the ideal helix torsions.
    const int p = c.cTerminal ? c.grown - 1 : c.grown, q = p + 1;
    const auto dihedral = [](point3d a, point3d b, point3d cc, point3d d) {
      return phi(a.x, a.y, a.z, b.x, b.y, b.z, cc.x, cc.y, cc.z, d.x, d.y, d.z);
    };
    const point3f &P = trial[p], &Q = trial[q];
    EXPECT_NEAR(dihedral(P.n, P.ca, P.c, Q.n), ideal(P.aa, false), 2e-2f) << c.grown;
    EXPECT_NEAR(dihedral(P.ca, P.c, Q.n, Q.ca), 180.0f, 2e-2f) << c.grown;
    EXPECT_NEAR(dihedral(P.c, Q.n, Q.ca, Q.c), ideal(Q.aa, true), 2e-2f) << c.grown;
    EXPECT_NEAR(distance(Q.n, P.c), before[q].len[0], 1e-4f) << c.grown;
    EXPECT_FALSE(sameAtoms(trial[c.grown], before[c.grown])) << c.grown;
  }
}
