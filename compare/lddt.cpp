// lDDT: distances of the reference within the inclusion radius, found through a sparse cell
// grid, checked against the same atom pairs of the model at four thresholds.
#include "lddt.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "../core/cancellation.hpp"

namespace vornask {
namespace {

constexpr double kThresholds[4] = {0.5, 1.0, 2.0, 4.0};

// Atom names packed into an integer (left-aligned, blanks and padding removed), so that names
// compare whatever the column alignment of the file.
uint32_t nameKey(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\0')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  uint32_t key = 0;
  for (std::size_t k = 0; k < 4; ++k)
    key = (key << 8) | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
  return key;
}
constexpr uint32_t packName(const char* s) {
  uint32_t key = 0;
  for (int k = 0, end = 0; k < 4; ++k) {
    if (!end && s[k] == '\0') end = 1;
    key = (key << 8) | (end ? 0u : static_cast<unsigned char>(s[k]));
  }
  return key;
}

// Side chains whose atom names are symmetric: the pairs of names that may be read swapped.
struct SymmetricResidue {
  const char* residue;
  int pairCount;
  uint32_t first[2];
  uint32_t second[2];
};
constexpr SymmetricResidue kSymmetric[] = {
    {"ARG", 1, {packName("NH1"), 0}, {packName("NH2"), 0}},
    {"ASP", 1, {packName("OD1"), 0}, {packName("OD2"), 0}},
    {"GLU", 1, {packName("OE1"), 0}, {packName("OE2"), 0}},
    {"LEU", 1, {packName("CD1"), 0}, {packName("CD2"), 0}},
    {"PHE", 2, {packName("CD1"), packName("CE1")}, {packName("CD2"), packName("CE2")}},
    {"TYR", 2, {packName("CD1"), packName("CE1")}, {packName("CD2"), packName("CE2")}},
    {"VAL", 1, {packName("CG1"), 0}, {packName("CG2"), 0}},
};

const SymmetricResidue* symmetricResidue(std::string_view name) {
  for (const SymmetricResidue& s : kSymmetric)
    if (name == s.residue) return &s;
  return nullptr;
}

// The distinct-name atoms of residue r that the options consider, as (name key, atom index),
// sorted by key; of atoms sharing a name the first in the table is kept.
void residueAtoms(const AtomTable& t, std::size_t r, bool caOnly, bool skipHydrogens,
                  std::vector<std::pair<uint32_t, uint32_t>>& out) {
  out.clear();
  constexpr uint32_t kCa = packName("CA");
  for (uint32_t i = t.resAtomBegin[r]; i < t.resAtomBegin[r + 1]; ++i) {
    const uint32_t key = nameKey(t.name(i));
    if (caOnly ? key != kCa : (skipHydrogens && t.isHydrogen(i))) continue;
    out.emplace_back(key, i);
  }
  std::sort(out.begin(), out.end());  // by name, then table order
  out.erase(std::unique(out.begin(), out.end(),
                        [](const std::pair<uint32_t, uint32_t>& x, const std::pair<uint32_t, uint32_t>& y) {
                          return x.first == y.first;
                        }),
            out.end());
}

int32_t findName(const std::vector<std::pair<uint32_t, uint32_t>>& atoms, uint32_t key) {
  auto it = std::lower_bound(atoms.begin(), atoms.end(), key,
                             [](const std::pair<uint32_t, uint32_t>& x, uint32_t k) { return x.first < k; });
  return (it != atoms.end() && it->first == key) ? static_cast<int32_t>(it->second) : -1;
}

// Cells of the inclusion radius, kept sparse (sorted keys) so that far-apart or damaged
// coordinates cost memory by atoms, not by volume.
class CellGrid {
 public:
  CellGrid(const std::vector<double>& xyz, double cell) : inv_(1.0 / cell) {
    const std::size_t n = xyz.size() / 3;
    std::vector<std::pair<uint64_t, uint32_t>> keyed(n);
    for (std::size_t k = 0; k < n; ++k) keyed[k] = {keyOf(&xyz[3 * k]), static_cast<uint32_t>(k)};
    std::sort(keyed.begin(), keyed.end());
    order_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      order_[k] = keyed[k].second;
      if (k == 0 || keyed[k].first != keyed[k - 1].first) {
        keys_.push_back(keyed[k].first);
        begin_.push_back(static_cast<uint32_t>(k));
      }
    }
    begin_.push_back(static_cast<uint32_t>(n));
  }
  std::size_t cellCount() const { return keys_.size(); }
  uint64_t key(std::size_t c) const { return keys_[c]; }
  // Atoms of cell c: order_[begin_[c] .. begin_[c + 1]).
  const uint32_t* atomsBegin(std::size_t c) const { return order_.data() + begin_[c]; }
  const uint32_t* atomsEnd(std::size_t c) const { return order_.data() + begin_[c + 1]; }
  // The cell of key `k` moved by (dx, dy, dz), or npos when it holds no atom.
  std::size_t neighbour(uint64_t k, int dx, int dy, int dz) const {
    const int64_t x = static_cast<int64_t>((k >> 42) & kMask) + dx;
    const int64_t y = static_cast<int64_t>((k >> 21) & kMask) + dy;
    const int64_t z = static_cast<int64_t>(k & kMask) + dz;
    if (x < 0 || y < 0 || z < 0 || x > kMaskI || y > kMaskI || z > kMaskI) return npos;
    const uint64_t nk = (static_cast<uint64_t>(x) << 42) | (static_cast<uint64_t>(y) << 21) | static_cast<uint64_t>(z);
    auto it = std::lower_bound(keys_.begin(), keys_.end(), nk);
    return (it != keys_.end() && *it == nk) ? static_cast<std::size_t>(it - keys_.begin()) : npos;
  }
  uint64_t keyOf(const double* p) const {
    uint64_t key = 0;
    for (int a = 0; a < 3; ++a) {
      // Cells beyond 2^20 of them from the origin are merged at the edge: slower there, still exact.
      double c = std::floor(p[a] * inv_) + static_cast<double>(kOffset);
      c = std::min(std::max(c, 0.0), static_cast<double>(kMaskI));
      key = (key << 21) | static_cast<uint64_t>(c);
    }
    return key;
  }
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  static constexpr uint64_t kMask = (uint64_t{1} << 21) - 1;
  static constexpr int64_t kMaskI = static_cast<int64_t>(kMask);
  static constexpr int64_t kOffset = int64_t{1} << 20;
  double inv_;
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> begin_;
  std::vector<uint32_t> order_;
};

inline double distance(const double* p, const double* q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Thresholds (of the four) at which a model distance preserves the reference distance.
inline uint32_t preservedAt(double modelDistance, double refDistance) {
  const double diff = std::fabs(modelDistance - refDistance);
  return static_cast<uint32_t>(diff <= kThresholds[0]) + static_cast<uint32_t>(diff <= kThresholds[1]) +
         static_cast<uint32_t>(diff <= kThresholds[2]) + static_cast<uint32_t>(diff <= kThresholds[3]);
}

}  // namespace

void prepareLddtReference(const AtomTable& ref, const LddtOptions& options, LddtReference& out) {
  out = LddtReference();
  out.options = options;
  const std::size_t nres = ref.residueCount();
  out.residueCount = nres;
  out.residueAtomBegin.reserve(nres + 1);
  out.xyz.reserve(3 * ref.atomCount());
  std::vector<std::pair<uint32_t, uint32_t>> atoms;
  const bool skipH = !options.caOnly;
  for (std::size_t r = 0; r < nres; ++r) {
    if (r % 1024 == 0) checkCancelled();
    out.residueAtomBegin.push_back(static_cast<uint32_t>(out.atomResidue.size()));
    residueAtoms(ref, r, options.caOnly, skipH, atoms);
    const SymmetricResidue* sym = options.caOnly ? nullptr : symmetricResidue(ref.residueName(r));
    for (const auto& a : atoms) {
      const float* p = &ref.xyz[3 * a.second];
      if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) continue;
      out.xyz.insert(out.xyz.end(), {p[0], p[1], p[2]});
      out.atomResidue.push_back(static_cast<uint32_t>(r));
      out.atomChain.push_back(ref.resChain[r]);
      out.nameKey.push_back(a.first);
      uint32_t swap = 0;
      for (int s = 0; sym && s < sym->pairCount && !swap; ++s) {
        if (a.first == sym->first[s]) swap = sym->second[s];
        if (a.first == sym->second[s]) swap = sym->first[s];
      }
      out.swapKey.push_back(swap);
    }
  }
  const std::size_t n = out.atomResidue.size();
  out.residueAtomBegin.push_back(static_cast<uint32_t>(n));
  if (n == 0 || !(options.inclusionRadius > 0)) return;

