// The rows of the RMSD matrix as the matrix command prints them.
#include "matrix_rows.hpp"

#include <algorithm>
#include <cmath>

namespace vornask {

int matrixLabelWidth(const std::vector<std::string>& labels) {
  // The minimum of 5 keeps the column as wide as the "model" header; the width otherwise comes
  // from the longest label.
  std::size_t w = 5;
  for (const std::string& l : labels) w = std::max(w, l.size());
  return (int)w;
}

Cell matrixValueCell(double v, bool specified) {
  if (std::isnan(v)) return Cell::none();
  // Casting to float rounds the specified measure to single precision before it is printed.
  return specified ? Cell::of((float)v) : Cell::of(v);
}

std::vector<Column> matrixLongColumns(const std::vector<std::string>& labels, const std::string& value) {
  const int w = matrixLabelWidth(labels);
  return {{"ref", kInAll, w, true}, {"model", kInAll, w, true}, {value, kInAll, 9, false}, {"pairs", kInAll, 0, false}};
}

void matrixLongRow(std::vector<Cell>& cells, const std::string& ref, const std::string& model, double rmsd,
                   uint32_t pairs, bool specified) {
  // The pair count is widened to int64_t for the integer cell.
  cells = {Cell::of(ref), Cell::of(model), matrixValueCell(rmsd, specified), Cell::of((int64_t)pairs)};
}

}  // namespace vornask
