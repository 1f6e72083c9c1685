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

LddtResult computeLddt(const AtomTable& ref, const AtomTable& model,
                       const std::vector<std::pair<uint32_t, uint32_t>>& residuePairs,
                       const LddtOptions& options) {
  LddtResult result;
  const std::size_t nres = ref.residueCount();
  result.residues.assign(nres, LddtResidueScore());

  // The model residue of each REF residue (first pair kept), -1 when none.
  std::vector<int32_t> partner(nres, -1);
  for (const auto& p : residuePairs)
    if (p.first < nres && p.second < model.residueCount() && partner[p.first] < 0)
      partner[p.first] = static_cast<int32_t>(p.second);

  // REF's considered atoms (finite coordinates only) with their residue, their model partner and
  // the model partner under the swapped naming (set only for ambiguous atoms of paired residues).
  std::vector<double> refXyz, modelXyz;
  std::vector<uint32_t> atomRes;
  std::vector<int32_t> modelAtom, swappedAtom;
  std::vector<uint8_t> ambiguous;
  std::vector<uint32_t> ambiguousAtoms;  // considered-atom indices of ambiguous atoms in paired residues
  std::vector<std::pair<uint32_t, uint32_t>> refAtoms, modelAtoms;
  refXyz.reserve(3 * ref.atomCount());
  const bool skipH = !options.caOnly;
  auto finite = [](const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); };
  for (std::size_t r = 0; r < nres; ++r) {
    if (r % 1024 == 0) checkCancelled();
    residueAtoms(ref, r, options.caOnly, skipH, refAtoms);
    const SymmetricResidue* sym = options.caOnly ? nullptr : symmetricResidue(ref.residueName(r));
    const int32_t mr = partner[r];
    if (mr >= 0) residueAtoms(model, static_cast<std::size_t>(mr), options.caOnly, skipH, modelAtoms);
    for (const auto& a : refAtoms) {
      const float* p = &ref.xyz[3 * a.second];
      if (!finite(p)) continue;
      const uint32_t k = static_cast<uint32_t>(atomRes.size());
      refXyz.insert(refXyz.end(), {p[0], p[1], p[2]});
      atomRes.push_back(static_cast<uint32_t>(r));
      int32_t m = -1, swapped = -1;
      uint8_t amb = 0;
      if (sym) {
        for (int s = 0; s < sym->pairCount && !amb; ++s) {
          if (a.first == sym->first[s]) amb = 1, swapped = mr >= 0 ? findName(modelAtoms, sym->second[s]) : -1;
          if (a.first == sym->second[s]) amb = 1, swapped = mr >= 0 ? findName(modelAtoms, sym->first[s]) : -1;
        }
      }
      if (mr >= 0) {
        m = findName(modelAtoms, a.first);
        if (amb) ambiguousAtoms.push_back(k);
      }
      modelAtom.push_back(m);
      swappedAtom.push_back(swapped);
      ambiguous.push_back(amb);
    }
  }
  const std::size_t n = atomRes.size();
  // Model coordinates per considered atom under either naming, NaN when absent (never preserved).
  const double nan = std::nan("");
  auto modelPoint = [&](int32_t m, double* out) {
    if (m < 0) {
      out[0] = out[1] = out[2] = nan;
    } else {
      const float* p = &model.xyz[3 * static_cast<std::size_t>(m)];
      out[0] = p[0], out[1] = p[1], out[2] = p[2];
    }
  };
  modelXyz.resize(3 * n);
  for (std::size_t k = 0; k < n; ++k) modelPoint(modelAtom[k], &modelXyz[3 * k]);

  const double radius = options.inclusionRadius;
  if (n == 0 || !(radius > 0)) return result;
  const CellGrid grid(refXyz, radius);
  // Pairs left out: atoms of one residue, and of two chains unless inter-chain pairs count.
  auto apart = [&](uint32_t k, uint32_t j) {
    return atomRes[k] != atomRes[j] &&
           (options.interChain || ref.resChain[atomRes[k]] == ref.resChain[atomRes[j]]);
  };

  // Every considered atom within the radius of atom k in another residue: f(j, refDistance).
  auto forNeighbours = [&](uint32_t k, auto&& f) {
    const uint64_t key = grid.keyOf(&refXyz[3 * k]);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const std::size_t c = grid.neighbour(key, dx, dy, dz);
          if (c == CellGrid::npos) continue;
          for (const uint32_t* j = grid.atomsBegin(c); j != grid.atomsEnd(c); ++j) {
            if (!apart(k, *j)) continue;
            const double d = distance(&refXyz[3 * k], &refXyz[3 * *j]);
            if (d <= radius) f(*j, d);
          }
        }
  };

  // Symmetric side chains: per residue, the naming that preserves more distances from its
  // ambiguous atoms to unambiguous atoms of other residues.
  for (std::size_t s = 0; s < ambiguousAtoms.size();) {
    const uint32_t r = atomRes[ambiguousAtoms[s]];
    std::size_t e = s;
    uint64_t asRead = 0, swapped = 0;
    for (; e < ambiguousAtoms.size() && atomRes[ambiguousAtoms[e]] == r; ++e) {
      const uint32_t k = ambiguousAtoms[e];
      double swappedPoint[3];
      modelPoint(swappedAtom[k], swappedPoint);
      forNeighbours(k, [&](uint32_t j, double d) {
        if (ambiguous[j]) return;
        asRead += preservedAt(distance(&modelXyz[3 * k], &modelXyz[3 * j]), d);
        swapped += preservedAt(distance(swappedPoint, &modelXyz[3 * j]), d);
      });
    }
    if (swapped > asRead)
      for (std::size_t q = s; q < e; ++q) modelPoint(swappedAtom[ambiguousAtoms[q]], &modelXyz[3 * ambiguousAtoms[q]]);
    s = e;
  }

  // Every pair once: within a cell the later atoms, then the cells after it in key order among
  // the 26 around it.
  std::vector<uint64_t> resConsidered(nres, 0), resPreserved(nres, 0);
  uint64_t considered = 0, preserved = 0;
  auto score = [&](uint32_t k, uint32_t j) {
    if (!apart(k, j)) return;
    const double d = distance(&refXyz[3 * k], &refXyz[3 * j]);
    if (!(d <= radius)) return;
    const uint32_t p = preservedAt(distance(&modelXyz[3 * k], &modelXyz[3 * j]), d);
    ++considered;
    preserved += p;
    ++resConsidered[atomRes[k]];
    ++resConsidered[atomRes[j]];
    resPreserved[atomRes[k]] += p;
    resPreserved[atomRes[j]] += p;
  };
  for (std::size_t c = 0; c < grid.cellCount(); ++c) {
    const uint32_t* b = grid.atomsBegin(c);
    const uint32_t* e = grid.atomsEnd(c);
    for (const uint32_t* k = b; k != e; ++k) {
      if ((k - b) % 64 == 0) checkCancelled();  // a cell of a wide radius holds many atoms
      for (const uint32_t* j = k + 1; j != e; ++j) score(*k, *j);
    }
    const uint64_t key = grid.key(c);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          // The half of the neighbourhood that comes after this cell in key order.
          if (dx < 0 || (dx == 0 && (dy < 0 || (dy == 0 && dz <= 0)))) continue;
          const std::size_t o = grid.neighbour(key, dx, dy, dz);
          if (o == CellGrid::npos) continue;
          for (const uint32_t* k = b; k != e; ++k) {
            if ((k - b) % 64 == 0) checkCancelled();
            for (const uint32_t* j = grid.atomsBegin(o); j != grid.atomsEnd(o); ++j) score(*k, *j);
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
