// vornask simulate: the model density of a structure written as an MRC map, on the grid of a
// given map or of a given cell.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "../density/electron_density.hpp"
#include "../density/model_density.hpp"
#include "../density/mrc_writer.hpp"
#include "command_line.hpp"
#include "commands.hpp"
#include "../density/map_model_correlation.hpp"

namespace vornask {

namespace {

// With --like: the density written on MAP's own grid box (not the unit cell the loader expanded
// it to), with MAP's header, labels and origin bytes, and a label saying what made it.
int writeOnBoxOfMap(const ElectronDensity& map, const std::string& likePath, const std::string& modelPath,
                    const std::string& outPath) {
  std::string error;
  MapFileHead like;
  std::vector<float> values;
  // The head must be read first: valuesOnMapBox takes its values on the box that head describes,
  // and the short-circuit skips it when the head cannot be read.
  if (!readMapFileHead(likePath, like, error) || !valuesOnMapBox(map, like, values, error)) {
    commandError("simulate", "cannot take the grid box of " + likePath + ": " + error);
    return kExitInput;
  }
  // Every value zero means no atom's density falls inside the box, so the map would carry nothing
  // of the model and is refused.
  if (std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; })) {
    commandError("simulate", "the density of " + modelPath + " does not reach the box of " + likePath + "; no map written");
    return kExitInput;
  }
  // The part after the last '/'; with no '/' the find gives npos, npos + 1 wraps to 0, and the
  // whole path is kept.
  const std::string name = modelPath.substr(modelPath.find_last_of('/') + 1);
  // VORNASK_VERSION joins the neighbouring literals as a string literal, and the file name is
  // appended after them.
  const std::string label = "vornask " VORNASK_VERSION " simulate: model density of " + name;
  if (!writeMRCOnMapBox(like, values, label, outPath, error)) {
    commandError("simulate", error);
    return kExitInput;
  }
  return kExitOk;
}

}  // namespace

