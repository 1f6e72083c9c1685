// The RMSD between two structures as the rmsd and matrix commands measure it: atom selection,
// pairing, optional superposition (on the measured atoms or on a separate fit selection).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "../structure/model.hpp"
#include "atom_selection.hpp"
#include "residue_matching.hpp"
#include "superpose.hpp"
#include "tm_score.hpp"

namespace vornask {

struct MeasureOptions {
  Selection atoms;                     // the atoms measured
  MatchMode match = MatchMode::order;
  bool superpose = false;              // superpose on the measured pairs
  bool fit = false;                    // superpose on fitAtoms, measure on atoms
  Selection fitAtoms;
  ChainPairing chains = ChainPairing::identifier;  // chain pairing of sequence matching
  // Divide the sum of squared distances by the reference's residue count rather than by the
  // number of pairs (the two-file command's divisor).
  bool divideByReference = false;

  // The two-file command's measure: alpha carbons in reading order, no fitting, the sum divided
  // by the reference's residue count, in float.
  bool specified() const {
    return isPlainCa(atoms) && match == MatchMode::order && !superpose && !fit && divideByReference;
  }
  bool superposes() const { return superpose || fit; }
};

// What a comparison needs of one structure.
struct ComparedStructure {
  SelectedAtoms atoms;
  SelectedAtoms fitAtoms;  // filled only with a fit selection
  int32_t residues = 0;    // residue count (the divisor of the specified measure)
  AtomTable table;         // the structure's table, filled for sequence matching only
};

// Pairs the k-th alpha carbon of the first flat coordinate list (x, y, z per atom) with the k-th of
// the second, as far as the shorter list goes, and returns sqrt(sum of squared distances /
// residueCount), all in float: each distance as the square root of its float sum of squared
// differences, squared again and added in pairing order. residueCount must be positive. This is
// the value the two-file command prints.
float pairedCaRmsd(const std::vector<float>& firstCa, const std::vector<float>& secondCa,
                   int32_t residueCount);

// Residue count of a Model (every residue of every chain).
int32_t residueCount(const Model& model);

// Selects what `opt` measures and fits; keys are taken from `keys` when matching by number.
void prepareStructure(const Model& model, const MeasureOptions& opt, AtomKeyTable* keys,
                      ComparedStructure& out);

struct MeasureResult {
  double rmsd = 0;
  std::size_t pairs = 0;     // measured pairs
  std::size_t divisor = 0;   // residue count of the reference (divideByReference) or pairs
  bool superposed = false;
  RigidTransform transform;  // model onto reference, when superposed
  std::size_t fitPairs = 0;  // pairs the superposition used
};

// An RMSD over `pairs` pairs rescaled to the reference's divisor: sqrt(rmsd^2 pairs / residues).
double referenceDividedRmsd(double rmsd, std::size_t pairs, int32_t residues);

// Reusable buffers of one thread of comparisons.
struct MeasureScratch {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::vector<double> moving, fixed;
  ResidueMatching residues;
  std::vector<std::pair<uint32_t, uint32_t>> caPairs;
  TmScratch tm;
};

// The selected atoms of ref and model paired as `opt` asks into s.pairs: by order or key
// (pairAtoms), or by sequence: within each residue pair of matchResidues, the first atom of each
// name of the reference's residue with the first of that name in the model's.
void pairSelected(const ComparedStructure& ref, const SelectedAtoms& refAtoms, const ComparedStructure& model,
                  const SelectedAtoms& modelAtoms, const MeasureOptions& opt, MeasureScratch& s);

// Measures `model` against `ref`. With `wantTransform` false the rotation of a superposition on
// the measured atoms is not computed (the RMSD does not need it). False when no pair is formed
// (or, with a fit selection, no fit pair).
bool measureRmsd(const ComparedStructure& ref, const ComparedStructure& model,
                 const MeasureOptions& opt, bool wantTransform, MeasureScratch& scratch,
                 MeasureResult& out);

}  // namespace vornask
