// Backbone moves: internal coordinates, dependent atoms, local corrections, helix extension.
#pragma once

#include <vector>

#include "../geometry/point3.hpp"

namespace vornask {

// Measures len, ang and tor of residues a..b from their N, CA, C and those of the previous residue
// (n is not used). When a is 0 or 1 residue 0 is set up first: conventional start values (torsions
// 180, len[0] 2.46, ang[0] 116.617, ang[1] 121.614) when its tor[0] or len[0] is negative, then its
// own N-CA and CA-C lengths and N-CA-C angle. Residues outside 1..chain.size()-1 are not measured.
void str2torp(std::vector<point3f>& chain, int n, int a, int b);

// Places O, H, CB and HA of residues 0..n-1 from N, CA and C (CB at CA for glycine; a residue code
// outside the alphabet uses the tyrosine row). Returns true when every placement succeeded; failed
// placements print their message and the routine goes on. n is capped at chain.size(); with no
// residue nothing is placed and the result is false.
bool tor2stroh(std::vector<point3f>& chain, int n);

// Local correction of one distance of residue r against residue r-1 or itself (type 0..6): moves
// N, CA or C of residue r to the ideal distance from its base atom when the distance is outside its
// window. Other types, and r outside 1..chain.size()-1, do nothing.
void singlemoveLMPf(std::vector<point3f>& chain, int r, int type);
// The mirror correction: moves C, CA or N of residue r-1 against residue r or itself.
void singlemoveLMPb(std::vector<point3f>& chain, int r, int type);

// Random forward and backward corrections over residues start..end until every backbone distance
// of the stretch lies in its window: 1 on success, 0 after 200 sweeps (the chain keeps the last
// sweep). end < start returns 1. The stretch is clipped to 1..chain.size()-1 (n is not used).
int mcfragsweepLMP2(std::vector<point3f>& chain, int n, int start, int end);

// Trial extension of a randomly chosen helix run by one residue at a random end, rebuilt from ideal
// helix torsions with the chain behind it relaxed. Returns 1 when a trial was built, 0 when none was
// possible (no helix, or the chosen end is a chain end). The trial is built on a working copy: this
// form leaves the caller's chain unchanged (only the random draws and messages are seen outside).
// A type index above 19 takes the last row of the ideal helix torsions.
int movementhel(std::vector<point3f>& chain, int n);
// The same move, with the trial chain written to `trial` when the result is 1 (left alone on 0).
int movementhel(std::vector<point3f>& chain, int n, std::vector<point3f>& trial);

}  // namespace vornask
