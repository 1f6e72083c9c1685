// All-against-all RMSD of a set of structures, computed in row blocks on several threads.
#include "pair_matrix.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <cmath>
#include <limits>
#include <functional>
#include <thread>

#include "../core/cancellation.hpp"

namespace vornask {

// Computes all-against-all values of the structures in a PairMatrix. Each structure is prepared
// once into an Entry: its selected atoms; for the metrics other than RMSD, a copy of its table;
// for TM and GDT, its CA coordinates; and centred coordinates for the whole-set RMSD shortcut.
// pairValue sends each (reference, model) pair either down the RMSD path or to scoreValue.
// computeTile runs rows in groups of kTileRows, and computeBlock and computeRows share those tiles
// among threads through an atomic row counter; only the calling thread checks for cancellation,
// and it rethrows after joining the others. Metric names are also parsed and named here, and an
// unknown name leaves the output untouched.
bool parsePairMetric(const std::string& text, PairMetric& out) {
  if (text == "rmsd") out = PairMetric::rmsd;
  else if (text == "tm") out = PairMetric::tm;
  else if (text == "gdt_ts") out = PairMetric::gdtTs;
  else if (text == "lddt") out = PairMetric::lddt;
  else return false;
  return true;
}

// PairMetric::rmsd falls to the default branch, as does any other value.
const char* pairMetricName(PairMetric metric) {
  switch (metric) {
    case PairMetric::tm: return "tm_score";
    case PairMetric::gdtTs: return "gdt_ts";
    case PairMetric::lddt: return "lddt";
    default: return "rmsd";
  }
}

void PairMatrix::add(const Model& model) {
  checkCancelled();  // once per structure: adding many is a long call too
  Entry e;
  // With the matrix's own key table, atom keys are shared by every entry in adding order; prepare
  // passes null instead.
  prepareStructure(model, opt_, &keys_, e.s);
  prepareEntry(model, e);
  entries_.push_back(std::move(e));
}

// Builds the entry without the matrix's key table, so it writes nothing in the matrix.
PairMatrix::Entry PairMatrix::prepare(const Model& model) const {
  Entry e;
  prepareStructure(model, opt_, nullptr, e.s);
  prepareEntry(model, e);
  return e;
}

void PairMatrix::prepareEntry(const Model& model, Entry& e) const {
  // Every metric but RMSD needs a table: the one prepareStructure filled is copied, and an empty
  // one (no atoms) is rebuilt from the model.
  if (metric_ != PairMetric::rmsd) {
    if (e.s.table.atomCount() == 0) atomTableFromModel(model, e.table);
    else e.table = e.s.table;
    // Residues with a CA; when this entry is the reference, this count is the L of TM-score and
    // GDT.
    e.length = caResidueCount(e.table);
    if (metric_ == PairMetric::tm || metric_ == PairMetric::gdtTs) {
      // Residues without " CA " keep -1. For example, residues A (CA), B (none) and C (CA) give
      // caOf {0, -1, 1} and six doubles in caXyz.
      e.caOf.assign(e.table.residueCount(), -1);
      for (uint32_t r = 0; r < e.table.residueCount(); ++r) {
        const int64_t a = residueAtom(e.table, r, " CA ");
        if (a < 0) continue;
        e.caOf[r] = (int32_t)(e.caXyz.size() / 3);
        e.caXyz.insert(e.caXyz.end(), &e.table.xyz[3 * a], &e.table.xyz[3 * a + 3]);
      }
    }
  }
  // Centred coordinates exist only for whole sets superposed in reading order without a separate
  // fit selection; pairValue takes a non-empty centred to mean the shortcut applies.
  if (opt_.superpose && !opt_.fit && opt_.match == MatchMode::order) {
    const std::size_t n = e.s.atoms.size();
    std::vector<double> xyz(e.s.atoms.xyz.begin(), e.s.atoms.xyz.end());
    double c[3];
    centroid(xyz.data(), n, c);
    e.centred.resize(3 * n);
    // From interleaved x, y, z per atom to three blocks: the coordinate d of atom i goes to d * n
    // + i.
    for (std::size_t i = 0; i < n; ++i)
      for (int d = 0; d < 3; ++d) e.centred[d * n + i] = xyz[3 * i + d] - c[d];
    const double* x = e.centred.data();
    // Computed once per entry, so no pair has to recompute it.
    e.centredNorm2 = centredNorm2(x, x + n, x + 2 * n, n);
  }
}

void PairMatrix::scoreValue(const Entry& ref, const Entry& model, double& value, uint32_t& pairs,
                            MeasureScratch& s) const {
  // Every early return leaves NaN with zero pairs.
  value = std::numeric_limits<double>::quiet_NaN();
  pairs = 0;
  if (metric_ == PairMetric::lddt) {
    // lDDT matches residues on every call, into the caller's scratch.
    matchResidues(ref.table, model.table, opt_.match, opt_.chains, s.residues);
    if (s.residues.pairs.empty()) return;
    LddtOptions lo;
    // Alpha carbons only when the selection is exactly CA; any other selection scores every heavy
    // atom.
    lo.caOnly = opt_.atoms.atoms == AtomSelection::CA;
    value = computeLddt(ref.table, model.table, s.residues.pairs, lo).global;
    pairs = (uint32_t)s.residues.pairs.size();
    return;
  }
  // A reference with no CA residue has no length to normalise by, so the result stays NaN.
  if (ref.length == 0) return;
  const double* moving = model.caXyz.data();
  const double* fixed = ref.caXyz.data();
  std::size_t n = 0;
  const std::size_t refResidues = ref.caOf.size(), modelResidues = model.caOf.size();
  if (opt_.match == MatchMode::order && ref.caXyz.size() == 3 * refResidues &&
      model.caXyz.size() == 3 * modelResidues) {
    // Every residue has a CA: the k-th CA pairs with the k-th, straight from the stored arrays.
    n = std::min(refResidues, modelResidues);
  } else {
    s.moving.clear();
    s.fixed.clear();
    // A pair is kept only when both residues have a CA, so residues without one drop out rather
    // than shift the pairing.
    const auto add = [&](uint32_t r, uint32_t m) {
      const int32_t a = ref.caOf[r], b = model.caOf[m];
      if (a < 0 || b < 0) return;
      s.fixed.insert(s.fixed.end(), &ref.caXyz[3 * a], &ref.caXyz[3 * a + 3]);
      s.moving.insert(s.moving.end(), &model.caXyz[3 * b], &model.caXyz[3 * b + 3]);
    };
    if (opt_.match == MatchMode::order) {
      for (uint32_t k = 0; k < (uint32_t)std::min(refResidues, modelResidues); ++k) add(k, k);
    } else {
      matchResidues(ref.table, model.table, opt_.match, opt_.chains, s.residues);
      for (const auto& [r, m] : s.residues.pairs) add(r, m);
    }
    moving = s.moving.data();
    fixed = s.fixed.data();
    // The pair count comes from the gathered coordinates, which can be fewer than the residue
    // pairs.
    n = s.fixed.size() / 3;
  }
  if (n == 0) return;
  TmScoreOptions tmOptions;
  tmOptions.gdt = metric_ != PairMetric::tm;  // TM-score alone needs no GDT search
  const TmScoreResult r = tmScore(moving, fixed, n, ref.length, tmOptions, s.tm);
  // The same call gives both scores; GDT_TS is read from its GDT part.
  value = metric_ == PairMetric::tm ? r.tmScore : r.gdt.ts;
  pairs = (uint32_t)n;
}

void PairMatrix::pairValue(const Entry& ref, const Entry& model, double& rmsd, uint32_t& pairs,
                           MeasureScratch& scratch) const {
  if (metric_ != PairMetric::rmsd) {
    scoreValue(ref, model, rmsd, pairs, scratch);
    return;
  }
  const std::size_t nRef = ref.s.atoms.size();
  // A non-empty centred on the reference implies the options of the shortcut, so the model has its
  // centred too; equal atom counts are what make whole-set pairing valid.
  if (!ref.centred.empty() && model.s.atoms.size() == nRef) {
    // Equal counts paired in order: the pairs are both whole sets, centred once at load; the
    // sums are those measureRmsd makes, in the same order (and identical sets give 0 as there).
    const double* a = model.centred.data();
    const double* b = ref.centred.data();
    // Identical coordinates return exactly 0 instead of a rounding residue.
    rmsd = model.s.atoms.xyz == ref.s.atoms.xyz
               ? 0.0
               : superposedRmsd(centredMoments(a, a + nRef, a + 2 * nRef, model.centredNorm2, b, b + nRef,
                                               b + 2 * nRef, ref.centredNorm2, nRef));
    pairs = (uint32_t)nRef;
    // A reference with no residues has nothing to divide by and gives NaN.
    if (opt_.divideByReference) rmsd = ref.s.residues > 0 ? referenceDividedRmsd(rmsd, nRef, ref.s.residues)
                                                          : std::numeric_limits<double>::quiet_NaN();
    return;
  }
  MeasureResult r;
  // The general path; a measurement that fails gives NaN with zero pairs.
  if (measureRmsd(ref.s, model.s, opt_, false, scratch, r)) {
    rmsd = r.rmsd;
    pairs = (uint32_t)r.pairs;
  } else {
    rmsd = std::numeric_limits<double>::quiet_NaN();
    pairs = 0;
  }
}

void PairMatrix::computeTile(std::size_t i, std::size_t count, std::size_t j0, std::size_t j1, double* rmsd,
                             uint32_t* pairs, MeasureScratch& scratch) const {
  // Models outer, references inner: each model's coordinates are read from memory once for the
  // whole tile and stay in cache for its references.
  const std::size_t w = j1 - j0;
  // The value of reference i + r against model j is at r * w + (j - j0). For example, i = 16, j0 =
  // 100 and j1 = 200 give w = 100, so reference 18 against model 150 lands at 2 * 100 + 50 = 250.
  for (std::size_t j = j0; j < j1; ++j)
    for (std::size_t r = 0; r < count; ++r)
      pairValue(entries_[i + r], entries_[j], rmsd[r * w + j - j0], pairs[r * w + j - j0], scratch);
}

void PairMatrix::computeRow(std::size_t i, double* rmsd, uint32_t* pairs, MeasureScratch& scratch) const {
  // A one-row tile over every structure; rmsd and pairs must each hold size() values.
  computeTile(i, 1, 0, entries_.size(), rmsd, pairs, scratch);
}

void PairMatrix::computeBlock(std::size_t first, std::size_t last, std::size_t colFirst, std::size_t colLast,
                              int threads, double* rmsd, uint32_t* pairs) const {
  // Empty ranges return without touching the outputs.
  if (first >= last || colFirst >= colLast) return;
  const std::size_t rows = last - first, w = colLast - colFirst;
  // No more threads than tiles, and a count below 1 is read as 1: 20 rows make 3 tiles, so 8
  // threads become 3.
  const std::size_t t = std::min<std::size_t>(std::max(1, threads), (rows + kTileRows - 1) / kTileRows);
  std::atomic<std::size_t> next{0};
  // The calling thread alone runs the cancellation check (between its tiles and inside the
  // metrics): when it throws, no tile is begun after it, and it is rethrown once all are joined.
  std::exception_ptr stopped;
  const auto work = [&](bool caller) {
    MeasureScratch scratch;
    try {
      // Each fetch_add claims the next 8 rows; the counter may pass rows, which is what ends every
      // worker.
      for (std::size_t r; (r = next.fetch_add(kTileRows)) < rows;) {
        if (caller) checkCancelled();
        computeTile(first + r, std::min(kTileRows, rows - r), colFirst, colLast, rmsd + r * w, pairs + r * w, scratch);
      }
    } catch (...) {
      if (!caller) throw;
      stopped = std::current_exception();
      // Pushing the counter to the end makes every worker's next claim fail, so the others stop
      // after their current tile.
      next = rows;
    }
  };
  std::vector<std::thread> pool;
  // The calling thread is one of the t, so only t - 1 are started.
  for (std::size_t k = 1; k < t; ++k) pool.emplace_back(work, false);
  work(true);
  for (std::thread& th : pool) th.join();
  if (stopped) std::rethrow_exception(stopped);
}

void PairMatrix::computeRows(
    std::size_t first, std::size_t last, int threads,
    const std::function<void(std::size_t, std::size_t, const double*, const uint32_t*)>& sink) const {
  const std::size_t n = entries_.size();
  if (first >= last || n == 0) return;
  const std::size_t t = (std::size_t)std::max(1, threads);
  // At least 4 rows per thread, or enough rows for about 65536 pairs per thread, capped at the
  // range. For example, n = 1000 and t = 4 give max(16, 263) = 263 rows, while n = 100000 gives
  // max(16, 3) = 16.
  const std::size_t perBlock = std::min(last - first, std::max<std::size_t>(4 * t, (65536 * t + n - 1) / n));
  // Two blocks of results: while the calling thread hands one to the sink, the other threads
  // compute the next, and the calling thread joins them when the sink returns.
  struct Block {
    std::size_t begin = 0, rows = 0;
    std::vector<double> rmsd;
    std::vector<uint32_t> pairs;
    std::atomic<std::size_t> next{0};
  };
  Block blocks[2];
  for (Block& b : blocks) {
    // Both buffers are sized once for a full block and reused for every block.
    b.rmsd.resize(perBlock * n);
    b.pairs.resize(perBlock * n);
  }
  // One scratch per worker index; index 0 is always the calling thread, and each other index runs
  // on one thread per block.
  std::vector<MeasureScratch> scratch(t);
  std::exception_ptr stopped;  // as in computeBlock: thrown on the calling thread (w == 0) only
  const auto work = [&](Block& b, std::size_t w) {
    try {
      for (std::size_t r; (r = b.next.fetch_add(kTileRows)) < b.rows;) {
        if (w == 0) checkCancelled();
        computeTile(b.begin + r, std::min(kTileRows, b.rows - r), 0, n, &b.rmsd[r * n], &b.pairs[r * n], scratch[w]);
      }
    } catch (...) {
      if (w != 0) throw;
      stopped = std::current_exception();
      b.next = b.rows;
    }
  };
  // The counter must be reset before any thread starts on the block.
  const auto prepare = [&](Block& b, std::size_t begin) {
    b.begin = begin;
    b.rows = std::min(perBlock, last - begin);
    b.next = 0;
  };
  prepare(blocks[0], first);
  {
    std::vector<std::thread> pool;
    // The first block is computed by all threads before any sink call, with no more helpers than
    // rows.
    for (std::size_t w = 1; w < std::min(t, blocks[0].rows); ++w) pool.emplace_back(work, std::ref(blocks[0]), w);
    work(blocks[0], 0);
    for (std::thread& th : pool) th.join();
  }
  if (stopped) std::rethrow_exception(stopped);
  // The blocks alternate: while the sink reads done, the helpers already fill ahead. Because done
  // is overwritten as ahead in the next turn, the sink's pointers are valid only until it returns.
  for (int cur = 0;; cur ^= 1) {
    Block& done = blocks[cur];
    Block& ahead = blocks[cur ^ 1];
    const std::size_t nextBegin = done.begin + done.rows;
    std::vector<std::thread> pool;
    if (nextBegin < last) {
      prepare(ahead, nextBegin);
      for (std::size_t w = 1; w < std::min(t, ahead.rows + 1); ++w) pool.emplace_back(work, std::ref(ahead), w);
    }
    sink(done.begin, done.rows, done.rmsd.data(), done.pairs.data());
    // After the last block's sink no helpers were started, so there is nothing to join.
    if (nextBegin >= last) break;
    // The calling thread joins the work on ahead once the sink returns, then waits for the helpers
    // before ahead becomes done.
    work(ahead, 0);
    for (std::thread& th : pool) th.join();
    if (stopped) std::rethrow_exception(stopped);
  }
}

}  // namespace vornask
