// Secondary-structure assignment of backbone chains.
#include "secondary_structure.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "../geometry/constants.hpp"
#include "../geometry/gaussian.hpp"
#include "../geometry/random.hpp"
#include "tables.hpp"

namespace vornask {

namespace {

inline float dist(point3d a, point3d b) { return norm(minu(a, b)); }

inline float tau(point3d a, point3d b, point3d c, point3d d) {
  return phi(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, d.x, d.y, d.z);
}

// Dihedral shifted by half a turn: values up to 180 gain 180, larger ones lose 180.
inline float shifted(float t) { return t <= 180.0f ? t + 180.0f : t - 180.0f; }

inline bool finitePoint(point3d p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Window rule shared by sec_str and sec_strx: 2 helix, 4 strand, 1 otherwise.
int windowRule(float d13, float d14, float d15, float d24, float d25, float d35) {
  float delta = 2.1f;
  if (std::fabs(d15 - 6.37) < delta && std::fabs(d14 - 5.18) < delta && std::fabs(d25 - 5.18) < delta &&
      std::fabs(d13 - 5.45) < delta && std::fabs(d24 - 5.45) < delta && std::fabs(d35 - 5.45) < delta)
    return 2;
  delta = 1.42f;
  if (std::fabs(d15 - 13) < delta && std::fabs(d14 - 10.4) < delta && std::fabs(d25 - 10.4) < delta &&
      std::fabs(d13 - 6.1) < delta && std::fabs(d24 - 6.1) < delta && std::fabs(d35 - 6.1) < delta)
    return 4;
  return 1;
}

// The six window distances centred on residue k, or false when the window is incomplete.
bool windowDistances(const std::vector<std::vector<float>>& ca, int len, int k, float d[6]) {
  const int avail = std::min<long long>(len, static_cast<long long>(ca.size()));
  if (k - 2 < 0 || k + 2 >= avail) return false;
  point3d p[5];
  for (int t = 0; t < 5; ++t) {
    const std::vector<float>& v = ca[k - 2 + t];
    if (v.size() < 3) return false;
    p[t] = setv(v[0], v[1], v[2]);
  }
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
  const float g1 = dist(w[1], w[4]);
  if (g1 > 6.6) return -1.0;
  const float g4 = dist(w[2], w[3]);
  if (g4 < 3.4 || g4 > 4.2) return -1.0;
  const float g[7] = {dist(w[0], w[3]),
                      g1,
                      dist(w[2], w[5]),
                      dist(w[0], w[5]),
                      shifted(tau(w[0], w[1], w[2], w[3])),
                      shifted(tau(w[1], w[2], w[3], w[4])),
                      shifted(tau(w[2], w[3], w[4], w[5]))};
  double p = 1.0;
  for (int t = 0; t < bbtab::kHelixTerms; ++t)
    p *= static_cast<double>(expgaussian(g[t], bbtab::helixStd[t], bbtab::helixMean[t]));
  return p;
}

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
      return d15 < 8 ? "T" : "C";
  }
}

// Number of entries to write: len, but never growing the output past the Cα list.
static int outputLength(size_t have, size_t cas, int len) {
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

// ---- β-pair model ----

void betaPairFeatures(const BetaPairAtoms& a, float f[30]) {
  std::fill(f, f + 30, 0.0f);
  const point3d ni = unit(prod(minu(a.caIm, a.caI), minu(a.caIp, a.caI)));
  const point3d nj = unit(prod(minu(a.caJm, a.caJ), minu(a.caJp, a.caJ)));
  const point3d dirI = minu(a.caIm, a.caIp);
  const point3d dirJ = minu(a.caJm, a.caJp);
  const point3d ij = minu(a.caI, a.caJ);
  f[0] = dist(a.caIm, a.caJm);
  f[1] = dist(a.caI, a.caJ);
  f[2] = dist(a.caIp, a.caJp);
  f[3] = dist(a.caIm, a.caJp);
  f[4] = dist(a.caIp, a.caJm);
  f[5] = angv(ni, nj);
  f[7] = angv(dirI, dirJ);
  f[8] = angv(ni, ij);
  f[11] = angv(dirI, ij);
  f[12] = angv(dirJ, ij);
  f[13] = tau(a.caIm, a.caI, a.caIp, a.caIp2);
  f[15] = angv(minu(a.caIm, a.caI), minu(a.caIp, a.caI));
  f[16] = angv(minu(a.caJm, a.caJ), minu(a.caJp, a.caJ));
  f[17] = angv(nj, ij);
  f[26] = dist(a.nI, a.nJ);
  f[27] = dist(a.nI, a.cJ);
  f[28] = dist(a.cI, a.nJ);
  f[29] = dist(a.cI, a.cJ);
}

int betaPairClass(const float f[30]) {
  const float halfPi = 0.5f * kPi;
  const int cls = (f[7] < halfPi ? 0 : 2) + (f[8] < halfPi ? 0 : 1);
  const bbtab::PairGate& g = bbtab::pairGate[cls];
  // Every test is written as "passes when inside", so a feature that is not a number fails.
  const auto inside = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  if (!inside(f[15], 1.57, 2.7) || !inside(f[16], 1.57, 2.7)) return -1;
  if (!inside(f[1], g.f1Lo, g.f1Hi)) return -1;
  if (!inside(f[g.secondFeature], g.secondLo, g.secondHi)) return -1;
  const double t = f[13];
  if (!(t <= g.tauLowMax || inside(t, g.tauHighLo, g.tauHighHi))) return -1;
  if (g.f5AtMost ? !(f[5] <= g.f5Bound) : !(f[5] >= g.f5Bound)) return -1;
  return cls;
}

double betaPairTableScore(int cls, const float f[30]) {
  double score = 1.0;
  for (int k = 0; k < 12; ++k) {
    const int feat = bbtab::pairClassFeatures[cls][k];
    const float mu = bbtab::pairMeanF[cls][feat];
    const float sd = bbtab::pairStdF[cls][feat];
    const float diff = f[feat] - mu;
    const float d = diff * diff / (sd * (sd + sd));
    const double x = 100.0 * d;
    const int idx = (x >= 999.0 || !(x == x)) ? 999 : static_cast<int>(x);
    score *= static_cast<double>(expval[idx]);
  }
  return score;
}

// ---- Cell grid ----

uint64_t CaPairGrid::packKey(int64_t cx, int64_t cy, int64_t cz) {
  const int64_t off = int64_t(1) << 20;
  return (static_cast<uint64_t>(cx + off) << 42) | (static_cast<uint64_t>(cy + off) << 21) |
         static_cast<uint64_t>(cz + off);
}

bool CaPairGrid::cellOf(const point3d& p, int64_t c[3]) const {
  // Cell coordinates are clamped to 21 bits; far points share border cells, which only adds
  // candidates that the exact distance test then rejects.
  const double lim = double(int64_t(1) << 20) - 2.0;
  const float v[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(v[k])) return false;
    double q = std::floor(static_cast<double>(v[k]) / cell_);
    q = std::max(-lim, std::min(lim, q));
    c[k] = static_cast<int64_t>(q);
  }
  return true;
}

int CaPairGrid::findCell(uint64_t key) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t h = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);; h = (h + 1) & mask) {
    const int c = slots_[h];
    if (c < 0) return -1;
    if (cellKey_[c] == key) return c;
  }
}

