// The inputs of the library's Model and poseCoord routines, built from a faithful atom table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atom_table.hpp"
#include "model.hpp"

namespace vornask {

// A faithful table as the Model-based routines (model density, correlation, secondary structure,
// backbone chains, comparison) take it.
struct TableModel {
  // One Chain per chain of the table; one Residue per residue number and insertion code (table
  // residues of one place that follow each other are merged); hydrogens (by element) left out.
  // Atom records are "ATOM  " or "HETATM" as read; residue names the one-letter code of the
  // three-letter name (empty when none).
  Model model;
  // Per Model atom, in the order of a walk of the Model: coordinates, B factor and the element
  // key from the table's element ("C", "FE"; the stripped atom name when the element is unknown).
  std::vector<poseCoord> pose;
  // Per Model residue, in walk order: the residue name as the file gives it ("ALA", "DA", "HOH").
  std::vector<std::string> residueNames;
};

// Builds `out` (replaced) from the atoms of `table` whose model number is `modelNumber`, or from
// every atom when it is 0.
void buildTableModel(const AtomTable& table, TableModel& out, int32_t modelNumber = 0);

// The distinct model numbers of the table's atoms, in the order they first occur.
std::vector<int32_t> tableModelNumbers(const AtomTable& table);

}  // namespace vornask
