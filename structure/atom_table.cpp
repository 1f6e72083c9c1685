// Columnar atom table: filling it from the PDB grouping pass or a Model, and rebuilding the Model.
#include "atom_table.hpp"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "../chemistry/naming.hpp"
#include "faithful_reading.hpp"
#include "fields.hpp"
#include "pdb_reader.hpp"
#include "structure_file.hpp"

namespace vornask {

// The field, line and text-output helpers of this folder.
using namespace detail;

namespace {

// Length up to the first '\0' within `width`, so a '\0'-padded stored field comes back without its
// padding.
inline std::string_view padded(const char* p, std::size_t width) {
  std::size_t n = 0;
  while (n < width && p[n] != '\0') ++n;
  return std::string_view(p, n);
}

// Empty input gives '\0', the table's mark for an empty one-column field.
inline char firstOrZero(std::string_view s) { return s.empty() ? '\0' : s[0]; }

// The element columns 77-78 of a PDB line, right-justified ("FE", " C"), without the blank.
inline std::string_view elementColumns(std::string_view line) {
  std::string_view e = fieldAt(line, 76, 2);
  while (!e.empty() && e.front() == ' ') e.remove_prefix(1);
  return e;
}

// Visitor of the PDB grouping pass that feeds the builder from the line's columns.
struct PdbLineFeeder {
  AtomTableBuilder& builder;
  // Temperature factor carried over to lines too short to hold one; 0 until a line supplies one.
  float prevB = 0.0f;
  // The numbers of an accepted line, converted on the parsing threads of a large file; the views
  // are of the line.
  struct PreparedAtom {
    std::string_view line;
    float xyz[3], b, occupancy;
    bool ownB;  // the line is long enough to carry its temperature factor
    int32_t serial;
  };
  // Reads only the line and writes only `p`, so lines can be converted on several threads; the
  // line must outlive `p`, whose view points into it.
  static void prepareAtom(std::string_view line, std::size_t fullLength, PreparedAtom& p) {
    p.line = line;
    p.xyz[0] = columnFloat(line, 30, 8);
    p.xyz[1] = columnFloat(line, 38, 8);
    p.xyz[2] = columnFloat(line, 46, 8);
    p.ownB = fullLength > 60;
    p.b = p.ownB ? columnFloat(line, 60, 6) : 0.0f;
    p.occupancy = columnFloat(line, 54, 6);
    p.serial = fieldInt(line, 6, 5);
  }
  // Must be called in file order: prevB is updated from each line that owns a B and given to those
  // that do not.
  void atomPrepared(PreparedAtom& p) {
    if (p.ownB) prevB = p.b;
    const std::string_view line = p.line;
    // Columns 13-16 give the name, 17 the altloc, 17-20 the residue key and 27 the insertion code;
    // PDB lines are passed as non-HETATM here.
    builder.atom(fieldAt(line, 12, 4), fieldAt(line, 16, 1), fieldAt(line, 16, 4), fieldAt(line, 26, 1), p.xyz,
                 prevB, p.occupancy, p.serial, false, elementColumns(line));
  }
  void atom(std::string_view line, std::size_t fullLength) {
    PreparedAtom p;
    prepareAtom(line, fullLength, p);
    atomPrepared(p);
  }
  // One accepted mmCIF row, already mapped onto the PDB reader's fields (numbers as written).
  void site(const detail::AtomSite& s) {
    const float xyz[3] = {parseFloat(s.x), parseFloat(s.y), parseFloat(s.z)};
    if (!s.previousB) prevB = parseFloat(s.B);
    builder.atom(s.name, s.altloc, s.residueKey, s.icode, xyz, prevB, parseFloat(s.occupancy),
                 static_cast<int32_t>(parseLong(s.serial)), false, std::string_view());
  }
  void closeResidue(int32_t num) { builder.closeResidue(num); }
  void closeChain(std::string_view id) { builder.closeChain(id); }
};

// Rejects names that fieldIs finds to hold "H" or "OXT" from offset 1.
bool isHeavyName(std::string_view name) {
  return !fieldIs(name, 1, "H") && !fieldIs(name, 1, "OXT");
}

}  // namespace

// The two begin arrays keep a leading 0, so an empty table already satisfies the [begin[k],
// begin[k + 1]) range rule.
void AtomTable::clear() {
  hetatm.clear();
  element.clear();
  charge.clear();
  model.clear();
  resNameId.clear();
  residueNames.clear();
  xyz.clear();
  b.clear();
  occupancy.clear();
  serial.clear();
  atomName.clear();
  altloc.clear();
  atomResidue.clear();
  resNum.clear();
  resIcode.clear();
  resCode.clear();
  resName.clear();
  resChain.clear();
  resAtomBegin.assign(1, 0);
  chainId.clear();
  chainResBegin.assign(1, 0);
}

std::string_view AtomTable::name(std::size_t i) const { return padded(&atomName[4 * i], 4); }

std::string_view AtomTable::residueName(std::size_t r) const { return residueNames[resNameId[r]]; }

std::string_view AtomTable::elementOf(std::size_t i) const { return padded(&element[2 * i], 2); }

// Requires the second byte to be '\0', so a two-letter element such as "HG" is not a hydrogen.
bool AtomTable::isHydrogen(std::size_t i) const {
  const char* e = &element[2 * i];
  return (e[0] == 'H' || e[0] == 'D') && e[1] == '\0';
}

namespace detail {

// Estimates one atom per 78 bytes plus one: a 7800-byte file gives 101. A failed stat or a file
// that is not regular, such as a pipe, gives 0.
std::size_t atomsForFileSize(const char* path) {
  struct stat st;
  if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) return static_cast<std::size_t>(st.st_size) / 78 + 1;
  return 0;
}

// A zero estimate skips the reservation, leaving growth to the push_backs.
void reserveForFile(const char* path, AtomTable& table) {
  const std::size_t atoms = atomsForFileSize(path);
  if (atoms) table.reserve(atoms);
}

void resizeAtoms(AtomTable& t, std::size_t atoms) {
  t.xyz.resize(3 * atoms);
  t.b.resize(atoms);
  t.occupancy.resize(atoms);
  t.serial.resize(atoms);
  t.atomName.resize(4 * atoms);
  t.altloc.resize(atoms);
  t.atomResidue.resize(atoms);
  t.hetatm.resize(atoms);
  t.element.resize(2 * atoms);
  t.charge.resize(atoms);
  t.model.resize(atoms);
}

// Strips blanks and '\0' at both ends, then tries the last id returned, which catches runs of
// residues with one name without a hash lookup; last_ starts out of range, so the first call
// always looks up.
uint32_t NameInterner::id(AtomTable& t, std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\0')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  if (last_ < t.residueNames.size() && t.residueNames[last_] == name) return last_;
  key_.assign(name);
  // emplace inserts only a name not yet met, with the next free index; an id equal to the list
  // size therefore marks a new name, which is then appended. For example "ALA", "GLY", "ALA" give
  // 0, 1, 0, and residueNames holds two entries.
  const auto it = ids_.emplace(key_, static_cast<uint32_t>(t.residueNames.size())).first;
  if (it->second == t.residueNames.size()) t.residueNames.push_back(key_);
  last_ = it->second;
  return last_;
}

// The residue index is resNum.size(), the residue that the next closeResidue will push, since
// atoms arrive before their residue is closed.
void appendAtomRow(AtomTable& t, std::string_view name, char altloc, const float xyz[3], float b,
                   float occupancy, int32_t serial, bool hetatm, const char element[2], int8_t charge,
                   int32_t model) {
  // One push_back per value: a range insert of a few bytes costs a call to memmove.
  t.xyz.push_back(xyz[0]);
  t.xyz.push_back(xyz[1]);
  t.xyz.push_back(xyz[2]);
  t.b.push_back(b);
  t.occupancy.push_back(occupancy);
  t.serial.push_back(serial);
  const std::size_t n = name.size();
  // Names shorter than four characters are padded with '\0', which padded() later strips.
  t.atomName.push_back(n > 0 ? name[0] : '\0');
  t.atomName.push_back(n > 1 ? name[1] : '\0');
  t.atomName.push_back(n > 2 ? name[2] : '\0');
  t.atomName.push_back(n > 3 ? name[3] : '\0');
  t.altloc.push_back(altloc);
  t.atomResidue.push_back(static_cast<int32_t>(t.resNum.size()));
  t.hetatm.push_back(hetatm ? 1 : 0);
  t.element.push_back(element[0]);
  t.element.push_back(element[1]);
  t.charge.push_back(charge);
  t.model.push_back(model);
}

// Takes one or two leading letters, upper-cased: "fe" gives "FE", "C1" gives "C"; a leading blank
// or digit gives false with `out` zeroed.
bool elementSymbol(std::string_view text, char out[2]) {
  out[0] = out[1] = '\0';
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (text.empty() || !letter(text[0])) return false;
  out[0] = upper(text[0]);
  if (text.size() > 1 && letter(text[1])) out[1] = upper(text[1]);
  return true;
}

}  // namespace detail

