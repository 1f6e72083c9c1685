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

// Writes rows [first, last) of `matrix` (structure i named labels[i]) to `out`: the long table in
// text, csv or JSON Lines, or the square matrix (text and csv with a label column; json as
// {"structures": [...], "first_row": FIRST, VALUE: [[...], ...]}, a row per line). Rows are
// computed and formatted in blocks on `threads` threads and written by the calling thread, one
// write a block; `progress(pairsDone)` is called there after each block. Returns the gaps.
PairTableGaps writePairTable(const PairMatrix& matrix, const std::vector<std::string>& labels, std::size_t first,
                             std::size_t last, int threads, const PairTableOptions& options, std::ostream& out,
                             const std::function<void(uint64_t)>& progress = {});

}  // namespace vornask
