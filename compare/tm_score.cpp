// TM-score and GDT by the seeded superposition search.
#include "tm_score.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vornask {

double tmD0(uint32_t length) {
  const double d0 = 1.24 * std::cbrt((double)length - 15.0) - 1.8;
  return d0 < 0.5 ? 0.5 : d0;
}

double tmScoreOf(const RigidTransform& t, const double* moving, const double* fixed, std::size_t n,
                 double d0, uint32_t length) {
  if (length == 0) return 0;
  const double d0sq = d0 * d0;
  double sum = 0;
  for (std::size_t k = 0; k < n; ++k) sum += 1.0 / (1.0 + transformedDistance2(t, moving + 3 * k, fixed + 3 * k) / d0sq);
  return sum / (double)length;
}

namespace {

// The optimal superposition from the raw sums of a set of m pairs: coordinates (sa, sb) and
// products (sab[j][k] = sum of a_j b_k).
RigidTransform transformOfSums(const double sa[3], const double sb[3], const double sab[3][3], double m) {
  PairMoments pm;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) pm.S[j][k] = sab[j][k] - sa[j] * sb[k] / m;
  pm.n = (std::size_t)m;
  RigidTransform t;
  optimalRotation(pm, t.rotation);
  for (int i = 0; i < 3; ++i)
    t.translation[i] =
        (sb[i] - (t.rotation[i][0] * sa[0] + t.rotation[i][1] * sa[1] + t.rotation[i][2] * sa[2])) / m;
  return t;
}

// The optimal superposition of the pairs of `set`, centred on the set's centroids first.
RigidTransform transformOfSet(const double* moving, const double* fixed, const uint32_t* set, std::size_t m) {
  double ca[3] = {0, 0, 0}, cb[3] = {0, 0, 0};
  for (std::size_t i = 0; i < m; ++i)
    for (int d = 0; d < 3; ++d) {
      ca[d] += moving[3 * set[i] + d];
      cb[d] += fixed[3 * set[i] + d];
    }
  for (int d = 0; d < 3; ++d) ca[d] /= (double)m, cb[d] /= (double)m;
  PairMoments pm;
  for (std::size_t i = 0; i < m; ++i) {
    const double* a = moving + 3 * set[i];
    const double* b = fixed + 3 * set[i];
    const double x[3] = {a[0] - ca[0], a[1] - ca[1], a[2] - ca[2]};
    const double y[3] = {b[0] - cb[0], b[1] - cb[1], b[2] - cb[2]};
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) pm.S[j][k] += x[j] * y[k];
  }
  pm.n = m;
  RigidTransform t;
  optimalRotation(pm, t.rotation);
  for (int i = 0; i < 3; ++i)
    t.translation[i] = cb[i] - (t.rotation[i][0] * ca[0] + t.rotation[i][1] * ca[1] + t.rotation[i][2] * ca[2]);
  return t;
}

// Hashes of the sets a search has met, open addressing in a power-of-two table (0 is empty).
class SeenSets {
 public:
  explicit SeenSets(std::vector<uint64_t>& table) : t_(table) {
    t_.assign(256, 0);
    used_ = 0;
  }
  // True when the set was met before; records it otherwise.
  bool metBefore(uint64_t h) {
    h |= 1;
    if (2 * (used_ + 1) > t_.size()) grow();
    std::size_t mask = t_.size() - 1, i = (std::size_t)(h ^ (h >> 29)) & mask;
    while (t_[i] != 0) {
      if (t_[i] == h) return true;
      i = (i + 1) & mask;
    }
    t_[i] = h;
    ++used_;
    return false;
  }

 private:
  void grow() {
    std::vector<uint64_t> old(t_.size() * 2, 0);
    old.swap(t_);
    const std::size_t mask = t_.size() - 1;
    for (uint64_t h : old) {
      if (h == 0) continue;
      std::size_t i = (std::size_t)(h ^ (h >> 29)) & mask;
      while (t_[i] != 0) i = (i + 1) & mask;
      t_[i] = h;
    }
  }
  std::vector<uint64_t>& t_;
  std::size_t used_ = 0;
};

uint64_t setHash(const std::vector<uint32_t>& set, uint64_t mode) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (mode * 0xBF58476D1CE4E5B9ull) ^ set.size();
  for (uint32_t v : set) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0x94D049BB133111EBull;
  }
  return h;
}

struct Search {
  Search(const double* a, const double* b, std::size_t count, double d0, TmScratch& scratch)
      : moving(a), fixed(b), n(count), d0sq(d0 * d0), s(scratch) {
    for (int c = 0; c < 5; ++c) cut2[c] = kGdtCutoffs[c] * kGdtCutoffs[c];
  }
  const double* moving;
  const double* fixed;
  std::size_t n;
  double d0sq;
  TmScratch& s;
  double bestSum = -1;
  RigidTransform best;
  uint32_t bestCount[5] = {0, 0, 0, 0, 0};
  double cut2[5];

  // Distances under t into s.dist2, and every score updated.
  void evaluate(const RigidTransform& t) {
    double sum = 0;
    uint32_t count[5] = {0, 0, 0, 0, 0};
    double* d2s = s.dist2.data();
    for (std::size_t k = 0; k < n; ++k) {
      const double d2 = transformedDistance2(t, moving + 3 * k, fixed + 3 * k);
      d2s[k] = d2;
      sum += 1.0 / (1.0 + d2 / d0sq);
      for (int c = 0; c < 5; ++c) count[c] += d2 <= cut2[c];
    }
    if (sum > bestSum) {
      bestSum = sum;
      best = t;
    }
    for (int c = 0; c < 5; ++c) bestCount[c] = std::max(bestCount[c], count[c]);
  }

