// Atom selections of a Model (atom set, chains, residue range) and the pairing of two selections
// by reading order or by chain, residue number, insertion code and atom name.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../structure/atom_table.hpp"
#include "../structure/model.hpp"

namespace vornask {

// ATOMS[:CHAINS[:FIRST-LAST]]: ATOMS is ca, backbone, heavy or all (parseAtomSelection);
// CHAINS a comma-separated list of chain identifiers or "*" for every chain; FIRST-LAST an
// inclusive range of residue numbers (either may be negative, as in "-5-20").
struct Selection {
  AtomSelection atoms = AtomSelection::CA;
  std::vector<std::string> chains;  // empty: every chain
  bool hasRange = false;
  int32_t first = 0, last = 0;
};

// Parses a selection; false with a reason in `error` when the text is not one.
bool parseSelection(const std::string& text, Selection& sel, std::string& error);
// True for the selection "ca" with no chain or residue restriction.
bool isPlainCa(const Selection& sel);

// Gives every distinct (chain, residue number, insertion code, atom name) a small integer, so
// that pairing by number compares integers.
class AtomKeyTable {
 public:
  uint32_t id(const std::string& chain, int32_t num, const std::string& icode,
              const std::string& name);

 private:
  std::unordered_map<std::string, uint32_t> ids_;
  std::string scratch_;
};

// The selected atoms of one structure, in reading order (chain, residue, atom).
struct SelectedAtoms {
  std::vector<float> xyz;        // x, y, z per atom
  std::vector<uint32_t> keys;    // key id per atom, filled when a key table is given
  std::vector<uint32_t> atom;    // index of each atom in the Model's reading order (all atoms)
  std::vector<uint32_t> residue; // index of its residue in reading order (all residues)
  // (key id, atom index) of the first atom of each key, sorted by key id: the lookup used when
  // this structure is paired by number against another.
  std::vector<std::pair<uint32_t, uint32_t>> firstOfKey;
  std::size_t size() const { return xyz.size() / 3; }
};

// Collects the atoms of `model` that `sel` selects; with a key table, also their keys.
void selectAtoms(const Model& model, const Selection& sel, AtomKeyTable* keys, SelectedAtoms& out);

// sequence: residues paired by a global alignment of the chains' sequences (residue_matching.hpp).
enum class MatchMode { order, number, sequence };

// Pairs (reference index, model index) in the reference's order. order: the k-th atom with the
// k-th while both have atoms; number: the first reference atom of each key with the first model
// atom of the same key, unpaired atoms left out (both selections need keys).
void pairAtoms(const SelectedAtoms& ref, const SelectedAtoms& model, MatchMode match,
               std::vector<std::pair<uint32_t, uint32_t>>& pairs);

}  // namespace vornask
