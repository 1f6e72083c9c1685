// The run of the vornask command: argument handling, reading, pairing and printing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../structure/model.hpp"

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

// The conversion of a whole Model: one Rot per residue (side-chain atoms, CA, C, N; the backbone
// oxygen is recognised but stored nowhere), the residue count, and the backbone list of CA, C and N
// records with elt from name2eltx. `rots` may be null when the Rot records are not wanted.
void convertStructure(const Model& model, std::vector<Rot>* rots, int32_t& residueCount,
                      std::vector<poseCoord>& backbone);

// Pairs the k-th "CA" record of the first list with the k-th of the second and returns
// sqrt(sum of squared distances / residueCount), all in float. residueCount must be positive.
float pairedCaRmsd(const std::vector<poseCoord>& first, const std::vector<poseCoord>& second,
                   int32_t residueCount);
// The same pairing on flat CA coordinate lists.
float pairedCaRmsd(const std::vector<float>& firstCa, const std::vector<float>& secondCa,
                   int32_t residueCount);

// Runs the command with the given arguments; returns the exit status:
// 0 result printed (or --help / --version), 1 unreadable file or first structure without
// residues, 2 wrong usage.
int runRmsdTool(int argc, char** argv);

}  // namespace vornask