AtomTableBuilder::AtomTableBuilder(AtomTable& table) : t_(table) {}

void AtomTableBuilder::atom(std::string_view name, std::string_view altloc, std::string_view resKey,
                            std::string_view icode, const float xyz[3], float b, float occupancy,
                            int32_t serial) {
  atom(name, altloc, resKey, icode, xyz, b, occupancy, serial, false, std::string_view());
}

// Charge 0 and model 1 for every atom from this path; the key and insertion code are overwritten
// at each atom, so closeResidue sees those of the residue's last atom.
void AtomTableBuilder::atom(std::string_view name, std::string_view altloc, std::string_view resKey,
                            std::string_view icode, const float xyz[3], float b, float occupancy,
                            int32_t serial, bool hetatm, std::string_view element) {
  char e[2];
  // A table without record types infers as for HETATM records, where two-letter metals are usual.
  if (!elementSymbol(element, e)) inferElement(name, true, e);
  appendAtomRow(t_, name, firstOrZero(altloc), xyz, b, occupancy, serial, hetatm, e, 0, 1);
  // The key is clipped to four characters to fit key_.
  keyLen_ = std::min<std::size_t>(resKey.size(), 4);
  if (keyLen_ > 0) std::memcpy(key_, resKey.data(), keyLen_);  // an empty view may hold null
  icode_ = firstOrZero(icode);
}

