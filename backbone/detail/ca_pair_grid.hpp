// A cell grid over Cα positions that lists, for each residue, the residues that may lie close.
#pragma once

#include <cstdint>
#include <vector>

#include "../../geometry/point3.hpp"

namespace vornask {
namespace detail {

// A grid of cells over Cα positions: for each residue it lists the residues whose Cα may lie within
// `cutoff`, in ascending order, so a pair loop keeps its order while skipping far pairs. Points with
// a non-finite coordinate are never candidates (every distance to them fails a "<= cutoff" test).
class CaPairGrid {
 public:
  CaPairGrid() = default;
  // `valid[i]` false leaves point i out; an empty `valid` keeps every point.
  void build(const std::vector<point3d>& pts, const std::vector<char>& valid, float cutoff);
  // Replaces `out` by the candidates j of point i with jmin <= j <= jmax, ascending.
  void candidates(int i, int jmin, int jmax, std::vector<int>& out) const;

 private:
  struct Entry {
    uint64_t key;
    int index;
  };
  static uint64_t packKey(int64_t cx, int64_t cy, int64_t cz);
  bool cellOf(const point3d& p, int64_t c[3]) const;
  int findCell(uint64_t key) const;  // cell number of a key, or -1
  float cell_ = 1.0f;
  std::vector<Entry> entries_;     // sorted by (key, index)
  std::vector<int> cellBegin_;     // entries of cell c: [cellBegin_[c], cellBegin_[c + 1])
  std::vector<uint64_t> cellKey_;  // key of each cell
  std::vector<int> slots_;         // open-addressing hash of cell keys to cell numbers
  int shift_ = 64;
  std::vector<int64_t> cells_;     // three cell coordinates per point; only meaningful when valid
  std::vector<char> valid_;
};

}  // namespace detail
}  // namespace vornask
