// TM-score and GDT by the seeded superposition search.
#include "tm_score.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "../core/cancellation.hpp"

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

typedef double v4d __attribute__((vector_size(32)));
typedef int64_t v4i __attribute__((vector_size(32)));
typedef uint64_t v4u __attribute__((vector_size(32)));

// The passes over the pairs also get an AVX2 build, chosen at run time when the processor has
// it; both builds make the same operations in the same order (four interleaved lanes, no
// contraction), so the results are the same bits on every machine.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang_analyzer__)
#define VK_SEARCH_CLONES __attribute__((target_clones("default", "avx2")))
#else
#define VK_SEARCH_CLONES
#endif

// Padding pairs: the moving point at the centre, the fixed one far away, so that no cutoff takes
// them and their TM terms (about 1e-60) vanish in any sum.
constexpr double kFarAway = 1e30;

// The number of sums of a pair set from which its optimal superposition follows: the moving and
// fixed coordinates (3 + 3), their products a_j b_k (9) and the squared norms (2).
constexpr int kSums = 17;

// The GDT searches start from every kGdtSeedStride-th seed of each length.
constexpr std::size_t kGdtSeedStride = 8;

// A set of fewer than 1/kSparse of the pairs is summed over its members, listed first, rather
// than by a masked pass over every pair.
constexpr uint32_t kSparse = 8;

// The pairs centred on their centroids, one padded array per axis: moving x, y, z, fixed x, y, z.
struct Frame {
  const double* a[3];
  const double* b[3];
  std::size_t n = 0, padded = 0;
};

// What one pass over the pairs under a superposition gives: the TM sum (four lanes, added in
// order), the pairs within each GDT cutoff (d^2 <= cutoff^2) and, for up to six selection
// cutoffs, the hash (xor of keys) and size of the set d^2 < cutoff^2.
struct PassResult {
  double tmSum = 0;
  uint32_t gdtCount[5] = {0, 0, 0, 0, 0};
  uint64_t hash[6] = {0, 0, 0, 0, 0, 0};
  uint32_t size[6] = {0, 0, 0, 0, 0, 0};
};

