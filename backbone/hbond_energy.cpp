// Backbone hydrogen-bond energies.
#include "hbond_energy.hpp"

#include <algorithm>
#include <cmath>

#include "../geometry/gaussian.hpp"
#include "detail/beta_pair.hpp"
#include "detail/ca_pair_grid.hpp"
#include "detail/helix_window.hpp"
#include "detail/hbond_scoring.hpp"
#include "detail/point_helpers.hpp"
#include "detail/tables.hpp"
#include "moves.hpp"

namespace vornask {

namespace {

namespace bbtab = detail::bbtab;
using detail::angvDeg;
using detail::BetaPairAtoms;
using detail::CaPairGrid;
using detail::betaPairClass;
using detail::betaPairFeatures;
using detail::dist;
using detail::helixPriorWeight;
using detail::recordHbondPair;
using detail::tau;

// -(x - mu)^2 / (2 sigma^2) in double, rounded to float.
inline float termD(double x, double mu, double sd) {
  const double diff = x - mu;
  return static_cast<float>(-(diff * diff) / (2.0 * sd * sd));
}

// Caps n to the range 0..chain.size(), so callers may pass any count.
int clampCount(const std::vector<point3f>& chain, int n) {
  if (n > static_cast<int>(chain.size())) n = static_cast<int>(chain.size());
  return n < 0 ? 0 : n;
}

void resetLabels(std::vector<point3f>& chain, int n) {
  for (int r = 0; r < n; ++r) {
    point3f& p = chain[r];
    p.hbe[0] = p.hbe[1] = 0.0f;
    p.hbPartner[0] = p.hbPartner[1] = -1;
    p.hbType[0] = p.hbType[1] = -1;
    p.ss = 'C';
  }
}

// Strand weight from the given letters of the two residues.
inline double strandWeight(char a, char b) {
  // Both residues 'E' gives 0.3, one gives 0.4 and neither gives 0.2.
  const int e = (a == 'E') + (b == 'E');
  return e == 2 ? 0.3 : (e == 1 ? 0.4 : 0.2);
}

// Sum of the pair scores plus the bonus for one or two partners, negated with the helix score.
double totalEnergy(const std::vector<point3f>& chain, int n, double helix) {
  // A residue with one partner adds 1.5. A residue with two partners adds 2, plus 1 when both bond
  // types are parallel (0-1) or 1.5 when both are antiparallel (2-3). For example, helix 10 with s
  // = 4 returns -(10 + 12) = -22. With nothing recorded, the result is 0.
  double s = 0.0;
  for (int r = 0; r < n; ++r) {
    const point3f& p = chain[r];
    s += p.hbe[0];
    s += p.hbe[1];
    const bool a = p.hbPartner[0] >= 0, b = p.hbPartner[1] >= 0;
    if (a != b) {
      s += 1.5;
    } else if (a && b) {
      s += 2.0;
      const bool par = p.hbType[0] >= 0 && p.hbType[0] <= 1 && p.hbType[1] >= 0 && p.hbType[1] <= 1;
      const bool anti = p.hbType[0] >= 2 && p.hbType[0] <= 3 && p.hbType[1] >= 2 && p.hbType[1] <= 3;
      if (par) s += 1.0;
      else if (anti) s += 1.5;
    }
  }
  return -(helix + 3.0 * s);
}

// Slots of residues i and j for a pair class or pattern.
inline void pairSlots(int type, int& si, int& sj) {
  // Patterns 0 and 1 use opposite slots in the two residues, 2 uses slot 0 in both and 3 uses slot
  // 1 in both; any other value falls to slot 1 in both.
  switch (type) {
    case 0: si = 0; sj = 1; break;
    case 1: si = 1; sj = 0; break;
    case 2: si = 0; sj = 0; break;
    default: si = 1; sj = 1; break;
  }
}

// Calls visit(i, j) for every strand pair candidate in order: i from 1 to n-5, j from i+3 to n-2
// ascending, neither given 'H', with |CA(i) - CA(j)| <= cutoff (the float distance compared in
// double). Far pairs are skipped through a cell grid over the Cα positions.
template <class Visit>
void forEachStrandPair(const std::vector<point3f>& ch, int n, double cutoff, Visit visit) {
  // The bounds i ≥ 1, i ≤ n-5 and j ≤ n-2 keep the neighbours i-1, i+2, j-1 and j+1 used by the
  // pair scorers inside the chain.
  std::vector<point3d> cas(n);
  for (int r = 0; r < n; ++r) cas[r] = ch[r].ca;
  CaPairGrid grid;
  grid.build(cas, std::vector<char>(), static_cast<float>(cutoff));
  std::vector<int> cand;
  for (int i = 1; i <= n - 5; ++i) {
    if (ch[i].ssPred == 'H') continue;
    grid.candidates(i, i + 3, n - 2, cand);
    for (int j : cand) {
      if (ch[j].ssPred == 'H') continue;
      // The grid only narrows the candidates; this exact distance test decides.
      if (dist(ch[i].ca, ch[j].ca) > cutoff) continue;
      visit(i, j);
    }
  }
}

// Scores the strand pair (i, j) by its best two-bond pattern and records it when it passes.
void scoreNhocPair(std::vector<point3f>& ch, int i, int j) {
  // Donor and acceptor residues of the two bonds of each pattern.
  const int donor[4][2] = {{j, i + 1}, {i, j + 1}, {j + 1, i + 1}, {j, i}};
  const int acceptor[4][2] = {{i - 1, j}, {j - 1, i}, {i - 1, j - 1}, {i, j}};
  float dA[4], dB[4];
  int best = 0;
  float bestSum = 0.0f;
  // Keeps the pattern whose two donor–acceptor N–O distances sum lowest. The strict < means a tie
  // keeps the lower pattern index.
  for (int pt = 0; pt < 4; ++pt) {
    dA[pt] = dist(ch[acceptor[pt][0]].o, ch[donor[pt][0]].n);
    dB[pt] = dist(ch[donor[pt][1]].n, ch[acceptor[pt][1]].o);
    const float s = dA[pt] + dB[pt];
    if (pt == 0 || s < bestSum) {
      best = pt;
      bestSum = s;
    }
  }
  // The pair is rejected when either bond of the best pattern exceeds 6.8 Å.
  if (dA[best] > 6.8 || dB[best] > 6.8) return;
  // Table rows 2..5 belong to patterns 0..3; rows 0 and 1 hold the two helix bonds.
  const double* mu = bbtab::nhocmeanval[2 + best];
  const double* sd = bbtab::nhocstdval[2 + best];
  double sum = 0.0;
  // Each bond adds three Gaussian log terms: the H–O distance, the angle at O between O→H and O→C,
  // and the angle between O→H and N→H.
  for (int b = 0; b < 2; ++b) {
    const point3f& D = ch[donor[best][b]];
    const point3f& A = ch[acceptor[best][b]];
    const point3d v = minu(D.h, A.o);
    const float d = norm(v);
    const double atO = angvDeg(v, minu(A.c, A.o));
    const double atH = angvDeg(v, minu(D.h, D.n));
    sum += termD(d, mu[0], sd[0]);
    sum += termD(atO, mu[1], sd[1]);
    sum += termD(atH, mu[2], sd[2]);
  }
  const double p = std::exp(sum);
  const bool parallel = best <= 1;
  const double threshold = parallel ? 5e-9 : 1e-9;
  const double c = parallel ? 19.113828 : 20.723266;
  // The negated test also rejects a NaN product. Patterns 0 and 1 count as parallel.
  if (!(p > threshold)) return;
  // p is capped at 0.001, so the bracket peaks near 0.639 for parallel pairs. With weight 0.3 that
  // peak gives about 3.09.
  const double e = ((std::log(std::min(p, 0.001)) + c) / c) * strandWeight(ch[i].ssPred, ch[j].ssPred) * 16.118096;
  int si, sj;
  pairSlots(best, si, sj);
  recordHbondPair(ch, i, si, j, sj, e, best);
}

// Scores the strand pair (i, j) with the float pair model and records it when it passes.
void scoreCancPair(std::vector<point3f>& ch, int i, int j) {
  // betaPairFeatures fills the thirty features from the Cα, N and C atoms; a negative class means
  // the pair fits none.
  float f[30];
  const BetaPairAtoms a{ch[i - 1].ca, ch[i].ca, ch[i + 1].ca, ch[i + 2].ca, ch[j - 1].ca, ch[j].ca,
                        ch[j + 1].ca, ch[i].n,  ch[j].n,      ch[i].c,      ch[j].c};
  betaPairFeatures(a, f);
  const int cls = betaPairClass(f);
  if (cls < 0) return;
  float expo = 0.0f;
  // Only the twelve features the class selects enter the exponent, each as -(diff²)/(2·sd²) in
  // float.
  for (int k = 0; k < 12; ++k) {
    const int feat = bbtab::pairClassFeatures[cls][k];
    const float mu = bbtab::pairMeanF[cls][feat];
    const float sd = bbtab::pairStdF[cls][feat];
    const float diff = f[feat] - mu;
    expo += -(diff * diff) / ((sd + sd) * sd);
  }
  const float p = std::exp(expo);
  if (!(p > bbtab::pairThreshold[cls])) return;
  const double c = bbtab::pairLogOffset[cls];
  // The 0.001 cap applies only to classes 0 and 2; classes 1 and 3 use p as is.
  const double q = (cls == 0 || cls == 2) ? std::min(p, 0.001f) : p;
  const double ws = static_cast<float>(strandWeight(ch[i].ssPred, ch[j].ssPred));
  const double e = ((std::log(q) + c) / c) * ws * 8.51719;
  int si, sj;
  pairSlots(cls, si, sj);
  recordHbondPair(ch, i, si, j, sj, e, cls);
}

double nhocScore(std::vector<point3f>& ch, int n) {
  double helix = 0.0;
  // With fewer than six residues nothing is scored, and the reset labels give an energy of 0.
  if (n < 6) return totalEnergy(ch, n, helix);

  // Helix windows: bonds O(k)...H(k+3) and O(k)...H(k+4).
  for (int k = 1; k <= n - 5; ++k) {
    const double w = helixPriorWeight(ch[k].ssPred, ch[k + 1].ssPred, ch[k + 2].ssPred, ch[k + 3].ssPred);
    if (w == 0.0) continue;
    const double g1 = dist(ch[k].ca, ch[k + 3].ca);
    const double g4 = dist(ch[k + 1].ca, ch[k + 2].ca);
    // The same gates as the Cα helix window: Cα k to k+3 at most 6.6 Å, and Cα k+1 to k+2 between
    // 3.4 and 4.2 Å.
    if (g1 > 6.6 || g4 < 3.4 || g4 > 4.2) continue;
    const float g = dist(ch[k - 1].ca, ch[k + 2].ca);
    const point3d O = ch[k].o, Ck = ch[k].c;

    const point3d v1 = minu(ch[k + 3].h, O);
    const float d1 = norm(v1);
    // Bond O(k)…H(k+3) must have 1.6 ≤ d < 5.0 Å, an angle at O of 70 to 140° and a torsion of 120
    // to 280.
    if (!(d1 >= 1.6 && d1 < 5.0)) continue;
    const double a1 = angvDeg(v1, minu(Ck, O));
    if (!(a1 >= 70 && a1 <= 140)) continue;
    const double a2 = angvDeg(v1, minu(ch[k + 3].h, ch[k + 3].n));
    const float t1 = tau(ch[k + 3].n, ch[k + 3].h, O, Ck);
    if (!(t1 >= 120 && t1 <= 280)) continue;

    const point3d v2 = minu(ch[k + 4].h, O);
    const float d2 = norm(v2);
    // Bond O(k)…H(k+4) must have 1.6 ≤ d < 5.0 Å, an angle at O of 100 to 170°, an angle at H of
    // at least 100° and a torsion of 100 to 230.
    if (!(d2 >= 1.6 && d2 < 5.0)) continue;
    const double a3 = angvDeg(v2, minu(Ck, O));
    if (!(a3 >= 100 && a3 <= 170)) continue;
    const double a4 = angvDeg(v2, minu(ch[k + 4].h, ch[k + 4].n));
    if (!(a4 >= 100)) continue;
    const float t2 = tau(ch[k + 4].n, ch[k + 4].h, O, Ck);
    if (!(t2 >= 100 && t2 <= 230)) continue;

    const double* m0 = bbtab::nhocmeanval[0];
    const double* s0 = bbtab::nhocstdval[0];
    const double* m1 = bbtab::nhocmeanval[1];
    const double* s1 = bbtab::nhocstdval[1];
    const double gd = static_cast<double>(g) - 5.2172;
    // The Cα k-1 to k+2 distance adds its own Gaussian term around 5.2172 Å, rounded to float
    // before the other eight terms join it.
    double sum = static_cast<float>(-(gd * gd) / 0.27025951109550483);
    sum += termD(d1, m0[0], s0[0]);
    sum += termD(a1, m0[1], s0[1]);
    sum += termD(a2, m0[2], s0[2]);
    sum += termD(t1, m0[3], s0[3]);
    sum += termD(d2, m1[0], s1[0]);
    sum += termD(a3, m1[1], s1[1]);
    sum += termD(a4, m1[2], s1[2]);
    sum += termD(t2, m1[3], s1[3]);
    const double p = std::exp(sum);
    if (p > 1e-7) {
      // For example, p ≥ 0.001 with weight 1.5 adds (−6.908 + 16.118)·1.5 ≈ 13.8. Residues k..k+3
      // are then labelled 'H', and overlapping windows label the same residues again.
      helix += (std::log(std::min(p, 0.001)) + 16.118096) * w;
      for (int t = 0; t < 4; ++t) ch[k + t].ss = 'H';
    }
  }

  // Strand pairs: the two-bond pattern with the shortest donor-acceptor distances.
  forEachStrandPair(ch, n, 8.0, [&](int i, int j) { scoreNhocPair(ch, i, j); });
  return totalEnergy(ch, n, helix);
}

}  // namespace

namespace detail {

// Either end 'E' gives 0. Otherwise "HHHH" gives 1.5, three H including both middle letters (as in
// "CHHH") gives 0.4, two H with exactly one in the middle (as in "HHCC") gives 0.05, and
// everything else gives 0.
double helixPriorWeight(char p0, char p1, char p2, char p3) {
  if (p0 == 'E' || p3 == 'E') return 0.0;
  const int h = (p0 == 'H') + (p1 == 'H') + (p2 == 'H') + (p3 == 'H');
  const bool m1 = p1 == 'H', m2 = p2 == 'H';
  if (h == 4) return 1.5;
  if (h == 3 && m1 && m2) return 0.4;
  if (h == 2 && m1 != m2) return 0.05;
  return 0.0;
}

void recordHbondPair(std::vector<point3f>& chain, int i, int si, int j, int sj, double score, int type) {
  const auto side = [&](int res, int s, int partner) {
    point3f& p = chain[res];
    // A slot takes a new bond only when the score beats the stored hbe. Slots start at 0, so
    // non-positive scores are never recorded.
    if (!(score > p.hbe[s])) return;
    p.hbe[s] = static_cast<float>(score);
    const int m = p.hbPartner[s];
    // The displaced partner loses its back-link only if its opposite slot still points here. It
    // becomes 'C' when it has no partner in slot s either.
    if (m >= 0 && static_cast<size_t>(m) < chain.size() && chain[m].hbPartner[1 - s] == res) {
      point3f& old = chain[m];
      old.hbe[1 - s] = 0.0f;
      old.hbPartner[1 - s] = -1;
      if (old.hbPartner[s] == -1) old.ss = 'C';
    }
    p.hbPartner[s] = partner;
    p.hbType[s] = type;
    p.ss = 'E';
    chain[partner].ss = 'E';
  };
  // The two sides are decided separately, so i may record j while j keeps a better earlier
  // partner.
  side(i, si, j);
  side(j, sj, i);
}

}  // namespace detail

float energyhbondcanc(std::vector<point3f>& chain, int n) {
  n = clampCount(chain, n);
  resetLabels(chain, n);
  double helix = 0.0;
  if (n < 6) return static_cast<float>(totalEnergy(chain, n, helix));
  std::vector<point3f>& ch = chain;

  // Helix windows over six Cα atoms k-1..k+4, weighted by the letters of k..k+3.
  for (int k = 1; k <= n - 5; ++k) {
    const float w = static_cast<float>(
        helixPriorWeight(ch[k].ssPred, ch[k + 1].ssPred, ch[k + 2].ssPred, ch[k + 3].ssPred));
    if (w == 0.0f) continue;
    // The window spans the Cα atoms of residues k-1..k+4, so k ≤ n-5 keeps k+4 inside the chain.
    const point3d win[6] = {ch[k - 1].ca, ch[k].ca, ch[k + 1].ca, ch[k + 2].ca, ch[k + 3].ca, ch[k + 4].ca};
    float g[7];
    if (!detail::helixWindowFeatures(win, g)) continue;
    double sum = 0.0;
    for (int t = 0; t < bbtab::kHelixTerms; ++t)
      sum += squgaussian(g[t], bbtab::helixStd[t], bbtab::helixMean[t]);
    const double p = std::exp(sum);
    // The threshold 0.0002 and the cap 0.01 differ from the explicit model. For example, p ≥ 0.01
    // with weight 1.5 adds (−4.605 + 8.517)·1.5 ≈ 5.87.
    if (p > 0.0002) {
      helix += (std::log(std::min(p, 0.01)) + 8.51719) * w;
      for (int t = 0; t < 4; ++t) ch[k + t].ss = 'H';
    }
  }

  // Strand pairs with the float pair model.
  forEachStrandPair(ch, n, 7.8, [&](int i, int j) { scoreCancPair(ch, i, j); });
  return static_cast<float>(totalEnergy(chain, n, helix));
}

double energyhbondnhoc2(std::vector<point3f>& chain, int n) {
  n = clampCount(chain, n);
  resetLabels(chain, n);
  // The return value of tor2stroh is not checked; scoring proceeds on whatever O and H it placed.
  if (n >= 1) tor2stroh(chain, n);
  return nhocScore(chain, n);
}

double energyhbondnhocPlaced(std::vector<point3f>& chain, int n) {
  n = clampCount(chain, n);
  resetLabels(chain, n);
  return nhocScore(chain, n);
}

}  // namespace vornask
