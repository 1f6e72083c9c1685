// TM-score (Zhang & Skolnick 2004), GDT_TS and GDT_HA of paired alpha carbons, each maximised
// over rigid superpositions by a seeded search, in double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "superpose.hpp"

namespace vornask {

// The d0 of a normalising length L: 1.24 (L - 15)^(1/3) - 1.8 in Å, and 0.5 where that is
// smaller than 0.5 (every L up to 19).
double tmD0(uint32_t length);

// The GDT cutoffs in Å, in the order of GdtScores::fraction: GDT_HA uses the first four, GDT_TS
// the last four.
constexpr double kGdtCutoffs[5] = {0.5, 1.0, 2.0, 4.0, 8.0};

struct GdtScores {
  double ts = 0;           // mean of fraction[1..4]
  double ha = 0;           // mean of fraction[0..3]
  double fraction[5] = {};  // largest fraction of the L residues within each cutoff, each maximised apart
};

struct TmScoreResult {
  double tmScore = 0;        // max over superpositions of (1/L) sum over pairs 1/(1 + (d/d0)^2)
  double d0 = 0;             // Å
  uint32_t length = 0;       // L, the normalising length
  RigidTransform transform;  // model onto reference: the superposition of the reported TM-score
  GdtScores gdt;
};

struct TmScoreOptions {
  double d0 = 0;        // Å; 0 (the default): tmD0(length)
  uint32_t length = 0;  // overrides the caller's normalising length when positive; d0 then follows it
  // false: the TM-score search alone (no GDT searches; the GdtScores are left 0), with the same
  // TM-score and transform.
  bool gdt = true;
};

// Buffers of one thread of searches, reused from call to call (no allocation once they have
// grown to the largest pair count met).
struct TmScratch {
  std::vector<double> coords;        // the pairs centred, axis by axis, padded to a multiple of 4
  std::vector<double> seedDist2, dist2;
  std::vector<double> prefix;        // running sums of the coordinates and their products, per pair
  std::vector<uint64_t> keys;        // a random key per pair: a set's hash is the xor of its keys
  std::vector<uint64_t> seen;
  std::vector<uint32_t> members;     // the pairs of a small set, by index
};

// TM-score and GDT of n pairs of points (flat x, y, z triples; `moving` the model's alpha
// carbons, `fixed` the reference's, pair k = (moving k, fixed k)) normalised by `length` (L: the
// residues of the reference that have an alpha carbon; unpaired ones count as far away).
// The search is that of the TMscore program: seed fragments of the pairs, consecutive in pair
// order, of lengths n, n/2, n/4, n/8, n/16 (those above the shortest) and the shortest, min(4, n),
// at every offset; each seed's superposition refined by superposing on the pairs within a cutoff
// and recomputing the distances until the set no longer changes (at most 20 rounds). The TM
// cutoff is d0 clamped to [4.5, 8] Å, less 1 Å on the seed and plus 1 Å on the rounds; each GDT
// cutoff runs its own search with that cutoff, from every eighth offset of each seed length; a
// cutoff taking fewer than 3 pairs (of more than 3) grows by 0.5 Å until it takes 3. The
// TM-score is the best of the TM search's superpositions (the seeds and the TM rounds), as the
// TMscore program reports it; every superposition tried, of either search, counts for GDT. A round whose set (with the same cutoff rule) an
// earlier round already met is not repeated: it would give the same superpositions. Sets are
// told apart by a 64-bit hash (the xor of random keys of their pairs, with their size and cutoff
// rule). The search works on the pairs centred on their centroids and ranks superpositions by
// the TM sum in four interleaved partial sums; the reported TM-score is tmScoreOf of the
// reported transform. The result depends on the input alone: the same bits on every machine,
// thread and call.
// With n = 0 (or length 0) every score is 0 and the transform is the identity; fewer than 4 pairs
// use themselves as the only seed.
TmScoreResult tmScore(const double* moving, const double* fixed, std::size_t n, uint32_t length,
                      const TmScoreOptions& options, TmScratch& scratch);
TmScoreResult tmScore(const double* moving, const double* fixed, std::size_t n, uint32_t length,
                      const TmScoreOptions& options = TmScoreOptions());

// The TM-score that the superposition `t` gives the n pairs: (1/length) sum over pairs of
// 1 / (1 + d^2 / d0^2), d the distance of t(moving k) to fixed k, summed in pair order; 0 for
// length 0. tmScore reports this value of its transform.
double tmScoreOf(const RigidTransform& t, const double* moving, const double* fixed, std::size_t n,
                 double d0, uint32_t length);

}  // namespace vornask