// The helpers below are always inlined, so the vector ABI warning does not apply.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
inline __attribute__((always_inline)) v4d load(const double* p) {
  v4d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline __attribute__((always_inline)) v4d splat(double x) { return v4d{x, x, x, x}; }

// A pass over every pair under x -> R x + t: the distances into dist2 and, as the template asks,
// the TM sum (kTm), the GDT counts (kGdt) and the hash and size of kSelect selections.
template <int kSelect, bool kTm, bool kGdt>
inline __attribute__((always_inline)) void passBody(const Frame& f, const double R[3][3], const double t[3],
                                                    double d0sq, const double* gdt2, const double* sel2,
                                                    const uint64_t* keys, double* dist2, PassResult& out) {
  const v4d r00 = splat(R[0][0]), r01 = splat(R[0][1]), r02 = splat(R[0][2]);
  const v4d r10 = splat(R[1][0]), r11 = splat(R[1][1]), r12 = splat(R[1][2]);
  const v4d r20 = splat(R[2][0]), r21 = splat(R[2][1]), r22 = splat(R[2][2]);
  const v4d t0 = splat(t[0]), t1 = splat(t[1]), t2 = splat(t[2]), d0v = splat(d0sq);
  v4d g[5], s[kSelect];
  for (int c = 0; c < 5; ++c) g[c] = splat(gdt2[c]);
  for (int c = 0; c < kSelect; ++c) s[c] = splat(sel2[c]);
  v4d tm = splat(0.0);
  v4i count[5], size[kSelect];
  v4u hash[kSelect];
  for (int c = 0; c < 5; ++c) count[c] = v4i{0, 0, 0, 0};
  for (int c = 0; c < kSelect; ++c) size[c] = v4i{0, 0, 0, 0}, hash[c] = v4u{0, 0, 0, 0};
  for (std::size_t i = 0; i < f.padded; i += 4) {
    const v4d ax = load(f.a[0] + i), ay = load(f.a[1] + i), az = load(f.a[2] + i);
    const v4d x = r00 * ax + r01 * ay + r02 * az + t0 - load(f.b[0] + i);
    const v4d y = r10 * ax + r11 * ay + r12 * az + t1 - load(f.b[1] + i);
    const v4d z = r20 * ax + r21 * ay + r22 * az + t2 - load(f.b[2] + i);
    const v4d d2 = x * x + y * y + z * z;
    std::memcpy(dist2 + i, &d2, sizeof d2);
    if (kTm) tm += d0v / (d0v + d2);
    if (kGdt)
      for (int c = 0; c < 5; ++c) count[c] -= (v4i)(d2 <= g[c]);
    if (kSelect > 0) {
      v4u key;
      std::memcpy(&key, keys + i, sizeof key);
      for (int c = 0; c < kSelect; ++c) {
        const v4i in = (v4i)(d2 < s[c]);
        size[c] -= in;
        hash[c] ^= key & (v4u)in;
      }
    }
  }
  out.tmSum = ((tm[0] + tm[1]) + tm[2]) + tm[3];
  for (int c = 0; c < 5; ++c) out.gdtCount[c] = (uint32_t)(count[c][0] + count[c][1] + count[c][2] + count[c][3]);
  for (int c = 0; c < kSelect; ++c) {
    out.size[c] = (uint32_t)(size[c][0] + size[c][1] + size[c][2] + size[c][3]);
    out.hash[c] = hash[c][0] ^ hash[c][1] ^ hash[c][2] ^ hash[c][3];
  }
}

// The passes: a seed's, with one selection (the TM seed cutoff) or six (also the GDT ones), the
// TM rounds', with or without the GDT counts, and the GDT rounds', which need no TM sum (their
// superpositions count for GDT alone).
#define VK_PASS(name, select, tm, gdt)                                                                       \
  VK_SEARCH_CLONES void name(const Frame& f, const double R[3][3], const double t[3], double d0sq,           \
                             const double* gdt2, const double* sel2, const uint64_t* keys, double* dist2,   \
                             PassResult& out) {                                                             \
    passBody<select, tm, gdt>(f, R, t, d0sq, gdt2, sel2, keys, dist2, out);                                 \
  }
VK_PASS(passOne, 1, true, true)
VK_PASS(passOneTmOnly, 1, true, false)
VK_PASS(passSix, 6, true, true)
VK_PASS(passGdtRound, 1, false, true)
#undef VK_PASS

// The sums of the pairs with dist2 < cut2, in the order of kSums: moving x y z, fixed x y z,
// a_j b_k (j major), |a|^2, |b|^2; four lanes each, added in order.
VK_SEARCH_CLONES
void setSums(const Frame& f, const double* dist2, double cut2, double out[kSums]) {
  v4d acc[kSums];
  for (v4d& v : acc) v = splat(0.0);
  const v4d c = splat(cut2);
  for (std::size_t i = 0; i < f.padded; i += 4) {
    const v4i in = (v4i)(load(dist2 + i) < c);
    const v4d a[3] = {(v4d)((v4i)load(f.a[0] + i) & in), (v4d)((v4i)load(f.a[1] + i) & in),
                      (v4d)((v4i)load(f.a[2] + i) & in)};
    const v4d b[3] = {load(f.b[0] + i), load(f.b[1] + i), load(f.b[2] + i)};
    const v4d bm[3] = {(v4d)((v4i)b[0] & in), (v4d)((v4i)b[1] & in), (v4d)((v4i)b[2] & in)};
    for (int d = 0; d < 3; ++d) acc[d] += a[d], acc[3 + d] += bm[d];
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) acc[6 + 3 * j + k] += a[j] * b[k];
    acc[15] += a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    acc[16] += bm[0] * bm[0] + bm[1] * bm[1] + bm[2] * bm[2];
  }
  for (int k = 0; k < kSums; ++k) out[k] = ((acc[k][0] + acc[k][1]) + acc[k][2]) + acc[k][3];
}