void CaPairGrid::build(const std::vector<point3d>& pts, const std::vector<char>& valid, float cutoff) {
  // Cells a little wider than the cutoff: a pair within the cutoff always lies in adjacent cells.
  cell_ = cutoff + 0.5f;
  const size_t n = pts.size();
  entries_.clear();
  entries_.reserve(n);
  cells_.assign(3 * n, 0);
  valid_.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (i < valid.size() && !valid[i]) continue;
    int64_t c[3];
    if (!cellOf(pts[i], c)) continue;
    valid_[i] = 1;
    cells_[3 * i] = c[0];
    cells_[3 * i + 1] = c[1];
    cells_[3 * i + 2] = c[2];
    entries_.push_back({packKey(c[0], c[1], c[2]), static_cast<int>(i)});
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
  cellBegin_.clear();
  cellKey_.clear();
  for (size_t e = 0; e < entries_.size(); ++e)
    if (e == 0 || entries_[e].key != entries_[e - 1].key) {
      cellBegin_.push_back(static_cast<int>(e));
      cellKey_.push_back(entries_[e].key);
    }
  cellBegin_.push_back(static_cast<int>(entries_.size()));
  // A power-of-two table at most half full.
  size_t size = 2;
  int bits = 1;
  while (size < 2 * cellKey_.size()) size <<= 1, ++bits;
  shift_ = 64 - bits;
  slots_.assign(size, -1);
  const size_t mask = size - 1;
  for (size_t c = 0; c < cellKey_.size(); ++c) {
    size_t h = static_cast<size_t>((cellKey_[c] * 0x9E3779B97F4A7C15ull) >> shift_);
    while (slots_[h] >= 0) h = (h + 1) & mask;
    slots_[h] = static_cast<int>(c);
  }
}

