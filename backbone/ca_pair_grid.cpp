// A cell grid over Cα positions for pair loops that skip far pairs.
#include "detail/ca_pair_grid.hpp"

#include <algorithm>
#include <cmath>

namespace vornask {
namespace detail {

uint64_t CaPairGrid::packKey(int64_t cx, int64_t cy, int64_t cz) {
  const int64_t off = int64_t(1) << 20;
  return (static_cast<uint64_t>(cx + off) << 42) | (static_cast<uint64_t>(cy + off) << 21) |
         static_cast<uint64_t>(cz + off);
}

bool CaPairGrid::cellOf(const point3d& p, int64_t c[3]) const {
  // Cell coordinates are clamped to 21 bits; far points share border cells, which only adds
  // candidates that the exact distance test then rejects.
  const double lim = double(int64_t(1) << 20) - 2.0;
  const float v[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(v[k])) return false;
    double q = std::floor(static_cast<double>(v[k]) / cell_);
    q = std::max(-lim, std::min(lim, q));
    c[k] = static_cast<int64_t>(q);
  }
  return true;
}

int CaPairGrid::findCell(uint64_t key) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t h = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);; h = (h + 1) & mask) {
    const int c = slots_[h];
    if (c < 0) return -1;
    if (cellKey_[c] == key) return c;
  }
}

void CaPairGrid::build(const std::vector<point3d>& pts, const std::vector<char>& valid, float cutoff) {
  // Cells a little wider than the cutoff: a pair within the cutoff always lies in adjacent cells.
  cell_ = cutoff + 0.5f;
  const size_t n = pts.size();
  entries_.clear();
  entries_.reserve(n);
  cells_.assign(3 * n, 0);
  valid_.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (i < valid.size() && !valid[i]) continue;
    int64_t c[3];
    if (!cellOf(pts[i], c)) continue;
    valid_[i] = 1;
    cells_[3 * i] = c[0];
    cells_[3 * i + 1] = c[1];
    cells_[3 * i + 2] = c[2];
    entries_.push_back({packKey(c[0], c[1], c[2]), static_cast<int>(i)});
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
  cellBegin_.clear();
  cellKey_.clear();
  for (size_t e = 0; e < entries_.size(); ++e)
    if (e == 0 || entries_[e].key != entries_[e - 1].key) {
      cellBegin_.push_back(static_cast<int>(e));
      cellKey_.push_back(entries_[e].key);
    }
  cellBegin_.push_back(static_cast<int>(entries_.size()));
  // A power-of-two table at most half full.
  size_t size = 2;
  int bits = 1;
  while (size < 2 * cellKey_.size()) size <<= 1, ++bits;
  shift_ = 64 - bits;
  slots_.assign(size, -1);
  const size_t mask = size - 1;
  for (size_t c = 0; c < cellKey_.size(); ++c) {
    size_t h = static_cast<size_t>((cellKey_[c] * 0x9E3779B97F4A7C15ull) >> shift_);
    while (slots_[h] >= 0) h = (h + 1) & mask;
    slots_[h] = static_cast<int>(c);
  }
}

void CaPairGrid::candidates(int i, int jmin, int jmax, std::vector<int>& out) const {
  out.clear();
  if (i < 0 || static_cast<size_t>(i) >= valid_.size() || !valid_[i] || jmin > jmax) return;
  const int64_t lim = (int64_t(1) << 20) - 2;
  const int64_t* c = &cells_[3 * static_cast<size_t>(i)];
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dz = -1; dz <= 1; ++dz) {
        const int64_t x = c[0] + dx, y = c[1] + dy, z = c[2] + dz;
        if (x < -lim || x > lim || y < -lim || y > lim || z < -lim || z > lim) continue;
        const int cell = findCell(packKey(x, y, z));
        if (cell < 0) continue;
        // Entries of one cell are sorted by index: skip to jmin and read up to jmax.
        const Entry* e = entries_.data() + cellBegin_[cell];
        const Entry* end = entries_.data() + cellBegin_[cell + 1];
        while (e != end && e->index < jmin) ++e;
        for (; e != end && e->index <= jmax; ++e) out.push_back(e->index);
      }
  std::sort(out.begin(), out.end());
}

}  // namespace detail
}  // namespace vornask