// Checks the options, reads the structure, builds the map on the chosen grid, adds --b-add to
// every B, computes the model density, and writes it, returning kExitUsage for option mistakes and
// kExitInput for unreadable input, an empty result or a failed write.
int runSimulateCommand(int argc, char** argv) {
  CLI::App app{"The model density of MODEL (calcRhoC: a Gaussian per atom from its element and B "
               "factor) written as an MRC map with writeMRC, on the grid of MAP (--like) or of a "
               "unit cell (--cell and --cell-grid).",
               "vornask simulate"};
  bool quiet = false;
  std::string modelPath, outPath, likePath;
  // The origin stays 0 0 0 when --cell is given without --origin-index.
  std::vector<float> cell, origin{0, 0, 0};
  std::vector<int> grid;
  float resolution = 0, bAdd = 0;
  // nullptr: this command offers no --format option.
  setUpCommand(app, quiet, nullptr);
  addReadingOptions(app);
  addThreadsOption(app);
  app.add_option("MODEL", modelPath, "Structure")->required();
  app.add_option("-o,--output", outPath, "MRC map to write")->required();
  CLI::Option* like = app.add_option("--like", likePath, "Map whose grid box, cell, header and labels the written map takes");
  // expected(3, 6) also lets four or five numbers through; the size check after parsing rejects
  // those.
  CLI::Option* cellOpt = app.add_option("--cell", cell, "Unit cell: A B C in A, optionally ALPHA BETA GAMMA in degrees (default 90 90 90)")
                             ->expected(3, 6)
                             ->check(finiteNumber());
  CLI::Option* gridOpt =
      app.add_option("--cell-grid", grid, "With --cell: grid intervals along a, b, c over the cell (the map's points)")
          ->expected(3);
  // The earlier spelling writes into the same grid vector; parseCommand refuses it given together
  // with --cell-grid.
  CLI::Option* oldGrid = app.add_option("--grid", grid)->expected(3);
  CLI::Option* originOpt =
      app.add_option("--origin-index", origin,
                     "With --cell: grid index of the map's first point, in whole grid units (default 0 0 0)")
          ->expected(3)
          ->check(finiteNumber());
  CLI::Option* oldOrigin = app.add_option("--origin", origin)->expected(3)->check(finiteNumber());
  app.add_option("--resolution", resolution, "Resolution in A (default 0: derived from the grid)")
      ->check(finiteNonNegative());
  CLI::Option* bAddOpt =
      app.add_option("--b-add", bAdd, "B factor in A^2 added to every atom (a smoother map; default 0)")
          ->check(finiteNumber());
  CLI::Option* oldBlur = app.add_option("--blur", bAdd)->check(finiteNumber());
  deprecateOption(app, oldGrid, gridOpt, "the grid over the cell");
  deprecateOption(app, oldOrigin, originOpt, "a grid index; an origin is in A");
  deprecateOption(app, oldBlur, bAddOpt, "a B factor added to every atom; blur names the mask smoothing");
  // Only the current spellings are excluded here; --grid and the origin options are checked by
  // hand after parsing.
  like->excludes(cellOpt)->excludes(gridOpt);
  const int parsed = parseCommand(app, argc, argv, quiet);
  if (parsed >= 0) return parsed;
  // Either spelling counts as giving the grid.
  const bool gridGiven = gridOpt->count() + oldGrid->count() > 0;
  // Without --like, both the cell and its grid are needed.
  if (likePath.empty() && (cell.empty() || !gridGiven)) {
    commandError("simulate", "give the grid: --like MAP, or --cell A B C [ALPHA BETA GAMMA] --cell-grid NX NY NZ");
    return kExitUsage;
  }
  if (!cell.empty() && cell.size() != 3 && cell.size() != 6) {
    commandError("simulate", "--cell takes three lengths, or three lengths and three angles");
    return kExitUsage;
  }
  if (!likePath.empty() && oldGrid->count() > 0) {
    commandError("simulate", "--cell-grid goes with --cell; --like takes the map's own grid");
    return kExitUsage;
  }
  if (!likePath.empty() && originOpt->count() + oldOrigin->count() > 0) {
    commandError("simulate", "--origin-index goes with --cell; --like takes the map's own origin");
    return kExitUsage;
  }
  // The MRC header records the first point as whole grid indices: a fractional origin could not
  // be written, and the map would disagree with its header.
  for (float o : origin)
    if (o != std::floor(o) || std::fabs(o) > 1e9f) {
      commandError("simulate", "--origin-index takes whole grid points (the map's header stores them as integers), not " +
                                   defaultText(o));
      return kExitUsage;
    }

  std::string error;
  TableModel parts;
  if (!readStructureParts(modelPath, parts, error)) {
    commandError("simulate", "cannot read " + modelPath + ": " + error);
    return kExitInput;
  }
  ElectronDensity map;
  if (!likePath.empty()) {
    if (!loadMap(likePath, resolution, map, error)) {
      commandError("simulate", "cannot read " + likePath + ": " + error);
      return kExitInput;
    }
  } else {
    const std::vector<float> lengths(cell.begin(), cell.begin() + 3);
    const std::vector<float> angles = cell.size() == 6 ? std::vector<float>(cell.begin() + 3, cell.end())
                                                       : std::vector<float>{90, 90, 90};
    // setupFromCell prints its own reason, which is why this message points above.
    if (!map.setupFromCell(lengths, angles, grid, origin, resolution)) {
      commandError("simulate", "cannot set up a map of that cell and grid (see the message above)");
      return kExitUsage;
    }
  }
  // A reference: the B added next changes parts.pose itself, which both density calls then read.
  std::vector<poseCoord>& pose = parts.pose;
  // --b-add may be negative, since only finiteness is checked.
  for (poseCoord& p : pose) p.B += bAdd;
  FArray3D<float> rhoC, mask;
  map.calcRhoC(pose, 0.0f, rhoC, mask, 0.0f, 600.0f, 0.0f);
  // The same three numbers as calcRhoC above; the callback does nothing, so only the returned
  // count of atoms outside the box is used.
  const std::size_t outside = forEachAtomMaskVoxel(map, pose, 0.0f, 600.0f, 0.0f, [](std::size_t, std::size_t) {});
  // A partial miss is only reported; a map is still written. For example, 3 of 100 atoms outside
  // gives "3 of 100 atoms ...".
  if (outside > 0 && outside < pose.size())
    commandError("simulate", std::to_string(outside) + " of " + std::to_string(pose.size()) + " atoms of " +
                                 modelPath + " lie outside the map's box and add nothing");
  // A structure with no atoms also lands here, since 0 outside equals a pose of size 0.
  if (outside == pose.size()) {
    // A map of zeros is no simulation of the model: nothing is written.
    commandError("simulate", "no atom of " + modelPath + " lies in the map's box; no map written");
    return kExitInput;
  }
  // The model density replaces the loaded or empty density before writing.
  map.density = rhoC;
  // With --like the map is written on MAP's own box, not on the whole cell loadMap gave.
  if (!likePath.empty()) return writeOnBoxOfMap(map, likePath, modelPath, outPath);
  // Holds the error lines writeMRC prints, so writeFailure can take the reason from them rather
  // than printing them twice.
  HeldErrors held;
  if (!map.writeMRC(outPath)) {
    commandError("simulate", "cannot write " + outPath + ": " + writeFailure(outPath, held));
    return kExitInput;
  }
  return kExitOk;
}

}  // namespace vornask
