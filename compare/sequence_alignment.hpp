// Global alignment of two one-letter residue sequences: Needleman-Wunsch with affine gaps
// (Gotoh), BLOSUM62 scores and free end gaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace vornask {

struct SequenceAlignment {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // aligned positions (index in a, index in b), ascending; gaps left out
  int32_t score = 0;       // the alignment score
  uint32_t identical = 0;  // aligned pairs with the same letter
  double identity() const; // identical / pairs.size(); 0 when there is no pair
};

// BLOSUM62 score of two one-letter codes. Lower case counts as upper case; a letter outside the
// table's alphabet (ARNDCQEGHILKMFPSTWYVBZX*) scores as X.
int blosum62(char a, char b);

// Needleman-Wunsch, affine gaps (a gap of k residues scores -11 - (k - 1)), free end gaps: a gap
// before the first or after the last letter of the sequence it lies in costs nothing, so a
// fragment aligns into a longer chain at no cost for the overhangs. Letters compare as blosum62 does;
// `identical` counts pairs whose letters are equal after that folding (an unknown letter is
// identical only to the same letter). Among alignments of equal score the choice is
// deterministic: the end cell is taken in the order (|a|, |b|), (|a|, |b| - 1) ... (|a|, 0), then
// (|a| - 1, |b|) ... (0, |b|), at each cell a pair before a gap in b before a gap in a; tracing
// back, each step prefers coming from a pair, then from a gap in b (a letter of a against a
// gap), then from a gap in a. With an empty sequence there is no pair and the score is 0.
// Time |a| x |b|. Memory: one byte per cell up to kFullTraceBytes; above, the traceback is
// recomputed block by block from stored rows (same result, at most twice the time): one block of
// max(kFullTraceBytes / (|b| + 1), sqrt(12 |a|)) rows of bytes plus 12 bytes per cell of each
// block's first row, so about 70 MB for two chains of 30,000 residues (measured: 70 MB peak for
// two of 20,000, where the whole traceback took 394 MB).
SequenceAlignment alignSequences(std::string_view a, std::string_view b);

// The traceback size up to which alignSequences keeps every cell's byte.
constexpr std::size_t kFullTraceBytes = std::size_t(64) << 20;

namespace detail {
// alignSequences with the traceback kept whole only when (|a|) x (|b| + 1) fits in traceBytes
// (tests use a small bound to check that the blocked form gives the same alignment).
SequenceAlignment alignSequencesWithin(std::string_view a, std::string_view b, std::size_t traceBytes);
}  // namespace detail

}  // namespace vornask
