// Columnar atom table: one contiguous array per field, with the reader's residue and chain grouping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model.hpp"

namespace vornask {

// The atoms of a structure as arrays, for bulk access without one record (and its allocations)
// per atom. The grouping is that of the Model the same input gives: chains hold consecutive
// residues, residues hold consecutive atoms, every list in reading order, so atom i of the table
// is the i-th atom met walking the Model's chains, residues and `atoms` lists.
//
// Text fields of fixed width are stored padded with '\0' when shorter (a field clipped by a short
// line, or an empty altloc or insertion code), so that the Model's strings can be rebuilt exactly.
struct AtomTable {
  // Per atom.
  std::vector<float> xyz;          // x, y, z of each atom
  std::vector<float> b;            // temperature factor, as the Model's Atom::B
  std::vector<float> occupancy;    // columns 55-60 (not held by the Model)
  std::vector<int32_t> serial;
  std::vector<char> atomName;      // 4 per atom, blanks included
  std::vector<char> altloc;        // '\0' when the Model's altloc is empty
  std::vector<int32_t> atomResidue;  // residue index of each atom
  std::vector<uint8_t> hetatm;     // 1 for a HETATM record, 0 for ATOM
  std::vector<char> element;       // 2 per atom, upper case, '\0' padded ("C", "FE"); "" when unknown
  std::vector<int8_t> charge;      // formal charge (0 when the file gives none)
  std::vector<int32_t> model;      // model number (1 in a file without models)
  // Per residue.
  std::vector<int32_t> resNum;
  std::vector<char> resIcode;      // '\0' when empty
  std::vector<char> resCode;       // one-letter code, '\0' when the Model's name is empty
  std::vector<char> resName;       // 3 per residue: the residue name of its last atom line
  std::vector<uint32_t> resNameId;  // the full residue name: residueNames[resNameId[r]]
  std::vector<std::string> residueNames;  // the distinct full residue names met, stripped
  std::vector<int32_t> resChain;   // chain index of each residue
  std::vector<uint32_t> resAtomBegin;  // atoms of residue r: [resAtomBegin[r], resAtomBegin[r + 1])
  // Per chain.
  std::vector<std::string> chainId;
  std::vector<uint32_t> chainResBegin;  // residues of chain c: [chainResBegin[c], chainResBegin[c + 1])

  AtomTable() { clear(); }
  std::size_t atomCount() const { return b.size(); }
  std::size_t residueCount() const { return resNum.size(); }
  std::size_t chainCount() const { return chainId.size(); }
  void clear();
  // Room for `atoms` atoms in the per-atom arrays.
  void reserve(std::size_t atoms);
  // The atom name of atom i (4 characters, or fewer when clipped).
  std::string_view name(std::size_t i) const;
  // The residue name of residue r as the file gives it, without padding blanks ("ALA", "DA"),
  // in full (mmCIF component ids may be longer than three characters).
  std::string_view residueName(std::size_t r) const;
  // True when atom i is a hydrogen (or deuterium) by its element ("H" or "D"; where the file gives
  // no element, the one inferred from the name: column 14 'H' after a blank or digit in column 13,
  // or a four-character name starting with 'H' (HD21, HO5')).
  bool isHydrogen(std::size_t i) const;
  // The element of atom i ("C", "FE"; empty when unknown).
  std::string_view elementOf(std::size_t i) const;
};

namespace detail {

// Gives each distinct residue name of a table its index in residueNames.
class NameInterner {
 public:
  uint32_t id(AtomTable& t, std::string_view name);

