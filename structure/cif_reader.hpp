// Reading the _atom_site records of mmCIF files with the rules of the PDB structure reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "atom_site.hpp"

namespace vornask {
namespace detail {

// The rows of the _atom_site category of the first data block of an mmCIF file (plain or
// gzip-compressed), mapped onto the fields of the PDB reader:
// - rows whose group_PDB is ATOM (every row when the column is absent), of the first model only:
//   pdbx_PDB_model_num equal, as text, to that of the loop's first row (all rows without it);
// - chain auth_asym_id, residue number auth_seq_id (strtol), residue name auth_comp_id, atom name
//   auth_atom_id, each from its label_ column when the auth_ one is absent; insertion code
//   pdbx_PDB_ins_code, alternate location label_alt_id; an unquoted ? or . is an empty value, and
//   empty chain, alternate location and insertion code are a blank, as in a PDB file;
// - the atom name padded to four columns: names shorter than four characters get a leading blank
//   unless type_symbol has two or more letters ("CA" of carbon is " CA ", of calcium "CA  ");
// - Cartn_x/y/z and B_iso_or_equiv as strtof reads them (B 0 without the column), serial from
//   id, record "ATOM  ";
// - names with "H" in the second column dropped when asked, and names "?OXT" always.
// CIF syntax: comments, quoted values (a quote ends a value only before white space or the end
// of the line), text fields between lines starting with ';', loops, single items, several data
// blocks (only the first is read). Other categories are tokenised and skipped.
class CifAtomSites {
 public:
  // With `everyRow`, every row of the loop is given (any group, every model, OXT and hydrogens
  // too) with the extra fields of AtomSite filled; `dropHydrogens` is then ignored.
  CifAtomSites(const char* path, bool dropHydrogens, bool everyRow = false);
  ~CifAtomSites();
  CifAtomSites(const CifAtomSites&) = delete;
  CifAtomSites& operator=(const CifAtomSites&) = delete;

  // The next accepted row; false at the end of the rows and on a failure. The views of `site`
  // stay valid until the next call.
  bool next(AtomSite& site);
  // After next() returned false: whether the rows ended without a failure.
  bool ok() const;
  // Why reading failed: a syntax error naming the line, a missing column, a read failure.
  const std::string& error() const;
  // The file could not be opened or read (as opposed to a file with bad content).
  bool unreadable() const;
  // Whether the first data block has an _atom_site category at all.
  bool hasAtomSite() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace detail
}  // namespace vornask
