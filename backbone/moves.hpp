// Backbone moves: internal coordinates, dependent atoms, local corrections, helix extension.
#pragma once

#include <vector>

#include "../geometry/point3.hpp"

namespace vornask {

// Residues are indices into `chain` (0-based); residue r's internal coordinates describe the
// peptide unit from residue r-1 to r (see point3f). Lengths are in angstrom; the stored angles and
// torsions are in degrees (torsions in [0, 360)). The `n` of str2torp and mcfragsweepLMP2 is not
// read; every routine stays inside the chain whatever the indices.

// Measures len, ang and tor of residues a..b (inclusive) from their N, CA, C and those of the
// previous residue: len[0] = |N(s) - C(s-1)|, ang[0] = CA(s-1)-C(s-1)-N(s), tor[0] = psi(s-1), and
// so on for N-CA and CA-C. Typical call: a = 0, b = chain.size() - 1 for the whole chain.
// - a = 0 or 1 first sets up residue 0, which has no predecessor: conventional start values
//   (torsions 180, len[0] 2.46, ang[0] 116.617, ang[1] 121.614) when its tor[0] or len[0] is
//   negative (-1 marks "not set"), then its own N-CA and CA-C lengths and N-CA-C angle; the
//   measuring then starts at residue 1.
// - A negative a skips that set-up and starts at residue 1; b past the chain end stops at the last
//   residue; b < a measures nothing beyond the set-up.
void str2torp(std::vector<point3f>& chain, int n, int a, int b);

// Places the dependent atoms of residues 0..n-1 from N, CA and C: O (1.229 A from C, trans to the
// next N; 1.2439 A for the last residue), H (0.987 A from N), CB from the table of the residue
// letter aa (at CA for glycine 'G'; the letters J, B, Z, X, O, U that follow the twenty standard
// ones in the residue alphabet use the tyrosine row, a blank or any other letter the same tyrosine
// geometry by default) and HA (1.0505 A from CA). n is the residue count, capped at chain.size(). Returns true
// when every placement succeeded; a failed placement prints its message ("wrong front coordinates
// ...") and the routine goes on. With n < 1 nothing is placed and the result is false.
bool tor2stroh(std::vector<point3f>& chain, int n);

// Local correction of one distance, for r in 1..chain.size()-1 (residue 0 has no predecessor;
// other r do nothing) and type 0..6 (other types do nothing). When the distance between the moved
// atom and its base atom lies outside its window, the moved atom is put on the line to the base at
// the ideal distance; inside the window nothing changes. Forward form, moving an atom of residue r:
//   type  moved - base       window (A)       ideal (A)
//   0     N(r)  - C(r-1)     1.263 .. 1.413   1.338
//   1     N(r)  - CA(r-1)    2.297 .. 2.585   2.441
//   2     CA(r) - C(r-1)     2.302 .. 2.590   2.446
//   3     CA(r) - CA(r-1)    3.623 .. 4.003   3.813
//   4     CA(r) - N(r)       1.38  .. 1.54    1.46
//   5     C(r)  - CA(r)      1.445 .. 1.605   1.525
//   6     C(r)  - N(r)       2.34  .. 2.58    2.46
// A moved atom on top of its base (closer than 1e-7 A) is first shifted by 1e-4 A on each axis.
void singlemoveLMPf(std::vector<point3f>& chain, int r, int type);
// The mirror correction, moving an atom of residue r-1 (the shift of a coincident atom is -1e-4 A):
//   type  moved   - base       window (A)       ideal (A)
//   0     C(r-1)  - N(r)       1.263 .. 1.413   1.338
//   1     C(r-1)  - CA(r)      2.302 .. 2.590   2.446
//   2     CA(r-1) - N(r)       2.297 .. 2.585   2.441
//   3     CA(r-1) - CA(r)      3.623 .. 4.003   3.813
//   4     CA(r-1) - C(r-1)     1.445 .. 1.605   1.525
//   5     N(r-1)  - CA(r-1)    1.38  .. 1.54    1.46
//   6     N(r-1)  - C(r-1)     2.34  .. 2.58    2.46
void singlemoveLMPb(std::vector<point3f>& chain, int r, int type);

// Relaxes the stretch of residues start..end (inclusive; clipped to 1..chain.size()-1) until every
// backbone distance of it lies in its window: each sweep makes seven random forward corrections per
// residue start..end-1, then seven random backward ones per residue end..start+1 (each type drawn as
// trunc(7 randf0and1())), and checks the distances of every residue against its predecessor and
// its own (the last residue only against its predecessor). Returns 1 as soon as a check passes
// (start = end only checks), 0 after 200 sweeps, the chain keeping the last sweep. end < start
// returns 1 and changes nothing. Typical stretches are a few to twenty residues behind a rebuilt
// residue; a sweep costs 14 (end - start) corrections.
int mcfragsweepLMP2(std::vector<point3f>& chain, int n, int start, int end);

// Trial extension of a helix by one residue. n is the residue count (capped at chain.size();
// n <= 0 returns 0). The helices are the runs of `ss` == 'H' (as energyhbondcanc or energyhbondnhoc2
// label them); one is chosen with a randf0and1 draw, and a second draw chooses the end: v >= 0.5
// grows the C-terminal end, else the N-terminal one. The residue beyond that end is rebuilt with
// ideal helix phi and psi for its type (aaIndex; an index above 19 takes row 19) and omega 180,
// from the bond lengths and angles stored in its len and ang (fill them with str2torp first); the
// residues behind it, four of them or a random part of the coil run that follows, are relaxed with
// mcfragsweepLMP2 and measured again with str2torp.
// Returns 1 when a trial was built, 0 when none was possible (no helix, or the chosen end is a
// chain end). The trial is built on a working copy: this form leaves the caller's chain unchanged
// (only the random draws and messages are seen outside).
int movementhel(std::vector<point3f>& chain, int n);
// The same move, with the trial chain written to `trial` when the result is 1 (left alone on 0).
int movementhel(std::vector<point3f>& chain, int n, std::vector<point3f>& trial);

}  // namespace vornask
