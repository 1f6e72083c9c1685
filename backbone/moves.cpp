// Backbone moves: internal coordinates, dependent atoms, local corrections and helix extension.
#include "moves.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../chemistry/naming.hpp"
#include "../geometry/constants.hpp"
#include "../geometry/random.hpp"
#include "secondary_structure.hpp"
#include "detail/point_helpers.hpp"
#include "detail/tables.hpp"
#include "../core/messages.hpp"

namespace vornask {

namespace {

namespace bbtab = detail::bbtab;
using detail::angleDeg;  // stored rounded to float
using detail::dist;
using detail::tau;

// Fourth point from a, b, c with torsion and angle in radians.
inline int place(point3d a, point3d b, point3d c, float tor, float len, float ang, point3d& out) {
  // Returns the result of tor2pos22; callers treat zero as a failed placement.
  return tor2pos22(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, tor, len, ang, &out.x, &out.y, &out.z);
}

inline float rad(float deg) { return deg * kPi / 180.0f; }

// The same with torsion and angle in degrees, as stored in the chain.
inline int placeDeg(point3d a, point3d b, point3d c, float torDeg, float len, float angDeg, point3d& out) {
  return place(a, b, c, rad(torDeg), len, rad(angDeg), out);
}

// Indices above 19 share row 19 of the helix torsion tables.
inline int helixRow(unsigned char aaIndex) { return aaIndex > 19 ? 19 : aaIndex; }

// Moves `moved` to the ideal distance from `base` when outside the window; a coincident pair is first
// separated by `nudge` on every coordinate.
void correct(point3d& moved, const point3d& base, const bbtab::DistanceWindow& w, double nudge) {
  double d = norm(minu(moved, base));
  // Coincident atoms have no direction to scale along, so the nudge separates them first.
  if (d < 1e-7) {
    moved.x = static_cast<float>(moved.x + nudge);
    moved.y = static_cast<float>(moved.y + nudge);
    moved.z = static_cast<float>(moved.z + nudge);
    d = norm(minu(moved, base));
  }
  // For example, with window 1.2 to 1.5 and ideal 1.33, a moved atom 2.0 Å away is pulled along
  // the same line to 1.33 Å from base; the base never moves.
  if (d < w.low || d > w.high) {
    const point3d s = scalx(minu(moved, base), w.ideal / d);
    moved = setv(base.x + s.x, base.y + s.y, base.z + s.z);
  }
}

// The atoms of a local correction: the moved one and its base, each an atom of residue r-1
// (inR false) or r.
struct AtomRef {
  bool inR;
  // A pointer to a member selects which atom of the chosen residue is meant.
  point3d point3f::*atom;
};
struct CorrectionAtoms {
  AtomRef moved, base;
};
// Types 0..6 of the forward corrections (atoms of residue r moved) and of the backward ones (atoms
// of residue r-1 moved), in the order of the distance windows.
constexpr CorrectionAtoms kForwardAtoms[7] = {
    {{true, &point3f::n}, {false, &point3f::c}},   {{true, &point3f::n}, {false, &point3f::ca}},
    {{true, &point3f::ca}, {false, &point3f::c}},  {{true, &point3f::ca}, {false, &point3f::ca}},
    {{true, &point3f::ca}, {true, &point3f::n}},   {{true, &point3f::c}, {true, &point3f::ca}},
    {{true, &point3f::c}, {true, &point3f::n}}};
// Types 0-3 use the same inter-residue pairs as the forward list with the roles swapped. Types 4-6
// use the same atom-name pairs inside residue r-1 instead of r, with the N-terminal atom moved.
constexpr CorrectionAtoms kBackwardAtoms[7] = {
    {{false, &point3f::c}, {true, &point3f::n}},   {{false, &point3f::c}, {true, &point3f::ca}},
    {{false, &point3f::ca}, {true, &point3f::n}},  {{false, &point3f::ca}, {true, &point3f::ca}},
    {{false, &point3f::ca}, {false, &point3f::c}}, {{false, &point3f::n}, {false, &point3f::ca}},
    {{false, &point3f::n}, {false, &point3f::c}}};

// One correction of residue pair (r-1, r) of the given type; other types and r do nothing.
void singleMove(std::vector<point3f>& chain, int r, int type, const CorrectionAtoms* atoms,
                const bbtab::DistanceWindow* windows, double nudge) {
  // The unsigned cast also rejects negative types, and r must leave room for r-1.
  if (static_cast<unsigned>(type) > 6u || r < 1 || static_cast<size_t>(r) >= chain.size()) return;
  point3f* const residues[2] = {&chain[r - 1], &chain[r]};
  const CorrectionAtoms& c = atoms[type];
  // residues[inR] picks residue r-1 when inR is false and r when it is true.
  correct(residues[c.moved.inR]->*c.moved.atom, residues[c.base.inR]->*c.base.atom, windows[type], nudge);
}

// Both window bounds are inclusive.
inline bool within(float d, const bbtab::DistanceWindow& w) { return d >= w.low && d <= w.high; }

// Every backbone distance of residues start..end in its window (the last residue only against its
// predecessor).
bool stretchInWindows(const std::vector<point3f>& ch, int start, int end) {
  // Each residue from start to end is checked against residue r-1, so start must be at least 1.
  // The intra-residue distances are checked for start..end-1 only.
  const bbtab::DistanceWindow* fw = bbtab::forwardWindow;
  for (int r = start; r <= end; ++r) {
    const point3f& p = ch[r - 1];
    const point3f& q = ch[r];
    if (!within(dist(q.ca, p.ca), fw[3])) return false;
    if (!within(dist(q.n, p.ca), fw[1])) return false;
    if (!within(dist(q.n, p.c), fw[0])) return false;
    if (!within(dist(q.ca, p.c), fw[2])) return false;
    if (r == end) return true;
    if (!within(dist(q.ca, q.n), fw[4])) return false;
    if (!within(dist(q.c, q.n), fw[6])) return false;
    if (!within(dist(q.c, q.ca), fw[5])) return false;
  }
  return true;
}

int moveHelix(std::vector<point3f>& chain, int n, std::vector<point3f>* trial) {
  if (n > static_cast<int>(chain.size())) n = static_cast<int>(chain.size());
  if (n <= 0) return 0;
  std::vector<sssegment> seg;
  int count = 0;
  genesse(chain, n, seg, count);
  std::vector<int> helices;
  for (int k = 0; k < count; ++k)
    if (seg[k].type == 'H') helices.push_back(k);
  if (helices.empty()) return 0;
  // Picks one helix segment uniformly. The clamp covers u = 1.
  const double u = randf0and1();
  int m = static_cast<int>(u * static_cast<double>(helices.size()));
  if (m >= static_cast<int>(helices.size())) m = static_cast<int>(helices.size()) - 1;
  const int runIndex = helices[m];
  const sssegment run = seg[runIndex];
  const double v = randf0and1();
  // Work happens on the copy W, so chain itself is never modified. The result reaches the caller
  // only through trial.
  std::vector<point3f> W = chain;

  if (v >= 0.5) {
    // Grow at the C-terminal end.
    if (run.end == n - 1) return 0;
    const int e = run.end, r = e + 1;
    int limit = -1;
    if (runIndex + 1 < count && seg[runIndex + 1].type == 'C') {
      limit = seg[runIndex + 1].end;
      // The limit is the end of the following coil segment, kept below the last residue.
      if (limit == n - 1) limit = n - 2;
    }
    point3f& R = W[r];
    const point3f& P = W[r - 1];
    // Residue r is given helix torsions: tor[1] = 180, tor[2] from its own helix row, and tor[0]
    // from the preceding residue's row. It is then rebuilt from r-1 with its stored lengths and
    // angles.
    R.tor[1] = 180.0f;
    R.tor[2] = bbtab::helixPhi(helixRow(R.aaIndex));
    R.tor[0] = bbtab::helixPsi(helixRow(P.aaIndex));
    if (!placeDeg(P.n, P.ca, P.c, R.tor[0], R.len[0], R.ang[0], R.n)) detail::emitFormatted(MessageLevel::error, "wrong %d for n\n", r);
    if (!placeDeg(P.ca, P.c, R.n, R.tor[1], R.len[1], R.ang[1], R.ca)) detail::emitFormatted(MessageLevel::error, "wrong %d for ca\n", r);
    if (!placeDeg(P.c, R.n, R.ca, R.tor[2], R.len[2], R.ang[2], R.c)) detail::emitFormatted(MessageLevel::error, "wrong %d for c\n", r);
    // Near the chain end there is nothing downstream to reconnect, so only the internal
    // coordinates are refreshed.
    if (r == n - 1) {
      str2torp(W, n, n - 2, n - 1);
    } else if (r == n - 2) {
      str2torp(W, n, n - 3, n - 1);
    } else {
      int E;
      if (limit == -1) {
        // For example, e = 10 and n = 30 give E = 14, so the sweep covers 12..15.
        E = e + 4 < n - 1 ? e + 4 : n - 2;
      } else {
        int d = limit - r;
        // For example, limit 20 and r = 11 give d = 9, which is redrawn uniformly from 0..8. A d
        // of 2 or less is kept as is.
        if (d > 2) d = static_cast<int>(randf0and1() * d);
        E = r + d;
      }
      // Rebuilding r left a gap to residue r+1; the sweep pulls e+2..E+1 back into the distance
      // windows. Its return value is ignored.
      mcfragsweepLMP2(W, n, e + 2, E + 1);
      str2torp(W, n, r, E + 1);
    }
  } else {
    // Grow at the N-terminal end.
    if (run.start == 0) return 0;
    const int s = run.start, r = s - 1;
    int limit = -1;
    // The limit is the start of the preceding coil segment.
    if (runIndex > 0 && seg[runIndex - 1].type == 'C') limit = seg[runIndex - 1].start;
    point3f& S = W[s];
    point3f& R = W[r];
    S.tor[1] = 180.0f;
    S.tor[2] = bbtab::helixPhi(helixRow(S.aaIndex));
    S.tor[0] = bbtab::helixPsi(helixRow(W[s - 1].aaIndex));
    // Builds residue r backwards from residue s: first C, then CA, then N, using s's torsions and
    // mixed stored lengths and angles.
    if (!placeDeg(S.c, S.ca, S.n, S.tor[2], S.len[0], S.ang[1], R.c)) detail::emitFormatted(MessageLevel::error, "wrong %d back c\n", r);
    if (!placeDeg(S.ca, S.n, R.c, S.tor[1], R.len[2], S.ang[0], R.ca)) detail::emitFormatted(MessageLevel::error, "wrong %d back ca\n", r);
    if (!placeDeg(S.n, R.c, R.ca, S.tor[0], R.len[1], R.ang[2], R.n)) detail::emitFormatted(MessageLevel::error, "wrong %d back n\n", r);
    if (r == 0) {
      str2torp(W, n, 0, 1);
    } else if (r == 1) {
      str2torp(W, n, 0, 2);
    } else {
      int A;
      if (limit == -1) {
        // Without a coil limit, the sweep reaches up to four residues back, but never below
        // residue 1.
        A = std::max(1, s - 4);
      } else {
        int d = r - limit;
        if (d > 2) d = static_cast<int>(randf0and1() * d);
        A = r - d;
      }
      mcfragsweepLMP2(W, n, A, r);
      // Refreshes internal coordinates from A-1, because A's link to its predecessor also changed.
      str2torp(W, n, A - 1, r);
    }
  }
  if (trial) trial->swap(W);
  // 1 is returned even when the sweep failed to bring every distance into its window.
  return 1;
}

}  // namespace

void str2torp(std::vector<point3f>& chain, int n, int a, int b) {
  (void)n;
  if (chain.empty()) return;
  // Only an a of 0 or 1 touches residue 0; a negative a wraps to a large unsigned value and skips
  // it.
  if (static_cast<unsigned>(a) <= 1u) {
    point3f& p = chain[0];
    // A negative tor[0] or len[0] triggers fixed placeholder values for the links residue 0 lacks.
    if (p.tor[0] < 0 || p.len[0] < 0) {
      p.tor[0] = p.tor[1] = p.tor[2] = 180.0f;
      p.len[0] = 2.46f;
      p.ang[0] = 116.617f;
      p.ang[1] = 121.614f;
    }
    p.len[1] = dist(p.n, p.ca);
    p.len[2] = dist(p.c, p.ca);
    p.ang[2] = angleDeg(minu(p.n, p.ca), minu(p.c, p.ca));
    a = 1;
  }
  const int first = std::max(a, 1);
  // b is capped at the last residue, so an oversized b is harmless.
  const int last = std::min<long long>(b, static_cast<long long>(chain.size()) - 1);
  for (int s = first; s <= last; ++s) {
    const point3f& p = chain[s - 1];
    point3f& q = chain[s];
    // Index 0 describes the C(s-1)–N(s) link, index 1 the N–CA link and index 2 the CA–C link.
    // Each holds a length, an angle and a torsion in degrees.
    q.len[0] = dist(q.n, p.c);
    q.ang[0] = angleDeg(minu(p.ca, p.c), minu(q.n, p.c));
    q.tor[0] = tau(p.n, p.ca, p.c, q.n);
    q.len[1] = dist(q.ca, q.n);
    q.ang[1] = angleDeg(minu(p.c, q.n), minu(q.ca, q.n));
    q.tor[1] = tau(p.ca, p.c, q.n, q.ca);
    q.len[2] = dist(q.c, q.ca);
    q.ang[2] = angleDeg(minu(q.n, q.ca), minu(q.c, q.ca));
    q.tor[2] = tau(p.c, q.n, q.ca, q.c);
  }
}

bool tor2stroh(std::vector<point3f>& chain, int n) {
  if (n > static_cast<int>(chain.size())) n = static_cast<int>(chain.size());
  if (n < 1) return false;
  bool ok = true;
  for (int r = 1; r < n; ++r) {
    point3f& p = chain[r - 1];
    point3f& q = chain[r];
    // O of r-1 is placed from N of r, with torsion and angle in radians. Its success is not
    // checked.
    place(q.n, p.ca, p.c, 3.1358593f, 1.229f, 2.0961f, p.o);
    if (!place(p.c, q.ca, q.n, 3.1384058f, 0.987f, 2.0814f, q.h)) {
      detail::emitFormatted(MessageLevel::error, "wrong front coordinates d %d\n", r);
      ok = false;
    }
  }
  point3f& last = chain[n - 1];
  // The last residue has no following N, so its O is placed from its own N, CA and C.
  if (!place(last.n, last.ca, last.c, 0.0f, 1.2439f, 2.0855f, last.o)) {
    detail::emitFormatted(MessageLevel::error, "wrong front coordinates o %d\n", n);
    ok = false;
  }
  point3f& first = chain[0];
  // The first residue has no preceding C, so its H is placed from its own C, CA and N.
  if (!place(first.c, first.ca, first.n, 1.0471976f, 0.987f, 2.0306f, first.h)) {
    detail::emitFormatted(MessageLevel::error, "wrong front coordinates %d\n", 0);
    ok = false;
  }
  for (int r = 0; r < n; ++r) {
    point3f& p = chain[r];
    float torsion = 2.1356475f, length = 1.53251f, angle = 1.91842f;
    int k = -1;
    if (p.aa != ' ')
      for (int t = 0; t < 26; ++t)
        if (aad1[t] == p.aa) {
          k = t;
          break;
        }
    if (k >= 0) {
      // Letters past the first 20 entries of aad1 use row 19. The table stores degrees for the
      // torsion, which is converted to radians here.
      const double* row = bbtab::cbsta[std::min(k, 19)];
      torsion = static_cast<float>(row[2] * kPiAsDouble / 180.0);
      length = static_cast<float>(row[0]);
      angle = static_cast<float>(row[1]);
    }
    if (!place(p.n, p.c, p.ca, torsion, length, angle, p.cb)) {
      detail::emitFormatted(MessageLevel::error, "wrong front coordinates cb2 %d\n", r);
      ok = false;
    }
    // Glycine's Cβ is collapsed onto its Cα after placement.
    if (p.aa == 'G') p.cb = p.ca;
  }
  for (int r = 0; r < n; ++r) {
    point3f& p = chain[r];
    if (!place(p.n, p.c, p.ca, 4.196536f, 1.0505f, 1.898831f, p.ha)) {
      detail::emitFormatted(MessageLevel::error, "wrong front coordinates f %d\n", r);
      ok = false;
    }
  }
  return ok;
}

void singlemoveLMPf(std::vector<point3f>& chain, int r, int type) {
  // Forward and backward sweeps nudge coincident atoms in opposite directions.
  singleMove(chain, r, type, kForwardAtoms, bbtab::forwardWindow, 1e-4);
}

void singlemoveLMPb(std::vector<point3f>& chain, int r, int type) {
  singleMove(chain, r, type, kBackwardAtoms, bbtab::backwardWindow, -1e-4);
}

int mcfragsweepLMP2(std::vector<point3f>& chain, int n, int start, int end) {
  (void)n;
  if (end < start) return 1;
  // start is raised to 1 and end is capped at the last residue; an empty range returns 1 without
  // changes.
  start = std::max(start, 1);
  end = static_cast<int>(std::min<long long>(end, static_cast<long long>(chain.size()) - 1));
  if (end < start) return 1;
  for (int rep = 0; rep < 200; ++rep) {
    if (start < end) {
      // The forward pass runs start..end-1 and the backward pass end..start+1, with seven random
      // correction types per residue. A drawn type of 7 is ignored by singleMove.
      for (int r = start; r < end; ++r)
        for (int t = 0; t < 7; ++t) singlemoveLMPf(chain, r, static_cast<int>(7 * randf0and1()));
      for (int r = end; r > start; --r)
        for (int t = 0; t < 7; ++t) singlemoveLMPb(chain, r, static_cast<int>(7 * randf0and1()));
    }
    // When start equals end, nothing moves; the range is only checked.
    if (stretchInWindows(chain, start, end)) return 1;
  }
  // 0 is returned after 200 rounds without every distance falling inside its window. The chain
  // keeps the last state reached.
  return 0;
}

// This overload reports only whether a move could be made; the moved chain is discarded.
int movementhel(std::vector<point3f>& chain, int n) { return moveHelix(chain, n, nullptr); }

int movementhel(std::vector<point3f>& chain, int n, std::vector<point3f>& trial) {
  return moveHelix(chain, n, &trial);
}

}  // namespace vornask