// setSums of the set whose pairs are members[0 .. m) (ascending): the same sums to the bit, as
// each lane adds the same terms in the same order (the pairs setSums masks out add zeros, which
// leave a sum that started at +0 unchanged). Cheaper for the small sets of the GDT rounds.
void memberSums(const Frame& f, const uint32_t* members, uint32_t m, double out[kSums]) {
  double acc[kSums][4] = {};
  for (uint32_t q = 0; q < m; ++q) {
    const uint32_t i = members[q], l = i & 3;
    const double a[3] = {f.a[0][i], f.a[1][i], f.a[2][i]}, b[3] = {f.b[0][i], f.b[1][i], f.b[2][i]};
    for (int d = 0; d < 3; ++d) acc[d][l] += a[d], acc[3 + d][l] += b[d];
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) acc[6 + 3 * j + k][l] += a[j] * b[k];
    acc[15][l] += a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    acc[16][l] += b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
  }
  for (int k = 0; k < kSums; ++k) out[k] = ((acc[k][0] + acc[k][1]) + acc[k][2]) + acc[k][3];
}

// The optimal superposition of a set of m pairs from its sums (the order of kSums).
RigidTransform transformOfSums(const double* s, double m) {
  PairMoments pm;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) pm.S[j][k] = s[6 + 3 * j + k] - s[j] * s[3 + k] / m;
  pm.movingNorm2 = s[15] - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / m;
  pm.fixedNorm2 = s[16] - (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]) / m;
  pm.n = (std::size_t)m;
  RigidTransform t;
  fastOptimalRotation(pm, t.rotation);
  for (int i = 0; i < 3; ++i)
    t.translation[i] =
        (s[3 + i] - (t.rotation[i][0] * s[0] + t.rotation[i][1] * s[1] + t.rotation[i][2] * s[2])) / m;
  return t;
}

