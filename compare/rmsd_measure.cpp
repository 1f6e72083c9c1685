// The RMSD between two structures as the rmsd and matrix commands measure it.
#include "rmsd_measure.hpp"

#include <algorithm>
#include <cmath>

namespace vornask {

// The divisor is residueCount, not the pair count: two pairs at distances 3 and 4 with
// residueCount 5 give sqrt(25 / 5), about 2.236. A trailing partial triple is ignored by the
// division by 3.
float pairedCaRmsd(const std::vector<float>& firstCa, const std::vector<float>& secondCa,
                   int32_t residueCount) {
  float sum = 0.0f;
  const std::size_t pairs = std::min(firstCa.size(), secondCa.size()) / 3;
  for (std::size_t k = 0; k < pairs; ++k) {
    // Euclidean distance in float: the float sum of squared differences, then its square root.
    const float* p = &firstCa[3 * k];
    const float* q = &secondCa[3 * k];
    float s = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float d = p[i] - q[i];
      s += d * d;
    }
    // Each distance goes through sqrt and is squared again, which can change its low float bits,
    // so adding s directly would not give the same value.
    const float dist = std::sqrt(s);
    sum += dist * dist;
  }
  return std::sqrt(sum / static_cast<float>(residueCount));
}

namespace {

// The paired coordinates as flat double triples, model (moving) and reference (fixed).
void gatherPairs(const SelectedAtoms& ref, const SelectedAtoms& model,
                 const std::vector<std::pair<uint32_t, uint32_t>>& pairs, std::vector<double>& moving,
                 std::vector<double>& fixed) {
  // Resizing the scratch vectors keeps their capacity across comparisons.
  moving.resize(3 * pairs.size());
  fixed.resize(3 * pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k)
    for (int d = 0; d < 3; ++d) {
      fixed[3 * k + d] = ref.xyz[3 * pairs[k].first + d];
      moving[3 * k + d] = model.xyz[3 * pairs[k].second + d];
    }
}

}  // namespace

// rmsd squared times pairs gives back the sum of squared distances: rmsd 2 over 4 pairs with 8
// residues gives sqrt(16 / 8), about 1.414.
double referenceDividedRmsd(double rmsd, std::size_t pairs, int32_t residues) {
  return std::sqrt(rmsd * rmsd * (double)pairs / (double)residues);
}

int32_t residueCount(const Model& model) {
  int32_t n = 0;
  // Every residue of every chain is counted, whatever the selection.
  for (const Chain& c : model.chains) n += (int32_t)c.residues.size();
  return n;
}

void prepareStructure(const Model& model, const MeasureOptions& opt, AtomKeyTable* keys,
                      ComparedStructure& out) {
  // Keys are handed on only for number matching.
  AtomKeyTable* k = opt.match == MatchMode::number ? keys : nullptr;
  selectAtoms(model, opt.atoms, k, out.atoms);
  if (opt.fit) selectAtoms(model, opt.fitAtoms, k, out.fitAtoms);
  else out.fitAtoms = SelectedAtoms();
  out.residues = residueCount(model);
  if (opt.match == MatchMode::sequence) atomTableFromModel(model, out.table);
  else out.table.clear();
}