// All per-residue arrays grow together here, keeping them the same length as resNum; resAtomBegin
// records the current atom count as the end of this residue's range.
void AtomTableBuilder::closeResidue(int32_t num) {
  t_.resNum.push_back(num);
  t_.resIcode.push_back(icode_);
  t_.resCode.push_back(firstOrZero(aaToSView(std::string_view(key_, keyLen_))));
  char n3[3] = {0, 0, 0};
  // Drops the altloc character: key " ALA" gives "ALA"; a shorter key leaves the rest '\0'.
  if (keyLen_ > 1) std::memcpy(n3, key_ + 1, keyLen_ - 1);
  t_.resName.insert(t_.resName.end(), n3, n3 + 3);
  t_.resNameId.push_back(names_.id(t_, std::string_view(n3, 3)));
  // chainId.size() is the index the chain will get when closeChain next pushes it.
  t_.resChain.push_back(static_cast<int32_t>(t_.chainId.size()));
  t_.resAtomBegin.push_back(static_cast<uint32_t>(t_.b.size()));
}

void AtomTableBuilder::closeChain(std::string_view id) {
  t_.chainId.emplace_back(id);
  // Residue count as the end of this chain's range.
  t_.chainResBegin.push_back(static_cast<uint32_t>(t_.resNum.size()));
}

void AtomTable::reserve(std::size_t atoms) {
  xyz.reserve(3 * atoms);
  b.reserve(atoms);
  occupancy.reserve(atoms);
  serial.reserve(atoms);
  atomName.reserve(4 * atoms);
  altloc.reserve(atoms);
  atomResidue.reserve(atoms);
  hetatm.reserve(atoms);
  element.reserve(2 * atoms);
  charge.reserve(atoms);
  model.reserve(atoms);
}

// Clears and reserves from the file size before scanning, so no rows of an earlier read remain.
bool readPdbAtomTable(const char* path, AtomTable& table, bool dropHydrogens) {
  table.clear();
  reserveForFile(path, table);
  AtomTableBuilder builder(table);
  PdbLineFeeder feeder{builder};
  if (scanPdbAtomRecords(path, dropHydrogens, feeder)) return true;
  table.clear();  // a read that failed part-way leaves nothing behind
  return false;
}

// The detected file kind is not passed back; only success and the reason are.
bool readAtomTable(const char* path, AtomTable& table, std::string& reason) {
  table.clear();
  reserveForFile(path, table);
  AtomTableBuilder builder(table);
  PdbLineFeeder feeder{builder};
  StructureFileKind kind;
  if (detail::scanStructureFile(path, feeder, reason, kind)) return true;
  table.clear();
  return false;
}