void CaPairGrid::candidates(int i, int jmin, int jmax, std::vector<int>& out) const {
  out.clear();
  if (i < 0 || static_cast<size_t>(i) >= valid_.size() || !valid_[i] || jmin > jmax) return;
  const int64_t lim = (int64_t(1) << 20) - 2;
  const int64_t* c = &cells_[3 * static_cast<size_t>(i)];
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dz = -1; dz <= 1; ++dz) {
        const int64_t x = c[0] + dx, y = c[1] + dy, z = c[2] + dz;
        if (x < -lim || x > lim || y < -lim || y > lim || z < -lim || z > lim) continue;
        const int cell = findCell(packKey(x, y, z));
        if (cell < 0) continue;
        // Entries of one cell are sorted by index: skip to jmin and read up to jmax.
        const Entry* e = entries_.data() + cellBegin_[cell];
        const Entry* end = entries_.data() + cellBegin_[cell + 1];
        while (e != end && e->index < jmin) ++e;
        for (; e != end && e->index <= jmax; ++e) out.push_back(e->index);
      }
  std::sort(out.begin(), out.end());
}

// ---- Statistical assigner ----

void calcsse2(std::vector<boneinfo>& bone, int n, const std::vector<poseCoord>& pose) {
  if (n > static_cast<int>(bone.size())) n = static_cast<int>(bone.size());
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) bone[i].sstype = 0;

  // Atoms of each residue: 0 N, 1 CA, 2 C.
  std::vector<point3d> atoms(3 * static_cast<size_t>(n));
  std::vector<char> has(3 * static_cast<size_t>(n), 0);
  for (int r = 0; r < n; ++r)
    for (int k = 0; k < 3; ++k) {
      const int idx = bone[r].atomIndex[k];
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

  if (n >= 6) {
    // Helix windows: the four inner residues of a window that fits the model.
    point3d w[6];
    for (int i = 0; i + 5 < n; ++i) {
      bool ok = true;
      for (int t = 0; t < 6 && ok; ++t) {
        ok = hasCA(i + t);
        w[t] = CA(i + t);
      }
      if (!ok) continue;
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
    grid.build(cas, valid, 7.8f);
    std::vector<int> cand;
    float f[30];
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
        if (betaPairTableScore(cls, f) > bbtab::pairThreshold[cls]) {
          bone[i].sstype = 2;
          bone[j].sstype = 2;
        }
      }
    }
  }

  // Turns: short loops whose ends come close, over residues not in a helix or strand.
  for (int span = 3; span <= 5; ++span) {
    if (n <= span) break;
    for (int i = 0; i + span < n; ++i) {
      bool ok = true;
      for (int t = 0; t <= span && ok; ++t) ok = hasCA(i + t);
      if (!ok) continue;
      for (int t = 1; t < span && ok; ++t) ok = !inElement(bone[i + t].sstype);
      if (!ok) continue;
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
    return setv(v.size() > 0 ? v[0] : 0.0f, v.size() > 1 ? v[1] : 0.0f, v.size() > 2 ? v[2] : 0.0f);
  };
  const auto result = [&](int lo, int hi) { out.assign({lo, hi}); };

  if (a >= 1 && a <= last && static_cast<double>(dist(CA(a), CA(a - 1))) < 3.496) return result(a - 1, a);
  if (a <= 1) {
    std::cout << "Ni = 0" << std::endl;
    return result(0, a);
  }
  int L = a - 1, R = a;
  int l = 1;
  while (R < last) {
    const bool t = inElement(bone[L - 1].sstype);
    const bool u = inElement(bone[R + 1].sstype);
    if (t && !u) {
      ++R;
    } else if (u && !t) {
      --L;
    } else {
      const double r = randf0and1();
      if (2 * r - 1 >= 0)
        --L;
      else
        ++R;
    }
    const float D = dist(CA(R), CA(L));
    if (D < (l + 1) * 3.8 * 0.92 || l > 20) return result(L, R);
    if (L == 0) {
      std::cout << "Ni = 0" << std::endl;
      return result(0, R);
    }
    ++l;
  }
  std::cout << "Ci = end" << std::endl;
  result(L, last);
}

}  // namespace vornask
