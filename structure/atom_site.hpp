// One accepted atom record of a structure file, the residue and chain grouping of the structure
// readers, and the Model built from that grouping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model.hpp"

namespace vornask {
namespace detail {

// The fields a structure reader takes from one atom record, in the PDB layout: `name` is the
// four-column atom name (blanks included), `residueKey` the alternate location followed by the
// three-column residue name (as PDB columns 17-20), one-column fields hold a blank when empty.
// Numbers other than the residue number are given as written, for the consumer to convert as
// strtol (serial) and strtof (the others) would: one that needs some atoms' coordinates only
// converts only those.
struct AtomSite {
  std::string_view record;  // "ATOM  "
  std::string_view serial;
  std::string_view name;
  std::string_view altloc;
  std::string_view residueKey;
  std::string_view chain;
  int32_t residueNumber = 0;
  std::string_view icode;
  std::string_view x, y, z, B;
  // A PDB line of at most 60 characters has no temperature factor: that of the line before holds.
  bool previousB = false;
  std::string_view occupancy;  // not held by a Model; the columnar atom table keeps it
  // Filled by the faithful reading of mmCIF rows only (see CifAtomSites' everyRow mode): the row's
  // group_PDB, type_symbol, pdbx_formal_charge and pdbx_PDB_model_num as written, the full
  // residue name, and the line its last value was on.
  std::string_view group, element, charge, model, residueName;
  long line = 0;
};

// True for the names that readpdbstructurex drops (second column "H") or that every reader
// drops or leaves out of heavyatoms (columns 2-4 "OXT").
inline bool isHydrogenName(std::string_view name) { return name.size() > 1 && name[1] == 'H'; }
inline bool isTerminalOxygenName(std::string_view name) { return name.substr(name.size() > 1 ? 1 : name.size(), 3) == "OXT"; }

// The grouping of the structure readers, for a visitor with closeResidue(previous number) and
// closeChain(previous chain id): a residue is a run of accepted records with one residue number,
// a chain a run with one chain id, the residue check coming first. For each accepted record call
// beforeAtom, hand the atom to the visitor, then afterAtom; finish() closes what is open.
template <class Visitor>
class ResidueGrouping {
 public:
  explicit ResidueGrouping(Visitor& v) : v_(v) {}

  void beforeAtom(int32_t residueNumber) {
    if (started_ && residueNumber != prevNum_) v_.closeResidue(prevNum_);
  }
  void afterAtom(int32_t residueNumber, std::string_view chain) {
    if (!started_) {
      prevChain_.assign(chain);
    } else if (chain != std::string_view(prevChain_)) {
      v_.closeChain(std::string_view(prevChain_));
      prevChain_.assign(chain);
    }
    prevNum_ = residueNumber;
    started_ = true;
  }
  void finish() {
    if (!started_) return;
    v_.closeResidue(prevNum_);
    v_.closeChain(std::string_view(prevChain_));
  }

 private:
  Visitor& v_;
  bool started_ = false;
  int32_t prevNum_ = 0;
  std::string prevChain_;
};

// Builds the Model of the grouping pass: Atom records from accepted atom sites, residue names
// from the residue key of each residue's last record (AAtoS), heavyatoms without "H" in the
// second name column and without "OXT".
class ModelBuilder {
 public:
  explicit ModelBuilder(Model& model) : model_(model) {}
  // An accepted PDB "ATOM  " line; one of at most 60 characters carries the temperature factor
  // of the line before it.
  void atom(std::string_view line, std::size_t fullLength);
  void site(const AtomSite& s);
  void closeResidue(int32_t prevNum);
  void closeChain(std::string_view prevChain);

  // An accepted record converted without the builder's state, so that the lines of a large file
  // can be converted on several threads and then taken in file order by atomPrepared().
  struct PreparedAtom {
    Atom atom;
    Atom heavyCopy;  // the copy for heavyatoms, when `heavy`
    bool heavy = false;
    bool previousB = false;  // B is that of the record before
    std::string key, icode;  // residue key and insertion code, as the record gives them
  };
  static void prepareAtom(std::string_view line, std::size_t fullLength, PreparedAtom& p);
  static void prepareSite(const AtomSite& s, PreparedAtom& p);
  void atomPrepared(PreparedAtom& p);

 private:
  Model& model_;
  Residue residue_;
  Chain chain_;
  std::vector<Atom> atoms_, heavyAtoms_;
  std::string prevKey_, prevIcode_;
  float prevB_ = 0.0f;
  PreparedAtom scratch_;
};

}  // namespace detail
}  // namespace vornask