// Runs each residue through the same builder calls a reader makes, with a residue key rebuilt from
// the one-letter code.
void atomTableFromModel(const Model& model, AtomTable& table) {
  table.clear();
  AtomTableBuilder builder(table);
  for (const Chain& chain : model.chains) {
    for (const Residue& residue : chain.residues) {
      // The residue key the builder expects: a blank and the three-letter name of the code.
      const std::string name3 = StoAA(residue.name);
      const std::string key = " " + name3;
      for (const Atom& atom : residue.atoms) {
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        // Atoms with fewer than three coordinates keep 0 for the missing ones.
        for (std::size_t k = 0; k < 3 && k < atom.xyz.size(); ++k) xyz[k] = atom.xyz[k];
        builder.atom(atom.name, atom.altloc, key, residue.icode, xyz, atom.B, 1.0f, atom.serial,
                     atom.record == "HETATM", std::string_view());
      }
      builder.closeResidue(residue.num);
      // The code of the Model is kept as it is, whatever the rebuilt key gives.
      table.resCode.back() = firstOrZero(residue.name);
      // An unknown code gives an empty name3 and the key " ", which leaves three '\0' bytes; these
      // are set to blanks.
      if (name3.empty()) std::memset(&table.resName[table.resName.size() - 3], ' ', 3);
    }
    builder.closeChain(chain.id);
  }
}

// Walks the begin arrays, so chain c owns residues [chainResBegin[c], chainResBegin[c + 1]) and
// residue r atoms [resAtomBegin[r], resAtomBegin[r + 1]); '\0' fields become empty strings.
void appendModel(const AtomTable& t, Model& model) {
  model.chains.reserve(model.chains.size() + t.chainCount());
  for (std::size_t c = 0; c < t.chainCount(); ++c) {
    Chain chain;
    chain.id = t.chainId[c];
    chain.residues.reserve(t.chainResBegin[c + 1] - t.chainResBegin[c]);
    for (std::size_t r = t.chainResBegin[c]; r < t.chainResBegin[c + 1]; ++r) {
      Residue residue;
      residue.num = t.resNum[r];
      if (t.resIcode[r]) residue.icode.assign(1, t.resIcode[r]);
      if (t.resCode[r]) residue.name.assign(1, t.resCode[r]);
      const std::size_t begin = t.resAtomBegin[r], end = t.resAtomBegin[r + 1];
      residue.atoms.reserve(end - begin);
      for (std::size_t i = begin; i < end; ++i) {
        Atom atom;
        atom.serial = t.serial[i];
        if (t.altloc[i]) atom.altloc.assign(1, t.altloc[i]);
        // The record comes from the hetatm flag.
        atom.record = t.hetatm[i] ? "HETATM" : "ATOM  ";
        atom.name.assign(t.name(i));
        atom.B = t.b[i];
        atom.xyz.assign(&t.xyz[3 * i], &t.xyz[3 * i] + 3);
        residue.atoms.push_back(std::move(atom));
      }
      // heavyatoms holds copies, taken after every atom of the residue is in place.
      for (const Atom& atom : residue.atoms)
        if (isHeavyName(atom.name)) residue.heavyatoms.push_back(atom);
      chain.residues.push_back(std::move(residue));
    }
    model.chains.push_back(std::move(chain));
  }
}

// Exact, case-sensitive match.
bool parseAtomSelection(std::string_view text, AtomSelection& out) {
  if (text == "ca") out = AtomSelection::CA;
  else if (text == "backbone") out = AtomSelection::Backbone;
  else if (text == "heavy") out = AtomSelection::Heavy;
  else if (text == "all") out = AtomSelection::All;
  else return false;
  return true;
}

// Compares all four characters, so a name clipped by a short line (" CA") matches neither CA nor
// backbone.
bool atomInSelection(std::string_view name, AtomSelection sel) {
  switch (sel) {
    case AtomSelection::CA: return name == " CA ";
    case AtomSelection::Backbone: return name == " N  " || name == " CA " || name == " C  " || name == " O  ";
    case AtomSelection::Heavy: return !fieldIs(name, 1, "H");
    case AtomSelection::All: return true;
  }
  // Reached only by a value outside the enumerators.
  return false;
}

// With `out` null, a first call gives the count for sizing the buffer, and a second fills it;
// `out` needs 3 floats per selected atom.
std::size_t selectedCoordinates(const AtomTable& t, AtomSelection sel, float* out) {
  const std::size_t n = t.atomCount();
  if (sel == AtomSelection::All) {
    // All copies every coordinate in one pass without testing names.
    if (out) std::copy(t.xyz.begin(), t.xyz.end(), out);
    return n;
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Heavy atoms by element, so that hydrogens named from column 13 (HD21) are left out too.
    if (sel == AtomSelection::Heavy ? t.isHydrogen(i) : !atomInSelection(t.name(i), sel)) continue;
    if (out) std::memcpy(out + 3 * count, &t.xyz[3 * i], 3 * sizeof(float));
    ++count;
  }
  return count;
}

}  // namespace vornask
