// Every score of a model against a reference over the residue pairs of one matching: RMSD
// (superposed and plain), TM-score, GDT_TS, GDT_HA and lDDT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../structure/atom_table.hpp"
#include "../structure/faithful_reading.hpp"
#include "lddt.hpp"
#include "residue_matching.hpp"
#include "tm_score.hpp"

namespace vornask {

struct ScoreOptions {
  MatchMode match = MatchMode::order;
  ChainPairing chains = ChainPairing::identifier;
  bool caOnly = false;      // lDDT on alpha carbons only; otherwise on every heavy atom
  double lddtRadius = 15.0;  // Å, the lDDT inclusion radius
  TmScoreOptions tm;        // d0 and L overrides
};

struct StructureScores {
  ResidueMatching matching;  // the residue pairs (the lDDT pairs) and, by sequence, the alignments
  // The alpha-carbon pairs: the residue pairs whose residues both have a " CA " atom (the first),
  // as (ref residue, model residue). TM-score, GDT and both RMSDs are over these.
  std::vector<std::pair<uint32_t, uint32_t>> caPairs;
  uint32_t length = 0;          // L: the residues of ref with a " CA " atom (or TmScoreOptions::length)
  double rmsd = 0;              // Å, after the optimal superposition of the CA pairs (QCP)
  double plainRmsd = 0;         // Å, in the files' frames
  RigidTransform rmsdTransform;  // model onto ref, the superposition of `rmsd`
  TmScoreResult tm;             // TM-score, GDT, d0 and the TM-score superposition
  LddtResult lddt;
  // Per residue of ref: the distance of its CA to the paired model CA after the TM-score
  // superposition, in Å; NaN when the residue has no CA pair.
  std::vector<double> caDistance;
};

// Why scoreStructures gave no scores.
enum class ScoreFailure { none, refWithoutCa, noPair };

// Scores `model` against `ref`: the residues paired as `options` asks, the normalising length
// from ref. Returns refWithoutCa when ref has no " CA " atom (and no L is given) and noPair when no
// residue pair has a CA in both residues, leaving `out` without scores; none on success. With
// fewer than 4 CA pairs every score is still computed (TM-score and GDT seed on all pairs).
ScoreFailure scoreStructures(const AtomTable& ref, const AtomTable& model, const ScoreOptions& options,
                             StructureScores& out);

// Buffers that scoreStructures reuses from model to model (one per thread scoring).
struct ScoreScratch {
  std::vector<double> moving, fixed;
  TmScratch tm;
};
// The same, reusing `scratch`: a program scoring many models against one reference keeps one.
ScoreFailure scoreStructures(const AtomTable& ref, const AtomTable& model, const ScoreOptions& options,
                             StructureScores& out, ScoreScratch& scratch);

// A reference set up once for scoring many models against it: L, the alpha carbon of each
// residue and the lDDT side (its pairs within the radius). It refers to `table`, which must
// outlive it and stay unchanged; scoring against it only reads it, so threads may share one.
struct ScoreReference {
  const AtomTable* table = nullptr;
  ScoreOptions options;
  uint32_t length = 0;             // L: options.tm.length when positive, else caResidueCount(table)
  std::vector<int64_t> caAtom;     // per residue: its first " CA " atom, -1 when it has none
  LddtReference lddt;
};

// Sets up `out` (replaced) for scoring models against `ref` with `options`.
void prepareScoreReference(const AtomTable& ref, const ScoreOptions& options, ScoreReference& out);

// scoreStructures against a prepared reference, with the options it was prepared with: the same
// results as scoreStructures of its table.
ScoreFailure scoreStructures(const ScoreReference& ref, const AtomTable& model, StructureScores& out,
                             ScoreScratch& scratch);

// What scoreStructureFiles hands on of one model file: whether it was read (`reason` says why
// not), the table read, and its scores (`failure` none when it was scored).
struct ScoredFile {
  bool read = false;
  std::string reason;
  AtomTable model;
  ScoreFailure failure = ScoreFailure::none;
  StructureScores scores;
};
// Called on the calling thread for each file in path order; the callee may take what it needs
// from `file`. Returning false stops the run.
using ScoredFileUse = std::function<bool(std::size_t index, ScoredFile& file)>;

// Reads each of `paths` (readFaithfulTable with `readOptions`) and scores it against `ref` on up
// to `threads` threads (each file read and scored whole on one, a few files ahead of the caller),
// handing the files on in path order. The library messages of each reading come out just before
// its call, in path order as when the files are read one after another; the scores are the same
// bits for every thread count.
void scoreStructureFiles(const ScoreReference& ref, const std::vector<std::string>& paths,
                         const ReadOptions& readOptions, int threads, const ScoredFileUse& use);

// The alpha-carbon coordinates of `pairs` in double, model (moving) and reference (fixed).
void caPairCoordinates(const AtomTable& ref, const AtomTable& model,
                       const std::vector<std::pair<uint32_t, uint32_t>>& residuePairs,
                       std::vector<std::pair<uint32_t, uint32_t>>& caPairs, std::vector<double>& moving,
                       std::vector<double>& fixed);

// Residues of a table that have a " CA " atom.
uint32_t caResidueCount(const AtomTable& table);

// Copies the table with every coordinate moved by x -> R x + t (in double, rounded to float).
AtomTable transformedTable(const AtomTable& table, const RigidTransform& t);

}  // namespace vornask
