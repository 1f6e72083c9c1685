// The local distance difference test (lDDT) of a model against a reference: a superposition-free
// score of how well the model keeps the reference's interatomic distances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "../structure/atom_table.hpp"

namespace vornask {

struct LddtOptions {
  double inclusionRadius = 15.0;  // Å
  bool caOnly = false;            // CA atoms only; otherwise every heavy atom (AtomTable::isHydrogen false)
  bool interChain = true;         // false: only pairs within one chain, each chain scored on its own
};

struct LddtResidueScore {
  double lddt = 0;          // 0 for a REF residue absent from the model or without a considered distance
  uint64_t considered = 0;  // distances with one atom in this residue
  uint64_t preserved = 0;   // preserved, summed over the four thresholds
  bool paired = false;      // the residue has a partner in the model
};

struct LddtResult {
  double global = 0;        // preserved / (4 x considered); 0 when nothing is considered
  uint64_t considered = 0;
  uint64_t preserved = 0;
  std::vector<LddtResidueScore> residues;  // one per residue of REF's table, in table order
};

// lDDT of `model` against `ref` over the residue pairs given. The distances considered are those
// between atoms of different residues of REF (every chain, inter-chain pairs included) at most
// options.inclusionRadius apart in REF; one is preserved at threshold t (0.5, 1, 2 and 4 Å) when
// the same two atoms of the model are at a distance that differs from REF's by at most t. Atoms
// are matched within a residue pair by name (the first atom of a name when altlocs repeat it); a
// REF atom without a partner, or in a residue without a pair, keeps its distances considered and
// never preserved. Atoms of the model that REF lacks are ignored. In ARG, ASP, GLU, LEU, PHE, TYR
// and VAL (by REF's residue name) the atom pairs NH1/NH2, OD1/OD2, OE1/OE2, CD1/CD2, CE1/CE2 and
// CG1/CG2 are read under the model's naming or the swapped one, whichever preserves more of the
// distances from those atoms to unambiguous atoms of other residues (a tie keeps the file's
// names). residuePairs: (residue index in ref, residue index in model), as the matching gives
// them; a REF residue listed more than once keeps its first partner, out-of-range indices are
// left out. No pair gives considered distances but nothing preserved (global 0).
LddtResult computeLddt(const AtomTable& ref, const AtomTable& model,
                       const std::vector<std::pair<uint32_t, uint32_t>>& residuePairs,
                       const LddtOptions& options = LddtOptions());

// The reference's side of lDDT, set up once for scoring many models against it: the atoms
// considered (finite coordinates, grouped by residue), their names, and the cells of the
// inclusion radius that hold them, each with its neighbouring cells.
struct LddtReference {
  LddtOptions options;
  std::size_t residueCount = 0;
  std::vector<double> xyz;                 // x, y, z of each considered atom
  std::vector<uint32_t> residueAtomBegin;  // considered atoms of residue r: [begin[r], begin[r + 1])
  std::vector<uint32_t> atomResidue, atomChain;
  std::vector<uint32_t> nameKey;  // the atom's name, packed
  std::vector<uint32_t> swapKey;  // the name it may be read as in a symmetric side chain; 0 for none
  // Cells in key order: cell c holds cellAtoms[cellAtomBegin[c] .. cellAtomBegin[c + 1]) and
  // touches the cells neighbourCells[neighbourBegin[c] .. neighbourBegin[c + 1]) (itself
  // among them, ascending); atomCell gives each atom's cell.
  std::vector<uint32_t> cellAtomBegin, cellAtoms, neighbourBegin, neighbourCells, atomCell;
};

// Sets up `out` (replaced) for the models of `ref` under `options`.
void prepareLddtReference(const AtomTable& ref, const LddtOptions& options, LddtReference& out);

// computeLddt against a prepared reference; the same values as computeLddt of its table.
LddtResult computeLddt(const LddtReference& ref, const AtomTable& model,
                       const std::vector<std::pair<uint32_t, uint32_t>>& residuePairs);

}  // namespace vornask
