// Fitting a model into a density map as a rigid body: a local fit from the model's pose, a global
// search over orientations and positions, and rigid bodies per chain.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "../density/electron_density.hpp"
#include "../structure/model.hpp"
#include "rigid_transform.hpp"

namespace vornask {

enum class FitSearch { local, global };
enum class FitBodies { model, chain };

struct FitOptions {
  FitSearch search = FitSearch::local;
  // Global search: angular step of the rotation grid in degrees (rotation_grid.hpp: every
  // rotation lies within this angle of a grid rotation; 10 gives 16384 rotations).
  double angleStep = 10.0;
  // Global search: how many distinct poses (CA RMSD of at least 3 A between any two) are refined
  // and reported.
  int poses = 5;
  // model: the whole model is one rigid body; chain: after the whole model's fit, each chain is
  // refined as its own rigid body.
  FitBodies bodies = FitBodies::model;
  // Largest number of quasi-Newton steps of each local fit.
  int maxIterations = 200;
  // Global search: voxel spacing in A of the translational scan; 0 (the default) takes half the
  // map's effective resolution. The scan uses the map's own grid when that is coarser.
  double scanSpacing = 0;
  // Global search: called on the calling thread after each batch of rotations with the number
  // done and the total (no other thread of the search runs meanwhile).
  std::function<void(std::size_t, std::size_t)> progress;
  // Element keys of the model's atoms in walk order (as a pose of the model gives them); empty:
  // each atom's element from its name. Readers that know the elements pass them, so that the fit
  // and the correlations weigh atoms as the model density of the same structure does.
  std::vector<std::string> elements;
};

// The options of their names in the command line and in Python: search "local" or "global",
// bodies "model" or "chain", angleStep 0.5 to 180 degrees, poses and maxIterations at least 1.
// False with `error` naming the first that is not valid; `out` is then unchanged.
bool fitOptionsOf(const std::string& search, const std::string& bodies, double angleStep, int poses,
                  int maxIterations, FitOptions& out, std::string& error);

// One chain's own fit (bodies = chain).
struct BodyFit {
  std::string chain;
  RigidMotion transform;  // from the input chain to the fitted chain
  double overlap = 0;        // the chain's overlap score after its fit
  double rmsdToInput = 0;    // A, over the chain's atoms
  int iterations = 0;
  bool converged = true;
};

// The name of a chain body in result tables: "chain:" and the chain identifier, without blanks so
// that whitespace-separated readers keep the columns ("chain:E"; a blank identifier gives
// "chain:", a blank inside one becomes '_').
std::string fitBodyLabel(const std::string& chain);

// One fitted pose.
struct PoseFit {
  // model' = rotation model + translation (the whole model's transform from the input).
  RigidMotion transform;
  double overlap = 0;  // overlap score after the fit: sum of weight * map at the atoms
  // Correlation of the model density with the map over the model mask (calcRhoC of the atoms,
  // then getRSCC, as vornask rscc computes its overall value) and matchpose, before (at the pose
  // the local fit started from: the input for a local search, the search's pose for a global
  // one) and after the fit.
  float rsccBefore = 0, rscc = 0;
  float matchposeBefore = 0, matchpose = 0;
  double shift = 0;        // A the model's centroid moves from the input
  double angle = 0;        // degrees, rotation angle of `transform`
  double rmsdToInput = 0;  // A, over every atom, between the input and the fitted model
  int iterations = 0;      // steps of the whole model's local fit
  bool converged = true;   // every local fit of the pose stopped before the iteration limit
  double searchScore = 0;  // global search: the translational correlation that found the pose
  std::vector<BodyFit> bodies;  // bodies = chain: one per chain with atoms
  Model model;                  // the fitted model
};

struct FitResult {
  std::vector<PoseFit> poses;  // best first: by rscc after fitting
  std::size_t rotations = 0;   // global search: rotations scanned
  int scanGrid[3] = {0, 0, 0};  // global search: the grid of the translational scan
};

// Fits `model` into `map`. The overlap score of a pose is sum over atoms of w_a m(x_a), with m the
// cubic B-spline interpolant of the map (rigid_body_fit.hpp) and w_a the atom's scattering
// weight at zero angle (get_A of its element key, name2eltx of the atom name).
//
// local: one fit from the model's pose (fitRigidBody).
// global: for every rotation of the grid, the model turned about its centroid, placed at the
//   centre of the scan's box, its density drawn with calcRhoC's blobs at the map's resolution
//   (B factors 0; ScanDensity, scan_density.hpp), and its correlation with the map for every
//   translation (TranslationScan). The scan runs on the map Fourier resampled (resample) to the
//   smallest sizes with prime factors 2, 3 and 5 whose spacing is at most scanSpacing, where the
//   map's own grid is finer and covers its cell; otherwise on the map's own grid. Each rotation
//   gives its best translation (its peak placed to a fraction of a voxel by a parabola through
//   its neighbours); the best poses that differ pairwise by at least 3 A CA RMSD (all atoms when
//   the model has no CA), at least twelve and at least `poses` of them, are refined by the local
//   fit on the full map and ranked by rscc after fitting; refined poses that come within 3 A of a
//   better one are dropped, and the best `poses` are kept. Rotations are shared out among
//   threads() threads, each with its own planned transform. `progress`, when set, may throw to
//   abandon the search (the exception leaves fitModelToMap).
// bodies = chain: after each pose's whole-model fit, each chain is fitted on its own from there.
//
// Results are the same for every thread count. Returns false with `error` (the map's or
// model's fault, in words) for a model with no atoms or with coordinates that are not finite
// numbers, a map with no positive resolution, or, for
// a local fit, a model whose every atom lies outside the map's box (where the model density
// has none of them). A global search places the model itself, wherever it starts.
bool fitModelToMap(const ElectronDensity& map, const Model& model, const FitOptions& options, FitResult& result,
                   std::string& error);

}  // namespace vornask