 private:
  std::unordered_map<std::string, uint32_t> ids_;
  std::string key_;
  uint32_t last_ = UINT32_MAX;
};

// Appends the per-atom values of one atom to the table (residue index: the next residue).
void appendAtomRow(AtomTable& t, std::string_view name, char altloc, const float xyz[3], float b,
                   float occupancy, int32_t serial, bool hetatm, const char element[2], int8_t charge,
                   int32_t model);
// The per-atom arrays sized for `atoms` atoms (entries past the old size are zero), so that
// writeAtomRow can fill them in place.
void resizeAtoms(AtomTable& t, std::size_t atoms);
// Writes atom `i` (below the size that resizeAtoms gave) as appendAtomRow appends one.
inline void writeAtomRow(AtomTable& t, std::size_t i, std::string_view name, char altloc, const float xyz[3],
                         float b, float occupancy, int32_t serial, bool hetatm, const char element[2],
                         int8_t charge, int32_t model) {
  float* p = &t.xyz[3 * i];
  p[0] = xyz[0];
  p[1] = xyz[1];
  p[2] = xyz[2];
  t.b[i] = b;
  t.occupancy[i] = occupancy;
  t.serial[i] = serial;
  char* n = &t.atomName[4 * i];
  for (std::size_t k = 0; k < 4; ++k) n[k] = k < name.size() ? name[k] : '\0';
  t.altloc[i] = altloc;
  t.atomResidue[i] = static_cast<int32_t>(t.resNum.size());
  t.hetatm[i] = hetatm ? 1 : 0;
  t.element[2 * i] = element[0];
  t.element[2 * i + 1] = element[1];
  t.charge[i] = charge;
  t.model[i] = model;
}
// Atoms a plain PDB or mmCIF file of that size may hold (one a line of 78 bytes; 0 when the
// size is not known).
std::size_t atomsForFileSize(const char* path);
// Room for the atoms of a plain PDB file of that size (a standard ATOM line has 81 bytes with its
// newline; writers that drop the trailing blanks end it after the element, at 79).
void reserveForFile(const char* path, AtomTable& table);
// Upper-cases an element symbol (letters only, at most two) into `out`; false when `text` holds
// no letter in its first column.
bool elementSymbol(std::string_view text, char out[2]);

}  // namespace detail

// Fills the table, in the reader's grouping order, from atoms and the residue and chain closings
// of a grouping pass (the same calls a Model is built from).
class AtomTableBuilder {
 public:
  explicit AtomTableBuilder(AtomTable& table);
  // One accepted atom. `resKey` is the alternate location and the three-letter residue name (the
  // four characters of PDB columns 17-20); the residue's code and name come from the key of its
  // last atom.
  void atom(std::string_view name, std::string_view altloc, std::string_view resKey, std::string_view icode,
            const float xyz[3], float b, float occupancy, int32_t serial);
  // As atom(), with the record type and the element of the file (inferred from the name when
  // `element` holds no letter).
  void atom(std::string_view name, std::string_view altloc, std::string_view resKey, std::string_view icode,
            const float xyz[3], float b, float occupancy, int32_t serial, bool hetatm,
            std::string_view element);
  void closeResidue(int32_t num);
  void closeChain(std::string_view id);

 private:
  AtomTable& t_;
  char key_[4] = {0, 0, 0, 0};
  std::size_t keyLen_ = 0;
  char icode_ = 0;
  detail::NameInterner names_;
};

// Reads a PDB file into `table` (replacing its contents) with the record selection and grouping of
// readpdbstructurex (dropHydrogens true) or readpdbstructure (false), so that the table holds what
// the Model of the same reader holds, plus the occupancy and three-letter residue names. Returns
// false after the reader's message when the file cannot be opened.
bool readPdbAtomTable(const char* path, AtomTable& table, bool dropHydrogens = true);

// Reads a structure file of any kind readStructure reads (PDB or mmCIF, either gzip-compressed,
// told apart by content) into `table` with its rules, so that the table holds what readStructure's
// Model holds, plus the occupancy and three-letter residue names. False with the reason (as
// readStructure reports it) when nothing could be read; prints nothing but the messages of
// damaged compressed data.
bool readAtomTable(const char* path, AtomTable& table, std::string& reason);

// The table of a Model (any reader's): codes and names from the Model, the three-letter name
// from the one-letter code (blanks when unknown), occupancy 1. Atoms with fewer than three
// coordinates get 0 for the missing ones.
void atomTableFromModel(const Model& model, AtomTable& table);

// Appends the table's chains to `model`: the Model the table was read from. `heavyatoms` holds
// the atoms whose name passes the reader's heavy-atom test (column 14 not "H", columns 14-16 not
// "OXT"); every atom's record is "ATOM  ".
void appendModel(const AtomTable& table, Model& model);

// Selections of atoms by name, as index lists into the table.
enum class AtomSelection { CA, Backbone, Heavy, All };
// Parses "ca", "backbone", "heavy" or "all"; false for anything else.
bool parseAtomSelection(std::string_view text, AtomSelection& out);
// True when a four-character atom name belongs to the selection: CA " CA "; backbone " N  ",
// " CA ", " C  ", " O  "; heavy every name whose second character is not 'H'; all every name.
bool atomInSelection(std::string_view name, AtomSelection sel);
// Copies the coordinates of the selected atoms, in table order, to out (3 floats each); returns
// the count. With out null only counts. Heavy selects the atoms that are not hydrogens by
// element (isHydrogen).
std::size_t selectedCoordinates(const AtomTable& table, AtomSelection sel, float* out);

}  // namespace vornask
