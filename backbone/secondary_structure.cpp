// Secondary-structure assignment of backbone chains.
#include "secondary_structure.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "../geometry/gaussian.hpp"
#include "../geometry/random.hpp"
#include "detail/beta_pair.hpp"
#include "detail/ca_pair_grid.hpp"
#include "detail/helix_window.hpp"
#include "detail/point_helpers.hpp"
#include "detail/tables.hpp"
#include "../core/messages.hpp"

namespace vornask {

namespace {

namespace bbtab = detail::bbtab;
using detail::BetaPairAtoms;
using detail::CaPairGrid;
using detail::betaPairClass;
using detail::betaPairFeatures;
using detail::betaPairTableScore;
using detail::dist;

// Window rule shared by sec_str and sec_strx: 2 helix, 4 strand, 1 otherwise.
int windowRule(float d13, float d14, float d15, float d24, float d25, float d35) {
  // Helix test: all six distances must lie within 2.1 A of their helix values, so d15 must fall in
  // 4.27..8.47 A. It is tried first, so a window passing it is never tested for strand.
  float delta = 2.1f;
  if (std::fabs(d15 - 6.37) < delta && std::fabs(d14 - 5.18) < delta && std::fabs(d25 - 5.18) < delta &&
      std::fabs(d13 - 5.45) < delta && std::fabs(d24 - 5.45) < delta && std::fabs(d35 - 5.45) < delta)
    return 2;
  // The strand test is tighter (1.42 A). Its d15 range of 11.58..14.42 A does not overlap the
  // helix range, so at most one of the two tests can pass.
  delta = 1.42f;
  if (std::fabs(d15 - 13) < delta && std::fabs(d14 - 10.4) < delta && std::fabs(d25 - 10.4) < delta &&
      std::fabs(d13 - 6.1) < delta && std::fabs(d24 - 6.1) < delta && std::fabs(d35 - 6.1) < delta)
    return 4;
  return 1;
}

// The six window distances centred on residue k, or false when the window is incomplete.
bool windowDistances(const std::vector<std::vector<float>>& ca, int len, int k, float d[6]) {
  // Only residues below both len and ca.size() count. The window k-2..k+2 must fit inside them:
  // with 10 usable entries, residues 2..7 get a window and 0, 1, 8 and 9 do not.
  const int avail = std::min<long long>(len, static_cast<long long>(ca.size()));
  if (k - 2 < 0 || k + 2 >= avail) return false;
  point3d p[5];
  for (int t = 0; t < 5; ++t) {
    const std::vector<float>& v = ca[k - 2 + t];
    // One short entry makes the whole window incomplete, and the caller then keeps its coil value.
    if (v.size() < 3) return false;
    p[t] = setv(v[0], v[1], v[2]);
  }
  // The order of d matches the argument order of sec_str and sec_strx (d13, d14, d15, d24, d25,
  // d35).
  d[0] = dist(p[0], p[2]);  // d13
  d[1] = dist(p[0], p[3]);  // d14
  d[2] = dist(p[0], p[4]);  // d15
  d[3] = dist(p[1], p[3]);  // d24
  d[4] = dist(p[1], p[4]);  // d25
  d[5] = dist(p[2], p[4]);  // d35
  return true;
}

// Product of the helix Gaussians over one six-residue Cα window w[0..5] after its gates, or -1 when a
// gate rejects the window.
double helixWindowScore(const point3d* w) {
  float g[7];
  // A rejected window returns -1, which is below the 0.0002 threshold in calcsse2, so it never
  // marks a helix.
  if (!detail::helixWindowFeatures(w, g)) return -1.0;
  double p = 1.0;
  for (int t = 0; t < bbtab::kHelixTerms; ++t)
    p *= static_cast<double>(expgaussian(g[t], bbtab::helixStd[t], bbtab::helixMean[t]));
  return p;
}

// Only helix (1) and strand (2) count. Coil (0) and turn (3) do not, so the turn pass may relabel
// residues that are already turns.
inline bool inElement(char code) { return code == 1 || code == 2; }

}  // namespace

int sec_str(float d13, float d14, float d15, float d24, float d25, float d35) {
  return windowRule(d13, d14, d15, d24, d25, d35);
}

std::string sec_strx(float d13, float d14, float d15, float d24, float d25, float d35) {
  switch (windowRule(d13, d14, d15, d24, d25, d35)) {
    case 2:
      return "H";
    case 4:
      return "E";
    default:
      // Codes other than 2 and 4 land here. A coil window whose ends are closer than 8 A is called
      // a turn.
      return d15 < 8 ? "T" : "C";
  }
}

// Number of entries to write: len, but never growing the output past the Cα list.
static int outputLength(size_t have, size_t cas, int len) {
  // Example: have 0, cas 5, len 10 gives min(10, max(0, 5)) = 5. With have 12, the result is
  // min(10, max(12, 5)) = 10, so a `sec` that is already long enough gets all len entries written
  // even with fewer Cα entries.
  if (len <= 0) return 0;
  const size_t want = static_cast<size_t>(len);
  return static_cast<int>(std::min(want, std::max(have, std::min(want, cas))));
}

void make_sec(const std::vector<std::vector<float>>& ca, int len, std::vector<int>& sec) {
  const int out = outputLength(sec.size(), ca.size(), len);
  if (out == 0) return;
  if (sec.size() < static_cast<size_t>(out)) sec.resize(out);
  sec[0] = 1;
  float d[6];
  for (int k = 1; k < out; ++k) {
    // Each entry is reset to coil first, so residues without a full window lose any earlier value.
    sec[k] = 1;
    if (windowDistances(ca, len, k, d)) sec[k] = sec_str(d[0], d[1], d[2], d[3], d[4], d[5]);
  }
}

void make_secx(const std::vector<std::vector<float>>& ca, int len, std::vector<std::string>& sec) {
  const int out = outputLength(sec.size(), ca.size(), len);
  if (out == 0) return;
  if (sec.size() < static_cast<size_t>(out)) sec.resize(out);
  sec[0] = "C";
  float d[6];
  for (int k = 1; k < out; ++k) {
    sec[k] = "C";
    if (windowDistances(ca, len, k, d)) sec[k] = sec_strx(d[0], d[1], d[2], d[3], d[4], d[5]);
  }
}

char numtoss(int code) { return code == 1 ? 'H' : (code == 2 ? 'E' : 'C'); }

// ---- Statistical assigner ----

void calcsse2(std::vector<boneinfo>& bone, int n, const std::vector<poseCoord>& pose) {
  if (n > static_cast<int>(bone.size())) n = static_cast<int>(bone.size());
  if (n <= 0) return;
  // All labels are cleared here because the three passes below only set labels and never reset
  // them.
  for (int i = 0; i < n; ++i) bone[i].sstype = 0;

  // Atoms of each residue: 0 N, 1 CA, 2 C.
  std::vector<point3d> atoms(3 * static_cast<size_t>(n));
  std::vector<char> has(3 * static_cast<size_t>(n), 0);
  for (int r = 0; r < n; ++r)
    for (int k = 0; k < 3; ++k) {
      const int idx = bone[r].atomIndex[k];
      // A missing atom keeps has = 0 and a default point, and the has flags keep it out of every
      // measurement.
      if (idx < 0 || static_cast<size_t>(idx) >= pose.size() || pose[idx].xyz.size() < 3) continue;
      const std::vector<float>& v = pose[idx].xyz;
      atoms[3 * r + k] = setv(v[0], v[1], v[2]);
      has[3 * r + k] = 1;
    }
  const auto N = [&](int r) { return atoms[3 * r]; };
  const auto CA = [&](int r) { return atoms[3 * r + 1]; };
  const auto C = [&](int r) { return atoms[3 * r + 2]; };
  const auto hasCA = [&](int r) { return has[3 * r + 1] != 0; };
  const auto hasAll = [&](int r) { return has[3 * r] && has[3 * r + 1] && has[3 * r + 2]; };

  // The helix and strand passes need six residues. The turn pass below runs on its own and needs
  // only four.
  if (n >= 6) {
    // Helix windows: the four inner residues of a window that fits the model.
    point3d w[6];
    for (int i = 0; i + 5 < n; ++i) {
      bool ok = true;
      for (int t = 0; t < 6 && ok; ++t) {
        ok = hasCA(i + t);
        // w[t] is filled even for the atom that fails the check, but the window is then skipped,
        // so the value is never used.
        w[t] = CA(i + t);
      }
      if (!ok) continue;
      // A window scoring above 0.0002 marks its inner residues i+1..i+4 as helix. Overlapping
      // windows mark the same residues again without harm.
      if (helixWindowScore(w) > 0.0002)
        for (int t = 1; t <= 4; ++t) bone[i + t].sstype = 1;
    }

    // β pairs, i outer and j inner ascending; far pairs are skipped through the grid.
    std::vector<point3d> cas(n);
    std::vector<char> valid(n);
    for (int r = 0; r < n; ++r) {
      cas[r] = CA(r);
      valid[r] = hasCA(r);
    }
    CaPairGrid grid;
    // The 7.8 A cutoff is also rechecked at the distance test below, so extra candidates from the
    // grid change nothing.
    grid.build(cas, valid, 7.8f);
    std::vector<int> cand;
    float f[30];
    // The bounds keep i-1 and i+2 inside the chain.
    for (int i = 1; i <= n - 5; ++i) {
      if (!hasAll(i - 1) || !hasAll(i) || !hasAll(i + 1) || !hasCA(i + 2)) continue;
      grid.candidates(i, i + 3, n - 2, cand);
      for (int j : cand) {
        if (!hasAll(j - 1) || !hasAll(j) || !hasAll(j + 1) || !hasCA(j - 2)) continue;
        if (dist(CA(i), CA(j)) > 7.8) continue;
        const BetaPairAtoms a{CA(i - 1), CA(i), CA(i + 1), CA(i + 2), CA(j - 1), CA(j), CA(j + 1),
                              N(i),      N(j),  C(i),      C(j)};
        betaPairFeatures(a, f);
        const int cls = betaPairClass(f);
        if (cls < 0) continue;
        // A pair scoring above its class threshold marks both residues as strand. This pass runs
        // after the helix pass, so it overwrites helix labels.
        if (betaPairTableScore(cls, f) > bbtab::pairThreshold[cls]) {
          bone[i].sstype = 2;
          bone[j].sstype = 2;
        }
      }
    }
  }

  // Turns: short loops whose ends come close, over residues not in a helix or strand.
  for (int span = 3; span <= 5; ++span) {
    // A span needs span+1 residues, for example four residues for span 3.
    if (n <= span) break;
    for (int i = 0; i + span < n; ++i) {
      bool ok = true;
      for (int t = 0; t <= span && ok; ++t) ok = hasCA(i + t);
      if (!ok) continue;
      for (int t = 1; t < span && ok; ++t) ok = !inElement(bone[i + t].sstype);
      if (!ok) continue;
      // Example with span 3: if CA(i) is within 7.0 A of CA(i+3), residues i+1 and i+2 become
      // turns.
      if (dist(CA(i + span), CA(i)) <= 7.0)
        for (int t = 1; t < span; ++t) bone[i + t].sstype = 3;
    }
  }
}

// ---- Runs ----

int genesse(std::vector<point3f>& chain, int n, std::vector<sssegment>& seg, int& count) {
  if (n > static_cast<int>(chain.size())) n = static_cast<int>(chain.size());
  count = 0;
  if (n <= 0) {
    seg.clear();
    return 1;
  }
  // A chain of n residues has at most n runs, so seg is sized n.
  seg.assign(n, sssegment{});
  int start = 0;
  while (start < n) {
    const char type = chain[start].ss;
    int end = start;
    while (end + 1 < n && chain[end + 1].ss == type) ++end;
    seg[count].start = start;
    seg[count].end = end;
    seg[count].type = type;
    ++count;
    start = end + 1;
  }
  return 1;
}

// ---- Window around a chain break ----

void getLinLen(int a, const std::vector<poseCoord>& pose, const std::vector<boneinfo>& bone, std::vector<int>& out) {
  // Residues that have both a record and a Cα entry in the atom list.
  const long long records = std::min<long long>(static_cast<long long>(bone.size()),
                                                static_cast<long long>(pose.size() / 3));
  const int last = static_cast<int>(records) - 1;
  const auto CA = [&](int r) {
    const std::vector<float>& v = pose[3 * static_cast<size_t>(r) + 1].xyz;
    // Missing coordinates read as 0.
    return setv(v.size() > 0 ? v[0] : 0.0f, v.size() > 1 ? v[1] : 0.0f, v.size() > 2 ? v[2] : 0.0f);
  };
  const auto result = [&](int lo, int hi) { out.assign({lo, hi}); };

  // If the Cα atoms on both sides of the break are already closer than 3.496 A, the window is just
  // {a-1, a}.
  if (a >= 1 && a <= last && static_cast<double>(dist(CA(a), CA(a - 1))) < 3.496) return result(a - 1, a);
  if (a <= 1) {
    detail::Message(MessageLevel::info) << "Ni = 0" << '\n';
    return result(0, a);
  }
  // l counts the extension steps. The window starts with R - L = 1.
  int L = a - 1, R = a;
  int l = 1;
  while (R < last) {
    // L is at least 1 here, because L reaching 0 returns below, so bone[L-1] exists.
    const bool t = inElement(bone[L - 1].sstype);
    const bool u = inElement(bone[R + 1].sstype);
    if (t && !u) {
      ++R;
    } else if (u && !t) {
      --L;
    } else {
      // When both sides or neither side is in a helix or strand, a draw of 0.5 or more moves L and
      // a smaller draw moves R.
      const double r = randf0and1();
      if (2 * r - 1 >= 0)
        --L;
      else
        ++R;
    }
    const float D = dist(CA(R), CA(L));
    // After l steps, R - L = l + 1 gaps. Example: with l = 1, the ends must be closer than 2 * 3.8
    // * 0.92 = 6.992 A. After more than 20 steps the window is returned as it is.
    if (D < (l + 1) * 3.8 * 0.92 || l > 20) return result(L, R);
    if (L == 0) {
      detail::Message(MessageLevel::info) << "Ni = 0" << '\n';
      return result(0, R);
    }
    ++l;
  }
  // R has reached the last residue with a record, so the window runs to the chain end.
  detail::Message(MessageLevel::info) << "Ci = end" << '\n';
  result(L, last);
}

}  // namespace vornask
