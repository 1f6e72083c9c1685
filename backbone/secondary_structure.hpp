// Secondary-structure assignment of backbone chains, their runs and chain-break windows.
#pragma once

#include <string>
#include <vector>

#include "../geometry/point3.hpp"
#include "../structure/model.hpp"

namespace vornask {

// Per-residue record of calcsse2 and getLinLen.
struct boneinfo {
  int atomIndex[3] = {-1, -1, -1};  // N, CA, C positions in the companion poseCoord list; -1 when missing
  char sstype = 0;                  // 0 coil, 1 helix, 2 strand, 3 turn (written by calcsse2)
};

// One run of residues with the same secondary-structure letter (start and end inclusive).
struct sssegment {
  int start = 0;
  int end = 0;
  char type = 0;
};

// Window rule on the six Cα distances (angstrom) of five consecutive residues at positions 1 to 5,
// dXY between positions X and Y: 2 helix, 4 strand, 1 coil.
int sec_str(float d13, float d14, float d15, float d24, float d25, float d35);
// The same rule as a letter: "H", "E", "T" (coil with d15 < 8) or "C".
std::string sec_strx(float d13, float d14, float d15, float d24, float d25, float d35);

// Writes entries 0..len-1 of `sec` with the window rule centred on each residue of `ca` (one Cα
// position x, y, z per residue, angstrom; len is the residue count); the first two and
// last two residues are coil (1). Residues without a full window (fewer than len Cα entries, or an
// entry with fewer than three values) are coil. A shorter `sec` is grown to len entries, but not
// past the number of Cα entries, so a wrong len cannot cause a huge allocation.
void make_sec(const std::vector<std::vector<float>>& ca, int len, std::vector<int>& sec);
// As make_sec with the letters of sec_strx ("C" for the ends).
void make_secx(const std::vector<std::vector<float>>& ca, int len, std::vector<std::string>& sec);

// Statistical assigner: writes `sstype` of residues 0..n-1 (n is capped at bone.size()) from the
// N, CA and C atoms that bone[r].atomIndex names in `pose` (backbonePose of model_chain.hpp makes
// both from a chain). Atom indices outside `pose`, or naming an entry with fewer than three
// coordinates, count as missing atoms; windows and pairs that need them are skipped.
void calcsse2(std::vector<boneinfo>& bone, int n, const std::vector<poseCoord>& pose);

// 1 -> 'H', 2 -> 'E', anything else -> 'C'.
char numtoss(int code);

// Splits residues 0..n-1 (n capped at chain.size()) into runs of equal `ss`; `seg` is replaced by n
// zero-filled entries of which the first `count` hold the runs. Returns 1.
int genesse(std::vector<point3f>& chain, int n, std::vector<sssegment>& seg, int& count);

// Grows a window around the break before residue `a` (the residue just after it) until its ends
// can be bridged by 3.8 A steps, extending towards the end without a helix or strand and at random
// (one randf0and1 draw) otherwise; the Cα of residue r is pose[3r + 1]. Prints "Ni = 0" or "Ci = end" when the window reaches a chain end.
// `out` is replaced by {start, end}. Residues beyond the atom list count as past the chain end, and
// with a < 1 there is no residue a - 1 to measure, so the first-residue case applies directly.
void getLinLen(int a, const std::vector<poseCoord>& pose, const std::vector<boneinfo>& bone, std::vector<int>& out);

}  // namespace vornask
