// The run of the vornask command: argument handling, reading, pairing and printing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../compare/rmsd_measure.hpp"

namespace vornask {

// What the command needs of one structure: its residue count and its alpha-carbon coordinates in
// reading order (x, y, z per atom, flat).
struct CaTrace {
  int32_t residues = 0;
  std::vector<float> ca;
};

// Why readCaTrace read nothing.
struct CaTraceFailure {
  bool unreadable = false;  // the file could not be opened or read
  std::string reason;       // what was found, as readStructure words it
};

// One pass over a structure file (PDB or mmCIF, plain or gzip-compressed; see readStructure) with
// the grouping of readStructure, appending only the residue count and the " CA " coordinates,
// exactly as reading the whole Model would give them. False, with `trace` unchanged and the reason
// in `failure`, when nothing could be read; a file that cannot be opened or read also prints the
// PDB reader's "error to open the file".
bool readCaTrace(const char* path, CaTrace& trace, CaTraceFailure* failure = nullptr);

// Runs the command with the given arguments; returns the exit status:
// 0 result printed (or --help / --version), 1 a file that cannot be read (the reader's message on
// standard output) or that holds no structure ("vornask: no structure read from PATH: REASON" on
// standard error), 2 wrong usage.
int runRmsdTool(int argc, char** argv);

}  // namespace vornask
