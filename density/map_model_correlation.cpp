// Map-model correlation of a whole model and of each of its residues or chains.
#include "map_model_correlation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../chemistry/naming.hpp"
#include "agreement.hpp"
#include "model_density.hpp"

namespace vornask {

namespace {

// Gathers the voxels of one part at a time (its atoms come one after another) and correlates
// the model density with the map over them when the part ends.
class PartAccumulator {
 public:
  // Holds raw pointers into the data of rhoC and map, so both grids must outlive the accumulator
  // and share one storage layout. Results are written into parts_ by part index.
  PartAccumulator(const FArray3D<float>& rhoC, const FArray3D<float>& map, std::vector<PartCorrelation>& parts)
      : rho_(rhoC.data()), map_(map.data()), parts_(parts) {}

  void add(std::size_t part, std::size_t atom, std::size_t voxel) {
    // A new part index closes the previous part, so each part's voxels must arrive contiguously; a
    // part seen again later would overwrite its first result.
    if (part != current_) close();
    current_ = part;
    // Each atom's voxels come in storage order: the part's list is a series of sorted runs.
    if (atom != atom_ || runs_.empty()) {
      runs_.push_back(voxels_.size());
      atom_ = atom;
    }
    voxels_.push_back(voxel);
  }

  void close() {
    if (current_ == kNone) return;
    mergeRuns();
    // A voxel shared by several atoms of the part appears in several runs; once sorted, unique
    // keeps it once, so overlapping atoms do not count it twice.
    voxels_.erase(std::unique(voxels_.begin(), voxels_.end()), voxels_.end());
    c_.resize(voxels_.size());
    o_.resize(voxels_.size());
    for (std::size_t k = 0; k < voxels_.size(); ++k) {
      c_[k] = rho_[voxels_[k]];
      o_[k] = map_[voxels_[k]];
    }
    PartCorrelation& p = parts_[current_];
    p.voxels = voxels_.size();
    // A part with no voxels gets NaN. Parts that never receive a voxel keep the NaN they were
    // given when the part lists were built.
    p.rscc = voxels_.empty() ? std::numeric_limits<float>::quiet_NaN()
                             : weightedCorrelation(c_.data(), o_.data(), nullptr, voxels_.size());
    voxels_.clear();
    runs_.clear();
    current_ = kNone;
  }

 private:
  // Sorts voxels_ by merging its sorted runs pairwise, log2(runs) passes.
  void mergeRuns() {
    // runs_ then holds every run start plus the end, so run r spans runs_[r] to runs_[r+1].
    // Example: voxels [2,5,9,1,5] with starts {0,3} get bounds {0,3,5}; one pass merges them to
    // [1,2,5,5,9] with bounds {0,5}, and the loop stops at two bounds.
    runs_.push_back(voxels_.size());
    while (runs_.size() > 2) {
      merged_.resize(voxels_.size());
      std::vector<std::size_t> next;
      for (std::size_t r = 0; r + 1 < runs_.size(); r += 2) {
        // With an odd run count the last run has no partner: e equals b, and the merge only copies
        // that run into merged_.
        const std::size_t a = runs_[r], b = runs_[r + 1], e = r + 2 < runs_.size() ? runs_[r + 2] : b;
        std::merge(voxels_.begin() + a, voxels_.begin() + b, voxels_.begin() + b, voxels_.begin() + e,
                   merged_.begin() + a);
        next.push_back(a);
      }
      next.push_back(voxels_.size());
      voxels_.swap(merged_);
      runs_.swap(next);
    }
  }

  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  const float* rho_;
  const float* map_;
  std::vector<PartCorrelation>& parts_;
  std::size_t current_ = kNone;
  std::size_t atom_ = kNone;
  std::vector<std::size_t> voxels_, merged_, runs_;
  std::vector<float> c_, o_;
};

}  // namespace

// Atoms are listed chain by chain, then residue by residue, which is the order correlateModel uses
// to map each pose index to its residue and chain.
std::vector<poseCoord> modelPose(const Model& model) {
  std::vector<poseCoord> pose;
  for (const Chain& c : model.chains)
    for (const Residue& r : c.residues)
      for (const Atom& a : r.atoms) {
        poseCoord p;
        p.xyz = a.xyz;
        p.B = a.B;
        p.elt = name2eltx(a.name);
        pose.push_back(std::move(p));
      }
  return pose;
}

void correlateModel(const ElectronDensity& map, const Model& model, const CorrelationOptions& opt,
                    MapModelCorrelation& out) {
  correlateModel(map, model, modelPose(model), nullptr, opt, out);
}

// Pose index k must be the k-th atom in the chain, residue, atom order of model, because
// atomResidue and atomChain are indexed by it.
void correlateModel(const ElectronDensity& map, const Model& model, const std::vector<poseCoord>& pose,
                    const std::vector<std::string>* residueNames, const CorrelationOptions& opt,
                    MapModelCorrelation& out) {
  // Resets the output, so nothing from an earlier call survives.
  out = MapModelCorrelation();
  out.atoms = pose.size();

  // The part of every atom, and the parts themselves with no value yet.
  std::vector<std::size_t> atomResidue, atomChain;
  atomResidue.reserve(pose.size());
  atomChain.reserve(pose.size());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Chain& c : model.chains) {
    PartCorrelation chainPart;
    chainPart.chain = c.id;
    chainPart.rscc = nan;
    for (const Residue& r : c.residues) {
      PartCorrelation part;
      part.chain = c.id;
      part.num = r.num;
      part.icode = r.icode;
      // residueNames supplies names by residue position across all chains; residues past its end
      // fall back to StoAA of the residue's own name.
      part.name = residueNames && out.residues.size() < residueNames->size() ? (*residueNames)[out.residues.size()]
                                                                             : StoAA(r.name);
      part.atoms = r.atoms.size();
      part.rscc = nan;
      chainPart.atoms += r.atoms.size();
      for (std::size_t k = 0; k < r.atoms.size(); ++k) {
        atomResidue.push_back(out.residues.size());
        atomChain.push_back(out.chains.size());
      }
      out.residues.push_back(std::move(part));
    }
    out.chains.push_back(std::move(chainPart));
  }

  FArray3D<float> rhoC, mask;
  map.calcRhoC(pose, 0.0f, rhoC, mask, 0.0f, opt.BUpperLimit, opt.forceMask);
  out.overall = map.getRSCC(rhoC, mask);

  // Both accumulators see the same voxel stream. The residue accumulator closes a part at each
  // residue change, the chain accumulator only at chain changes.
  PartAccumulator residues(rhoC, map.density, out.residues), chains(rhoC, map.density, out.chains);
  out.outside = forEachAtomMaskVoxel(map, pose, 0.0f, opt.BUpperLimit, opt.forceMask,
                                     [&](std::size_t atom, std::size_t voxel) {
                                       if (opt.perResidue) residues.add(atomResidue[atom], atom, voxel);
                                       if (opt.perChain) chains.add(atomChain[atom], atom, voxel);
                                     });
  residues.close();
  chains.close();
  // The part lists were built regardless of the options, for indexing; a level that is switched
  // off is dropped here, after its accumulator received nothing.
  if (!opt.perResidue) out.residues.clear();
  if (!opt.perChain) out.chains.clear();
}

}  // namespace vornask