// The seen sets: 64-bit hashes in an open-addressing table of a power-of-two size (0 is empty),
// cleared for each search and kept (with its size) from search to search.
class SeenSets {
 public:
  SeenSets(std::vector<uint64_t>& table, std::size_t expected) : t_(table) {
    std::size_t size = 256;
    while (size < 4 * expected) size *= 2;
    if (t_.size() < size) t_.resize(size);
    std::fill(t_.begin(), t_.end(), 0);
  }
  // True when the hash was met before; records it otherwise.
  bool metBefore(uint64_t h) {
    h |= 1;
    if (2 * (used_ + 1) > t_.size()) grow();
    const std::size_t mask = t_.size() - 1;
    std::size_t i = (std::size_t)(h ^ (h >> 29)) & mask;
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

uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A set as the pairs whose distance in `dist2` is below sqrt(cut2).
struct PairSet {
  const double* dist2 = nullptr;
  double cut2 = 0;
  uint64_t hash = 0;  // xor of the keys of its pairs
  uint32_t size = 0;
};

struct Search {
  Search(const Frame& frame, double d0, bool withGdt, TmScratch& scratch)
      : f(frame), d0sq(d0 * d0), gdt(withGdt), s(scratch) {
    for (int c = 0; c < 5; ++c) gdt2[c] = kGdtCutoffs[c] * kGdtCutoffs[c];
  }
  const Frame& f;
  double d0sq;
  bool gdt;  // the GDT searches run and the TM passes count for GDT
  TmScratch& s;
  double gdt2[5];
  double bestSum = -1;
  RigidTransform best;
  uint32_t bestCount[5] = {0, 0, 0, 0, 0};

  // A superposition tried: it counts for every GDT cutoff, and for TM-score when the TM search
  // (a seed or a TM trajectory) tried it.
  void record(const RigidTransform& t, const PassResult& r, bool tm) {
    if (tm && r.tmSum > bestSum) {
      bestSum = r.tmSum;
      best = t;
    }
    for (int c = 0; c < 5; ++c) bestCount[c] = std::max(bestCount[c], r.gdtCount[c]);
  }

  // The set of `cut` over `dist2` from a pass's hash and size; a cutoff taking fewer than 3 of
  // more than 3 pairs grows by 0.5 until it takes 3 (or every pair with a finite distance). The
  // cutoff it grows to is found from the third smallest distance at once, so that far-apart
  // coordinates cost no more than near ones.
  PairSet selection(const double* dist2, double cut, uint64_t hash, uint32_t size) const {
    PairSet p{dist2, cut * cut, hash, size};
    if (size >= 3 || f.n <= 3) return p;
    const double inf = std::numeric_limits<double>::infinity();
    double low[3] = {inf, inf, inf}, maxd2 = 0;
    for (std::size_t k = 0; k < f.n; ++k) {
      double d = dist2[k];
      if (!std::isfinite(d)) continue;
      maxd2 = std::max(maxd2, d);
      for (double& l : low)
        if (d < l) std::swap(d, l);
    }
    // The set takes three pairs (or every finite one) once cut^2 exceeds this.
    const double target = std::isfinite(low[2]) ? low[2] : maxd2;
    if (p.cut2 > target) return p;
    double grown = cut + 0.5 * std::max(1.0, std::floor((std::sqrt(target) - cut) / 0.5));
    while (grown * grown <= target) grown += 0.5;
    while (grown - 0.5 > cut && (grown - 0.5) * (grown - 0.5) > target) grown -= 0.5;
    p.cut2 = grown * grown;
    p.hash = 0;
    p.size = 0;
    for (std::size_t k = 0; k < f.n; ++k)
      if (dist2[k] < p.cut2) p.hash ^= s.keys[k], ++p.size;
    return p;
  }

  // The rounds of one trajectory from its first set: superpose on the set, recompute the
  // distances, take the pairs within `roundCut`, until the set repeats or was met before.
  void refine(PairSet set, double roundCut, uint64_t mode) {
    const double rc2[1] = {roundCut * roundCut};
    for (int round = 0; round < 20; ++round) {
      if (set.size == 0 || seenBefore(set, mode)) return;
      double sums[kSums];
      if (kSparse * set.size < f.n) {
        uint32_t m = 0;
        for (std::size_t k = 0; k < f.n; ++k) s.members[m] = (uint32_t)k, m += set.dist2[k] < set.cut2;
        memberSums(f, s.members.data(), set.size, sums);
      } else {
        setSums(f, set.dist2, set.cut2, sums);
      }
      const RigidTransform t = transformOfSums(sums, (double)set.size);
      PassResult r;
      if (mode == 0)
        (gdt ? passOne : passOneTmOnly)(f, t.rotation, t.translation, d0sq, gdt2, rc2, s.keys.data(), s.dist2.data(),
                                        r);
      else
        passGdtRound(f, t.rotation, t.translation, d0sq, gdt2, rc2, s.keys.data(), s.dist2.data(), r);
      record(t, r, mode == 0);
      const PairSet next = selection(s.dist2.data(), roundCut, r.hash[0], r.size[0]);
      if (next.hash == set.hash && next.size == set.size) return;
      set = next;
    }
  }

  bool seenBefore(const PairSet& p, uint64_t mode) {
    return seen->metBefore(mix64(p.hash ^ mix64(((uint64_t)p.size << 3 | mode) + 0x9E3779B97F4A7C15ull)));
  }
  SeenSets* seen = nullptr;
};

}  // namespace

TmScoreResult tmScore(const double* moving, const double* fixed, std::size_t n, uint32_t length,
                      const TmScoreOptions& options, TmScratch& scratch) {
  TmScoreResult out;
  if (options.length > 0) length = options.length;
  out.length = length;
  out.d0 = options.d0 > 0 ? options.d0 : tmD0(length);
  if (n == 0 || length == 0) return out;

  // The pairs centred on their centroids, axis by axis, padded to a multiple of four.
  const std::size_t padded = (n + 3) & ~(std::size_t)3;
  double cm[3], cf[3];
  centroid(moving, n, cm);
  centroid(fixed, n, cf);
  scratch.coords.resize(6 * padded);
  Frame f;
  f.n = n;
  f.padded = padded;
  for (int d = 0; d < 3; ++d) {
    double* a = &scratch.coords[d * padded];
    double* b = &scratch.coords[(3 + d) * padded];
    for (std::size_t k = 0; k < n; ++k) a[k] = moving[3 * k + d] - cm[d], b[k] = fixed[3 * k + d] - cf[d];
    for (std::size_t k = n; k < padded; ++k) a[k] = 0.0, b[k] = kFarAway;
    f.a[d] = a;
    f.b[d] = b;
  }
  scratch.seedDist2.resize(padded);
  scratch.dist2.resize(padded);
  if (scratch.keys.size() < padded) {
    const std::size_t had = scratch.keys.size();
    scratch.keys.resize(padded);
    for (std::size_t k = had; k < padded; ++k) scratch.keys[k] = mix64(0x9E3779B97F4A7C15ull * (k + 1));
  }

  // Running sums over pair order (the kSums of each prefix), so that each seed's sums are the
  // difference of two entries.
  std::vector<double>& p = scratch.prefix;
  p.resize(kSums * (n + 1));
  std::fill(p.begin(), p.begin() + kSums, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const double a[3] = {f.a[0][k], f.a[1][k], f.a[2][k]}, b[3] = {f.b[0][k], f.b[1][k], f.b[2][k]};
    const double* q = &p[kSums * k];
    double* r = &p[kSums * (k + 1)];
    for (int d = 0; d < 3; ++d) r[d] = q[d] + a[d], r[3 + d] = q[3 + d] + b[d];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) r[6 + 3 * j + i] = q[6 + 3 * j + i] + a[j] * b[i];
    r[15] = q[15] + (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    r[16] = q[16] + (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  }

  std::size_t lengths[6], lengthCount = 0;
  const std::size_t shortest = std::min<std::size_t>(4, n);
  for (int i = 0; i < 5 && (lengthCount == 0 || lengths[lengthCount - 1] != shortest); ++i) {
    const std::size_t len = n >> i;
    lengths[lengthCount++] = len <= shortest ? shortest : len;
  }
  if (lengths[lengthCount - 1] != shortest) lengths[lengthCount++] = shortest;

  scratch.members.resize(padded);
  Search search(f, out.d0, options.gdt, scratch);
  SeenSets seen(scratch.seen, 8 * n);
  search.seen = &seen;
  const double dSearch = std::min(8.0, std::max(4.5, out.d0));
  // Selection cutoffs of a seed: the TM seed cutoff, then the GDT cutoffs.
  const double seedCut2[6] = {(dSearch - 1.0) * (dSearch - 1.0), search.gdt2[0], search.gdt2[1],
                              search.gdt2[2], search.gdt2[3], search.gdt2[4]};
  const double* seedD2 = scratch.seedDist2.data();
  for (std::size_t li = 0; li < lengthCount; ++li) {
    const std::size_t len = lengths[li];
    for (std::size_t first = 0; first + len <= n; ++first) {
      if (first % 16 == 0) checkCancelled();
      const double* lo = &p[kSums * first];
      const double* hi = &p[kSums * (first + len)];
      double sums[kSums];
      for (int k = 0; k < kSums; ++k) sums[k] = hi[k] - lo[k];
      const RigidTransform t = transformOfSums(sums, (double)len);
      // The GDT searches start from every eighth offset of each length: the superpositions of
      // the TM search count for GDT too, and from there the GDT searches reach the TMscore
      // program's values at an eighth of the cost.
      const bool gdtSeed = options.gdt && first % kGdtSeedStride == 0;
      PassResult r;
      (gdtSeed ? passSix : options.gdt ? passOne : passOneTmOnly)(f, t.rotation, t.translation, search.d0sq,
                                                                  search.gdt2, seedCut2, scratch.keys.data(),
                                                                  scratch.seedDist2.data(), r);
      search.record(t, r, true);
      // Each trajectory starts from the seed's distances, which the rounds do not overwrite.
      search.refine(search.selection(seedD2, dSearch - 1.0, r.hash[0], r.size[0]), dSearch + 1.0, 0);
      if (!gdtSeed) continue;
      for (int c = 0; c < 5; ++c)
        search.refine(search.selection(seedD2, kGdtCutoffs[c], r.hash[1 + c], r.size[1 + c]), kGdtCutoffs[c],
                      1 + c);
    }
  }

  // The best superposition back in the files' frames: x -> R (x - cm) + t + cf.
  const RigidTransform& b = search.best;
  out.transform = b;
  for (int i = 0; i < 3; ++i)
    out.transform.translation[i] =
        b.translation[i] + cf[i] - (b.rotation[i][0] * cm[0] + b.rotation[i][1] * cm[1] + b.rotation[i][2] * cm[2]);
  out.tmScore = tmScoreOf(out.transform, moving, fixed, n, out.d0, length);
  if (!options.gdt) return out;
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
