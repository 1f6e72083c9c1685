// Writing a Model as the _atom_site records of an mmCIF file.
#pragma once

#include <string>

#include "model.hpp"

namespace vornask {

// Writes the atoms of the model, in model order, as one _atom_site loop of an mmCIF file, for
// structures of any size (no limit on atoms, residues, residue numbers or chain name length).
// Columns: group_PDB (HETATM for atoms whose record says so, else ATOM), id (the serial), type_symbol,
// label_atom_id, label_alt_id, label_comp_id (the three-letter name of the residue's one-letter
// code, UNK when it has none), label_asym_id and auth_asym_id (the chain id), label_seq_id and
// auth_seq_id (the residue number), pdbx_PDB_ins_code, Cartn_x/y/z and B_iso_or_equiv (the
// shortest text that reads back to the same float), occupancy 1 (a Model holds no occupancy),
// pdbx_PDB_model_num 1. The atom name is
// written without its blanks and type_symbol is chosen so that readStructure pads it back to the
// same four columns (an element of one letter for a name that starts with a blank, of two
// letters for one that does not); a name the padding cannot give back is written quoted, blanks
// and all. Blank alternate locations and chain ids are written as ".", blank insertion codes as
// "?" (both read back as a blank).
// A Model as readStructure gives it (no hydrogens, no OXT, residues as the grouping makes them)
// reads back to the same Model, but for chains without residues (the grouping leaves one when the
// chain id changes inside a residue), which have no atom to write.
// Returns true when the whole file was written; the output replaces `path` only then (a previous
// file stays as it was on any failure). An output that cannot be opened prints "error to open the
// file"; a failed write prints "error to write the file" and a line naming the file and the reason.
bool writeStructureCif(const std::string& path, const Model& model);

}  // namespace vornask
