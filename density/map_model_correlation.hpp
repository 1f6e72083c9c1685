// Map-model correlation of a whole model and of each of its residues or chains, from one model
// density on the map's grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "electron_density.hpp"
#include "../structure/model.hpp"

namespace vornask {

// The atoms of a Model as the model density takes them, chain by chain, residue by residue:
// coordinates, B factor and element key name2eltx(name).
std::vector<poseCoord> modelPose(const Model& model);

struct CorrelationOptions {
  bool perResidue = true;
  bool perChain = false;
  float BUpperLimit = 600.0f;  // soft upper limit of B factors of the model density
  float forceMask = 0.0f;      // > 0: every atom's mask radius in A (else its own)
};

// The correlation over one part of the model.
struct PartCorrelation {
  std::string chain;
  int32_t num = 0;        // residue number (residues only)
  std::string icode;      // insertion code (residues only)
  std::string name;       // three-letter residue name, empty when unknown (residues only)
  std::size_t atoms = 0;  // atoms of the part
  std::size_t voxels = 0;  // voxels of its mask
  float rscc = 0;          // NaN when its mask holds no voxel
};

struct MapModelCorrelation {
  float overall = 0;        // getRSCC of the model density over the model mask
  std::size_t atoms = 0;
  std::size_t outside = 0;  // atoms outside the map's box, which add nothing
  std::vector<PartCorrelation> residues, chains;
};

// The model density is calcRhoC(modelPose(model), blur 0, ..., fixedMaskB 0, BUpperLimit,
// forceMask); the overall value getRSCC over its mask. A residue's (or chain's) value is the
// weighted correlation of that whole-model density and the map over the voxels of its own mask,
// the voxels within the mask radius of its atoms (the union of these masks is the model mask),
// in storage order. The parts' masks come atom by atom (forEachAtomMaskVoxel), not from a pass
// over the grid per part.
void correlateModel(const ElectronDensity& map, const Model& model, const CorrelationOptions& opt,
                    MapModelCorrelation& out);
// The same with the model density of `pose` (one entry per atom of `model`, in walk order, such as
// a faithful reading's elements give) and, when given, the residue names of `residueNames` (one
// per residue of `model`, in walk order) instead of the three-letter names of the codes.
void correlateModel(const ElectronDensity& map, const Model& model, const std::vector<poseCoord>& pose,
                    const std::vector<std::string>* residueNames, const CorrelationOptions& opt,
                    MapModelCorrelation& out);

}  // namespace vornask
