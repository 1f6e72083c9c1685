// The rows of the RMSD matrix as the matrix command prints them: columns, values, long-format cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output_format.hpp"

namespace vornask {

// The width of the label columns: the longest label, at least 5.
int matrixLabelWidth(const std::vector<std::string>& labels);

// One RMSD value: no value for NaN (no pair formed), a float for the specified measure (the
// value the plain command prints), the double otherwise.
Cell matrixValueCell(double v, bool specified);

// The long format's columns: ref, model, the value (rmsd, or the metric's name), pairs.
std::vector<Column> matrixLongColumns(const std::vector<std::string>& labels, const std::string& value = "rmsd");

// One long-format row into `cells` (replaced).
void matrixLongRow(std::vector<Cell>& cells, const std::string& ref, const std::string& model, double rmsd,
                   uint32_t pairs, bool specified);

}  // namespace vornask
