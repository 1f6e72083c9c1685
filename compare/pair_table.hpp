// The tables of a pair matrix as the matrix command prints them: the long table (ref, model,
// value, pairs; one row a pair) and the square matrix, each block of rows formatted on the thread
// that computed it and written in row order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "../core/row_output.hpp"
#include "pair_matrix.hpp"

namespace vornask {

struct PairTableOptions {
  OutputFormat format = OutputFormat::text;
  bool square = false;        // the N x N matrix (rows: reference, columns: model)
  bool header = true;         // the header line (text, csv), left out by shards after the first
  bool specified = false;     // values are the specified measure's float values
  std::string valueName = "rmsd";  // the value's column (long table) or key (square json)
};

// Pairs without a value (no pair formed), and the first of them in row order.
struct PairTableGaps {
  uint64_t missing = 0;
  std::size_t firstRow = 0, firstColumn = 0;
};

// The width of the label columns: the longest label, at least 5.
int pairLabelWidth(const std::vector<std::string>& labels);

// The long table's columns: ref, model, the value (rmsd, or the metric's name), pairs.
std::vector<Column> pairLongColumns(const std::vector<std::string>& labels, const std::string& value = "rmsd");

namespace detail {

// The rows of the pair tables formatted straight into bytes: the names escaped and padded once
// per structure, the numbers written with to_chars, no allocation per row or value. The bytes
// are those of RowFormat::appendRow on the table's cells.
class PairRowBytes {
 public:
  PairRowBytes(const std::vector<std::string>& labels, const PairTableOptions& options);
  // Most bytes that rows(i, ...) can write for any i.
  std::size_t rowBound() const { return rowBound_; }
  // Table row i at p (the long table's n rows (i, j), or the square matrix's row i; `firstRow`
  // is the first row of the whole table, which json separates from the others), from the values
  // and pairs of row i (n each; NaN: no value). Returns the end of the bytes.
  char* rows(char* p, std::size_t i, const double* values, const uint32_t* pairs, bool firstRow) const;

 private:
  char* value(char* p, double v, std::size_t width) const;
  OutputFormat format_;
  bool square_, specified_;
  std::vector<std::string> refs_, models_;  // per structure: what opens its rows, its model cell
  std::vector<std::size_t> widths_;         // square text: each column's width
  std::string mid_, end_;                   // long table: between value and pairs, after pairs
  std::size_t valueWidth_ = 0, pairsWidth_ = 0, rowBound_ = 0;
};

}  // namespace detail

// Writes rows [first, last) of `matrix` (structure i named labels[i]) to `out`: the long table in
// text, csv or JSON Lines, or the square matrix (text and csv with a label column; json as
// {"structures": [...], "first_row": FIRST, VALUE: [[...], ...]}, a row per line). Rows are
// computed and formatted in blocks on `threads` threads and written by the calling thread, one
// write a block; `progress(pairsDone)` is called there after each block. Returns the gaps.
PairTableGaps writePairTable(const PairMatrix& matrix, const std::vector<std::string>& labels, std::size_t first,
                             std::size_t last, int threads, const PairTableOptions& options, std::ostream& out,
                             const std::function<void(uint64_t)>& progress = {});

}  // namespace vornask
