// All-against-all comparison of a set of structures (RMSD, TM-score, GDT_TS or lDDT): what each
// needs held once, rows of pairs computed on several threads, each value independent of the
// thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rmsd_measure.hpp"
#include "structure_scores.hpp"

namespace vornask {

// The value of a pair. rmsd: measureRmsd's; tm and gdtTs: over the alpha carbons of the residue
// pairs that MeasureOptions::match and chains give (L from the reference); lddt: over those
// residue pairs, on alpha carbons when the atoms are "ca" and on every heavy atom otherwise.
enum class PairMetric { rmsd, tm, gdtTs, lddt };

// Parses "rmsd", "tm", "gdt_ts" or "lddt"; false for anything else.
bool parsePairMetric(const std::string& text, PairMetric& out);
// The metric's column name: "rmsd", "tm_score", "gdt_ts", "lddt".
const char* pairMetricName(PairMetric metric);

class PairMatrix {
 public:
  explicit PairMatrix(const MeasureOptions& opt, PairMetric metric = PairMetric::rmsd)
      : opt_(opt), metric_(metric) {}

  // One structure as the pairs use it.
  struct Entry {
    ComparedStructure s;
    // Superposition on the measured atoms in reading order: the atoms centred on their centroid,
    // x block, y block, z block.
    std::vector<double> centred;
    double centredNorm2 = 0;
    AtomTable table;      // the other metrics: the structure's table
    uint32_t length = 0;  // its residues with a CA (L as a reference)
    // tm and gdtTs: per residue, the index of its CA in caXyz (or -1); the CA coordinates in
    // residue order, in double, found once rather than for every pair.
    std::vector<int32_t> caOf;
    std::vector<double> caXyz;
  };

  // Adds a structure (its selected atoms; the Model is not kept).
  void add(const Model& model);
  // Whether prepare() may make entries apart from the matrix, on several threads at once: not
  // when atoms pair by number, as their keys come from the matrix's own table in adding order.
  bool preparesApart() const { return opt_.match != MatchMode::number; }
  // The entry of `model`, made without touching the matrix (so on any thread) when
  // preparesApart(); add(std::move(entry)) then adds it as add(model) would.
  Entry prepare(const Model& model) const;
  void add(Entry&& entry) { entries_.push_back(std::move(entry)); }
  // Room for `count` structures, so that adding them moves none.
  void reserve(std::size_t count) { entries_.reserve(count); }
  std::size_t size() const { return entries_.size(); }
  // Atoms measured of structure i.
  std::size_t atomCount(std::size_t i) const { return entries_[i].s.atoms.size(); }
  std::size_t fitAtomCount(std::size_t i) const { return entries_[i].s.fitAtoms.size(); }

  // The values of row i, every structure j measured against structure i as the reference:
  // rmsd[j], the metric's value (NaN when no pair is formed), and pairs[j] (atom pairs for rmsd,
  // alpha-carbon pairs for tm and gdtTs, residue pairs for lddt).
  void computeRow(std::size_t i, double* rmsd, uint32_t* pairs, MeasureScratch& scratch) const;

  // Computes rows [first, last) on `threads` threads in blocks, handing each finished block to
  // `sink(firstRow, rowCount, rmsd, pairs)` in row order (rmsd and pairs row-major, size() per
  // row), from the calling thread; meanwhile the other threads compute the next block, which the
  // calling thread joins when the sink returns. A block holds enough pairs to keep the threads
  // busy and few enough rows that memory stays linear in the number of structures.
  void computeRows(std::size_t first, std::size_t last, int threads,
                   const std::function<void(std::size_t, std::size_t, const double*, const uint32_t*)>& sink) const;

  // Rows [first, last) against the structures [colFirst, colLast) only, on `threads` threads:
  // rmsd and pairs row-major, colLast - colFirst per row, the same values as computeRows.
  void computeBlock(std::size_t first, std::size_t last, std::size_t colFirst, std::size_t colLast, int threads,
                    double* rmsd, uint32_t* pairs) const;

 private:
  // Rows computed together, sharing each model's coordinates while they are in cache.
  static constexpr std::size_t kTileRows = 8;
  // What an entry needs beyond its selected atoms.
  void prepareEntry(const Model& model, Entry& e) const;
  void pairValue(const Entry& ref, const Entry& model, double& rmsd, uint32_t& pairs, MeasureScratch& scratch) const;
  // Rows [i, i + count) against structures [j0, j1): rmsd and pairs row-major, j1 - j0 per row.
  void computeTile(std::size_t i, std::size_t count, std::size_t j0, std::size_t j1, double* rmsd, uint32_t* pairs,
                   MeasureScratch& scratch) const;

  // The value of a metric other than rmsd.
  void scoreValue(const Entry& ref, const Entry& model, double& value, uint32_t& pairs, MeasureScratch& scratch) const;

  MeasureOptions opt_;
  PairMetric metric_;
  AtomKeyTable keys_;
  std::vector<Entry> entries_;
};

}  // namespace vornask