void pairSelected(const ComparedStructure& ref, const SelectedAtoms& refAtoms, const ComparedStructure& model,
                  const SelectedAtoms& modelAtoms, const MeasureOptions& opt, MeasureScratch& s) {
  if (opt.match != MatchMode::sequence) {
    pairAtoms(refAtoms, modelAtoms, opt.match, s.pairs);
    return;
  }
  s.pairs.clear();
  matchResidues(ref.table, model.table, MatchMode::sequence, opt.chains, s.residues);
  for (const auto& [rr, mr] : s.residues.pairs) {
    // The selected atoms of each residue are consecutive: their residue indices ascend.
    const auto a = std::equal_range(refAtoms.residue.begin(), refAtoms.residue.end(), rr);
    const auto b = std::equal_range(modelAtoms.residue.begin(), modelAtoms.residue.end(), mr);
    for (auto i = a.first; i != a.second; ++i) {
      const uint32_t ia = (uint32_t)(i - refAtoms.residue.begin());
      const std::string_view name = ref.table.name(refAtoms.atom[ia]);
      // Only the first ref atom of each name in the residue is paired, so a second " CA " in the
      // same residue is skipped.
      bool repeated = false;
      for (auto p = a.first; p != i && !repeated; ++p)
        repeated = ref.table.name(refAtoms.atom[p - refAtoms.residue.begin()]) == name;
      if (repeated) continue;
      for (auto j = b.first; j != b.second; ++j) {
        const uint32_t jb = (uint32_t)(j - modelAtoms.residue.begin());
        if (model.table.name(modelAtoms.atom[jb]) == name) {
          s.pairs.emplace_back(ia, jb);
          break;
        }
      }
    }
  }
}

bool measureRmsd(const ComparedStructure& ref, const ComparedStructure& model,
                 const MeasureOptions& opt, bool wantTransform, MeasureScratch& s,
                 MeasureResult& out) {
  // Out is reset first, so every false return leaves default values.
  out = MeasureResult();
  if (opt.specified()) {
    // The specified measure pairs atoms by position alone, as far as the shorter selection goes.
    out.pairs = std::min(ref.atoms.size(), model.atoms.size());
    if (out.pairs == 0 || ref.residues <= 0) return false;
    out.divisor = (std::size_t)std::max<int32_t>(ref.residues, 0);
    out.rmsd = (double)pairedCaRmsd(ref.atoms.xyz, model.atoms.xyz, ref.residues);
    return true;
  }
  RigidTransform transform;
  // With a fit, the transform comes from the fit pairs; s.pairs is then overwritten by the
  // measured pairs, so fitPairs is recorded here first.
  if (opt.fit) {
    pairSelected(ref, ref.fitAtoms, model, model.fitAtoms, opt, s);
    if (s.pairs.empty()) return false;
    out.fitPairs = s.pairs.size();
    gatherPairs(ref.fitAtoms, model.fitAtoms, s.pairs, s.moving, s.fixed);
    transform = superposeTransform(s.moving.data(), s.fixed.data(), s.pairs.size());
  }
  pairSelected(ref, ref.atoms, model, model.atoms, opt, s);
  if (s.pairs.empty()) return false;
  out.pairs = s.pairs.size();
  out.divisor = out.pairs;
  gatherPairs(ref.atoms, model.atoms, s.pairs, s.moving, s.fixed);
  if (opt.superpose && !opt.fit) {
    // The RMSD comes from the moments alone; the rotation only when it is to be reported. Two
    // identical sets give exactly 0 (the moments would leave rounding noise near 1e-7 A).
    out.rmsd = s.moving == s.fixed ? 0.0 : superposedRmsd(pairMoments(s.moving.data(), s.fixed.data(), out.pairs));
    out.fitPairs = out.pairs;
    if (wantTransform) transform = superposeTransform(s.moving.data(), s.fixed.data(), out.pairs);
  } else {
    // With a fit this applies the fit's transform to the measured atoms; without any superposition
    // it is the default-constructed transform.
    out.rmsd = transformedRmsd(transform, s.moving.data(), s.fixed.data(), out.pairs);
  }
  if (opt.divideByReference) {
    // The same sum of squared distances over the reference's residue count.
    if (ref.residues <= 0) return false;
    out.rmsd = referenceDividedRmsd(out.rmsd, out.pairs, ref.residues);
    out.divisor = (std::size_t)std::max<int32_t>(ref.residues, 0);
  }
  // True with a fit as well as with superpose.
  out.superposed = opt.superposes();
  out.transform = transform;
  return true;
}

}  // namespace vornask
