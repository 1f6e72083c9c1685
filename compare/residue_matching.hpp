// Pairing the residues of a reference and a model: in reading order, by chain, residue number
// and insertion code, or by a global alignment of each chain pair's sequence.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../structure/atom_table.hpp"
#include "atom_selection.hpp"
#include "sequence_alignment.hpp"

namespace vornask {

// How the chains of the two structures are paired for number and sequence matching: by
// identifier (every chain entry of one identifier together, in reading order) or the k-th chain
// with the k-th, chains without residues left out.
enum class ChainPairing { identifier, order };

// Parses "order", "number" or "sequence"; false for anything else.
bool parseMatchMode(const std::string& text, MatchMode& out);
// Parses "identifier" or "order"; false for anything else.
bool parseChainPairing(const std::string& text, ChainPairing& out);

// The alignment of one chain pair (sequence matching).
struct ChainAlignment {
  std::string refChain, modelChain;
  SequenceAlignment alignment;  // positions are residue indices within the chain pair's sequences
};

struct ResidueMatching {
  // (residue index in ref, residue index in model) into the tables' residues, ascending in ref.
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::vector<ChainAlignment> alignments;  // sequence matching: one per chain pair aligned
};

// Pairs the residues of `ref` and `model`. order: the k-th residue with the k-th, over the whole
// tables, chains aside; number: each residue of ref with the first residue of the paired chain(s)
// of the same number and insertion code; sequence: the aligned positions of alignSequences on the
// paired chains' sequences (one-letter codes, 'X' for a residue without one). Residues without a partner are left out.
void matchResidues(const AtomTable& ref, const AtomTable& model, MatchMode match, ChainPairing chains,
                   ResidueMatching& out);

// The index of the first atom of residue r named `name` (four characters, " CA "), or -1.
int64_t residueAtom(const AtomTable& table, uint32_t r, std::string_view name);

}  // namespace vornask