  const CellGrid grid(out.xyz, options.inclusionRadius);
  const std::size_t cells = grid.cellCount();
  out.cellAtomBegin.reserve(cells + 1);
  out.cellAtoms.reserve(n);
  out.atomCell.resize(n);
  out.neighbourBegin.reserve(cells + 1);
  for (std::size_t c = 0; c < cells; ++c) {
    out.cellAtomBegin.push_back(static_cast<uint32_t>(out.cellAtoms.size()));
    for (const uint32_t* k = grid.atomsBegin(c); k != grid.atomsEnd(c); ++k) {
      out.cellAtoms.push_back(*k);
      out.atomCell[*k] = static_cast<uint32_t>(c);
    }
    // The loops run in key order, so the cells come out ascending.
    out.neighbourBegin.push_back(static_cast<uint32_t>(out.neighbourCells.size()));
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const std::size_t o = grid.neighbour(grid.key(c), dx, dy, dz);
          if (o != CellGrid::npos) out.neighbourCells.push_back(static_cast<uint32_t>(o));
        }
  }
  out.cellAtomBegin.push_back(static_cast<uint32_t>(n));
  out.neighbourBegin.push_back(static_cast<uint32_t>(out.neighbourCells.size()));
}

LddtResult computeLddt(const AtomTable& ref, const AtomTable& model,
                       const std::vector<std::pair<uint32_t, uint32_t>>& residuePairs,
                       const LddtOptions& options) {
  LddtReference prepared;
  prepareLddtReference(ref, options, prepared);
  return computeLddt(prepared, model, residuePairs);
}

