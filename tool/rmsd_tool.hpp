// The run of the vornask command: argument handling, reading, pairing and printing.
#pragma once

#include <cstdint>
#include <vector>

namespace vornask {

// What the command needs of one structure: its residue count and its alpha-carbon coordinates in
// reading order (x, y, z per atom, flat).
struct CaTrace {
  int32_t residues = 0;
  std::vector<float> ca;
};

// One pass over a PDB file with the grouping of readpdbstructurex, keeping only the residue count
// and the " CA " coordinates; false when the file cannot be opened (after the reader's message).
bool readCaTrace(const char* path, CaTrace& trace);

// Pairs the k-th alpha carbon of the first flat coordinate list (x, y, z per atom) with the k-th of
// the second, as far as the shorter list goes, and returns sqrt(sum of squared distances /
// residueCount), all in float: each distance as the square root of its float sum of squared
// differences, squared again and added in pairing order. residueCount must be positive.
float pairedCaRmsd(const std::vector<float>& firstCa, const std::vector<float>& secondCa,
                   int32_t residueCount);

// Runs the command with the given arguments; returns the exit status:
// 0 result printed (or --help / --version), 1 unreadable file or first structure without
// residues, 2 wrong usage.
int runRmsdTool(int argc, char** argv);

}  // namespace vornask
