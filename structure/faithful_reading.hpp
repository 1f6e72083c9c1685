// Reading a structure file as the file records it: every record type, insertion codes, alternate
// locations, elements and models, into the columnar atom table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "atom_table.hpp"

namespace vornask {

// Which atoms a faithful reading keeps. The defaults are what most readers of the field give.
struct ReadOptions {
  enum class Models { first, all, number };
  enum class Altloc { first, all, letter };

  bool hetatm = true;             // keep HETATM records (ligands, waters, modified residues)
  // The first model of the file, every model, or the `modelNumber`-th model (counted from 1 in
  // file order, whatever number the file gives it; in ensembles numbered from 1, that number).
  Models models = Models::first;
  int32_t modelNumber = 1;
  // first: per chain and residue (number + insertion code) the first residue name met, later
  // residues at the same place dropped; in it, per atom name the first location met (a blank
  // counts as one). letter: atoms with a blank altloc or `altlocLetter`. The letters kept are
  // those of the file.
  Altloc altloc = Altloc::first;
  char altlocLetter = 'A';
  bool hydrogens = false;         // keep atoms whose element is H or D
};

// Parses the word forms of the options ("first", "all" or a letter for altloc); false for
// anything else.
bool parseAltlocOption(std::string_view text, ReadOptions& options);

// Reads a PDB or mmCIF file (plain or gzip-compressed, told apart by content) into `table`
// (replaced), keeping the atoms `options` keeps. Residues are runs of atoms with one model,
// chain, residue number, insertion code and residue name; chains are runs of residues with one
// model and chain identifier. PDB: ATOM and HETATM records, MODEL/ENDMDL blocks, element from
// columns 77-78 (inferred from the atom name where blank), charge from 79-80. mmCIF: every
// _atom_site row, residue names, numbers, chains and atom names from the auth_ columns (label_
// where absent), element type_symbol, charge pdbx_formal_charge, model pdbx_PDB_model_num.
// False with the reason, naming the line where one is at fault, when the file cannot be read,
// holds no atom that the options keep, or is damaged: coordinates that are not numbers, an atom
// record cut before its coordinates, a MODEL record inside an open model.
bool readFaithfulTable(const char* path, const ReadOptions& options, AtomTable& table,
                       std::string& reason);

// The element of an atom whose file gives none, from its four-column PDB name: a blank or digit in
// the first column gives the letter of the second; otherwise two letters that name an element
// usual in that record type (metals and halogens of HETATM records, "FE", "ZN", "CL"), else the
// first letter when the name runs past two columns ("HD21", "HO5'", "C1'"); otherwise unknown
// (empty). Upper case, written to `out` (2 characters, '\0' padded).
void inferElement(std::string_view name, bool hetatm, char out[2]);

}  // namespace vornask