LddtResult computeLddt(const LddtReference& ref, const AtomTable& model,
                       const std::vector<std::pair<uint32_t, uint32_t>>& residuePairs) {
  LddtResult result;
  const std::size_t nres = ref.residueCount;
  result.residues.assign(nres, LddtResidueScore());
  const std::size_t n = ref.atomResidue.size();
  const double radius = ref.options.inclusionRadius;
  if (n == 0 || !(radius > 0)) return result;

  // The model residue of each REF residue (first pair kept), -1 when none.
  std::vector<int32_t> partner(nres, -1);
  for (const auto& p : residuePairs)
    if (p.first < nres && p.second < model.residueCount() && partner[p.first] < 0)
      partner[p.first] = static_cast<int32_t>(p.second);

  // The model's coordinates of each considered atom, NaN when absent (never preserved), and,
  // for the ambiguous atoms of paired residues, those under the swapped naming.
  const double nan = std::nan("");
  std::vector<double> modelXyz(3 * n, nan), swappedXyz;
  std::vector<uint32_t> ambiguousAtoms;  // considered atoms that may be read swapped, by residue
  std::vector<std::pair<uint32_t, uint32_t>> modelAtoms;
  const auto place = [&](int32_t m, double* to) {
    if (m < 0) return;
    const float* p = &model.xyz[3 * static_cast<std::size_t>(m)];
    to[0] = p[0], to[1] = p[1], to[2] = p[2];
  };
  for (std::size_t r = 0; r < nres; ++r) {
    if (r % 1024 == 0) checkCancelled();
    if (partner[r] < 0) continue;
    residueAtoms(model, static_cast<std::size_t>(partner[r]), ref.options.caOnly, !ref.options.caOnly, modelAtoms);
    for (uint32_t k = ref.residueAtomBegin[r]; k < ref.residueAtomBegin[r + 1]; ++k) {
      place(findName(modelAtoms, ref.nameKey[k]), &modelXyz[3 * k]);
      if (!ref.swapKey[k]) continue;
      ambiguousAtoms.push_back(k);
      swappedXyz.insert(swappedXyz.end(), {nan, nan, nan});
      place(findName(modelAtoms, ref.swapKey[k]), &swappedXyz[swappedXyz.size() - 3]);
    }
  }

  const double* rx = ref.xyz.data();
  const double* mx = modelXyz.data();
  // Pairs left out: atoms of one residue, and of two chains unless inter-chain pairs count.
  const bool interChain = ref.options.interChain;
  auto apart = [&](uint32_t k, uint32_t j) {
    return ref.atomResidue[k] != ref.atomResidue[j] && (interChain || ref.atomChain[k] == ref.atomChain[j]);
  };

  // Symmetric side chains: per residue, the naming that preserves more distances from its
  // ambiguous atoms to unambiguous atoms of other residues.
  for (std::size_t s = 0; s < ambiguousAtoms.size();) {
    const uint32_t r = ref.atomResidue[ambiguousAtoms[s]];
    std::size_t e = s;
    uint64_t asRead = 0, swapped = 0;
    for (; e < ambiguousAtoms.size() && ref.atomResidue[ambiguousAtoms[e]] == r; ++e) {
      const uint32_t k = ambiguousAtoms[e], c = ref.atomCell[k];
      for (uint32_t q = ref.neighbourBegin[c]; q < ref.neighbourBegin[c + 1]; ++q) {
        const uint32_t o = ref.neighbourCells[q];
        for (uint32_t i = ref.cellAtomBegin[o]; i < ref.cellAtomBegin[o + 1]; ++i) {
          const uint32_t j = ref.cellAtoms[i];
          if (ref.swapKey[j] || !apart(k, j)) continue;
          const double d = distance(&rx[3 * k], &rx[3 * j]);
          if (!(d <= radius)) continue;
          asRead += preservedAt(distance(&mx[3 * k], &mx[3 * j]), d);
          swapped += preservedAt(distance(&swappedXyz[3 * e], &mx[3 * j]), d);
        }
      }
    }
    if (swapped > asRead)
      for (std::size_t q = s; q < e; ++q) std::copy(&swappedXyz[3 * q], &swappedXyz[3 * q + 3], &modelXyz[3 * ambiguousAtoms[q]]);
    s = e;
  }

  // Every pair once: within a cell the later atoms, then the neighbouring cells after it.
  std::vector<uint64_t> resConsidered(nres, 0), resPreserved(nres, 0);
  uint64_t considered = 0, preserved = 0;
  auto score = [&](uint32_t k, uint32_t j) {
    if (!apart(k, j)) return;
    const double d = distance(&rx[3 * k], &rx[3 * j]);
    if (!(d <= radius)) return;
    const uint32_t p = preservedAt(distance(&mx[3 * k], &mx[3 * j]), d);
    ++considered;
    preserved += p;
    ++resConsidered[ref.atomResidue[k]];
    ++resConsidered[ref.atomResidue[j]];
    resPreserved[ref.atomResidue[k]] += p;
    resPreserved[ref.atomResidue[j]] += p;
  };
  const std::size_t cells = ref.cellAtomBegin.size() - 1;
  for (uint32_t c = 0; c < cells; ++c) {
    const uint32_t b = ref.cellAtomBegin[c], e = ref.cellAtomBegin[c + 1];
    for (uint32_t k = b; k < e; ++k) {
      if ((k - b) % 64 == 0) checkCancelled();  // a cell of a wide radius holds many atoms
      for (uint32_t j = k + 1; j < e; ++j) score(ref.cellAtoms[k], ref.cellAtoms[j]);
    }
    for (uint32_t q = ref.neighbourBegin[c]; q < ref.neighbourBegin[c + 1]; ++q) {
      const uint32_t o = ref.neighbourCells[q];
      if (o <= c) continue;
      for (uint32_t k = b; k < e; ++k) {
        if ((k - b) % 64 == 0) checkCancelled();
        for (uint32_t j = ref.cellAtomBegin[o]; j < ref.cellAtomBegin[o + 1]; ++j)
          score(ref.cellAtoms[k], ref.cellAtoms[j]);
      }
    }
  }

  result.considered = considered;
  result.preserved = preserved;
  result.global = considered ? static_cast<double>(preserved) / (4.0 * static_cast<double>(considered)) : 0.0;
  for (std::size_t r = 0; r < nres; ++r) {
    LddtResidueScore& s = result.residues[r];
    s.paired = partner[r] >= 0;
    s.considered = resConsidered[r];
    s.preserved = resPreserved[r];
    s.lddt = (s.paired && s.considered)
                 ? static_cast<double>(s.preserved) / (4.0 * static_cast<double>(s.considered))
                 : 0.0;
  }
  return result;
}

}  // namespace vornask