  // The pairs closer than `cut` into `out`; a cutoff taking fewer than 3 of more than 3 pairs
  // grows by 0.5 until it takes 3 (or every pair with a finite distance).
  void select(double cut, std::vector<uint32_t>& out) const {
    double maxd2 = 0;
    for (std::size_t k = 0; k < n; ++k)
      if (s.dist2[k] > maxd2 && std::isfinite(s.dist2[k])) maxd2 = s.dist2[k];
    while (true) {
      out.clear();
      const double c2 = cut * cut;
      for (std::size_t k = 0; k < n; ++k)
        if (s.dist2[k] < c2) out.push_back((uint32_t)k);
      if (out.size() >= 3 || n <= 3 || c2 > maxd2) return;
      cut += 0.5;
    }
  }

  // The rounds of one trajectory from the distances in s.dist2.
  void refine(double seedCut, double roundCut, uint64_t mode, SeenSets& seen) {
    select(seedCut, s.set);
    for (int round = 0; round < 20; ++round) {
      if (s.set.empty() || seen.metBefore(setHash(s.set, mode))) return;
      evaluate(transformOfSet(moving, fixed, s.set.data(), s.set.size()));
      select(roundCut, s.next);
      if (s.next == s.set) return;
      s.set.swap(s.next);
    }
  }
};

}  // namespace

TmScoreResult tmScore(const double* moving, const double* fixed, std::size_t n, uint32_t length,
                      const TmScoreOptions& options, TmScratch& scratch) {
  TmScoreResult out;
  if (options.length > 0) length = options.length;
  out.length = length;
  out.d0 = options.d0 > 0 ? options.d0 : tmD0(length);
  if (n == 0 || length == 0) return out;

  Search search(moving, fixed, n, out.d0, scratch);
  scratch.dist2.resize(n);
  scratch.seedDist2.resize(n);
  scratch.set.reserve(n);
  scratch.next.reserve(n);
  SeenSets seen(scratch.seen);
  const double dSearch = std::min(8.0, std::max(4.5, out.d0));

  // Running sums over pair order: 15 per pair (a, b, a_j b_k), so that each seed's sums are
  // the difference of two entries.
  std::vector<double>& p = scratch.prefix;
  p.assign(15 * (n + 1), 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const double* a = moving + 3 * k;
    const double* b = fixed + 3 * k;
    const double* q = &p[15 * k];
    double* r = &p[15 * (k + 1)];
    for (int d = 0; d < 3; ++d) r[d] = q[d] + a[d], r[3 + d] = q[3 + d] + b[d];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) r[6 + 3 * j + i] = q[6 + 3 * j + i] + a[j] * b[i];
  }

  std::vector<std::size_t> lengths;
  const std::size_t shortest = std::min<std::size_t>(4, n);
  for (int i = 0; i < 5 && (lengths.empty() || lengths.back() != shortest); ++i) {
    const std::size_t len = n >> i;
    lengths.push_back(len <= shortest ? shortest : len);
  }
  if (lengths.back() != shortest) lengths.push_back(shortest);

  for (const std::size_t len : lengths) {
    for (std::size_t first = 0; first + len <= n; ++first) {
      const double* lo = &p[15 * first];
      const double* hi = &p[15 * (first + len)];
      double sa[3], sb[3], sab[3][3];
      for (int d = 0; d < 3; ++d) sa[d] = hi[d] - lo[d], sb[d] = hi[3 + d] - lo[3 + d];
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) sab[j][i] = hi[6 + 3 * j + i] - lo[6 + 3 * j + i];
      search.evaluate(transformOfSums(sa, sb, sab, (double)len));
      // Each trajectory starts from the seed's distances, which the rounds overwrite.
      std::copy(scratch.dist2.begin(), scratch.dist2.end(), scratch.seedDist2.begin());
      search.refine(dSearch - 1.0, dSearch + 1.0, 0, seen);
      // The GDT searches start from every fourth offset of a length (every offset of short
      // fragments), which finds the same maxima at a quarter of the cost.
      if (first % 4 != 0 && len > 8) continue;
      for (int c = 0; c < 5; ++c) {
        std::copy(scratch.seedDist2.begin(), scratch.seedDist2.end(), scratch.dist2.begin());
        search.refine(kGdtCutoffs[c], kGdtCutoffs[c], 1 + c, seen);
      }
    }
  }

  out.transform = search.best;
  out.tmScore = tmScoreOf(out.transform, moving, fixed, n, out.d0, length);
  GdtScores& g = out.gdt;
  for (int c = 0; c < 5; ++c) g.fraction[c] = (double)search.bestCount[c] / (double)length;
  g.ha = (g.fraction[0] + g.fraction[1] + g.fraction[2] + g.fraction[3]) / 4.0;
  g.ts = (g.fraction[1] + g.fraction[2] + g.fraction[3] + g.fraction[4]) / 4.0;
  return out;
}

TmScoreResult tmScore(const double* moving, const double* fixed, std::size_t n, uint32_t length,
                      const TmScoreOptions& options) {
  TmScratch scratch;
  return tmScore(moving, fixed, n, length, options, scratch);
}

}  // namespace vornask
