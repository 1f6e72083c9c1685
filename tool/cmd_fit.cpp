// vornask fit: rigid-body fitting of a model into a map, locally from its pose or by a global
// search over orientations and positions, optionally chain by chain; writes the best fitted model.
#include <cmath>
#include <iostream>

#include "../density/electron_density.hpp"
#include "../fitting/map_fit.hpp"
#include "../structure/cif_writer.hpp"
#include "../structure/pdb_writer.hpp"
#include "command_line.hpp"
#include "commands.hpp"
#include "progress.hpp"

namespace vornask {

namespace {

// mmCIF for a name ending in ".cif" or ".mmcif", PDB otherwise.
bool writeModel(const std::string& path, const Model& model) {
  // Finds the last dot or slash; a slash after the last dot means the dot belongs to a directory,
  // so "out.d/model" is written as PDB.
  const std::size_t dot = path.find_last_of("./");
  // The suffix must run to the end of the name, so "fit.cif" is mmCIF but "fit.cif.gz" is PDB.
  const bool cif = dot != std::string::npos && path[dot] == '.' &&
                   (path.compare(dot, std::string::npos, ".cif") == 0 || path.compare(dot, std::string::npos, ".mmcif") == 0);
  if (cif) return writeStructureCif(path, model);
  return writePDBStructure(path.c_str(), model, path);
}

Json matrixJson(const Mat3d& m) {
  Json j = Json::array();
  for (const Vec3d& row : m) j.push_back(Json::array({jsonNumber(row[0]), jsonNumber(row[1]), jsonNumber(row[2])}));
  return j;
}

Json vectorJson(const Vec3d& v) { return Json::array({jsonNumber(v[0]), jsonNumber(v[1]), jsonNumber(v[2])}); }

// Rotation row by row, then translation: 12 cells in the order of the r11 to r33 and t1 to t3 CSV
// columns.
std::vector<Cell> transformCells(const RigidMotion& t) {
  std::vector<Cell> cells;
  for (const Vec3d& row : t.rotation)
    for (double x : row) cells.push_back(Cell::of(x));
  for (double x : t.translation) cells.push_back(Cell::of(x));
  return cells;
}

}  // namespace

int runFitCommand(int argc, char** argv) {
  CLI::App app{"Fits MODEL into MAP as a rigid body: the overlap score (the map's cubic B-spline at the atoms, "
               "weighted by their scattering) maximised by quasi-Newton steps from the model's pose (local), "
               "or from the best poses of a search over a rotation grid with an FFT scan of translations "
               "(global); one row per pose, best first, and the best fitted model written with --output.",
               "vornask fit"};
  bool quiet = false, progress = false;
  OutputFormat format = OutputFormat::text;
  std::string mapPath, modelPath, outPath, search = "local", bodies = "model";
  float resolution = 0;
  double angleStep = 10;
  int poses = 5, maxIterations = 200;
  setUpCommand(app, quiet, &format);
  addThreadsOption(app);
  addReadingOptions(app);
  app.add_option("--resolution", resolution, "Map resolution in A (default 0: derived from the grid)")
      ->check(finiteNonNegative());
  app.add_option("--search", search, "local (default): from the model's pose; global: over every orientation and position")
      ->check(CLI::IsMember({"local", "global"}));
  app.add_option("--angle-step", angleStep,
                 "Global search: angular step of the rotation grid in degrees (default 10: every rotation "
                 "within 10 degrees of one of 16384)")
      ->check(CLI::Range(0.5, 180.0));
  app.add_option("--poses", poses, "Global search: distinct poses to refine and report (default 5)")
      ->check(CLI::Range(1, 1000));
  app.add_option("--bodies", bodies, "model (default): one rigid body; chain: then each chain on its own")
      ->check(CLI::IsMember({"model", "chain"}));
  app.add_option("--max-iterations", maxIterations, "Steps of each local fit at most (default 200)")
      ->check(CLI::Range(1, 100000));
  app.add_option("-o,--output", outPath, "Write the best fitted model here (PDB, or mmCIF for .cif and .mmcif)");
  app.add_flag("--progress", progress,
               "Progress of the global search on standard error even when it is not a terminal (on a "
               "terminal it is shown for runs longer than a second)");
  app.add_option("MAP", mapPath, "MRC/CCP4 map")->required();
  app.add_option("MODEL", modelPath, "Structure to fit")->required();
  // A result of 0 or more means the command ends with that exit code; a negative one means go on.
  const int parsed = parseCommand(app, argc, argv, quiet);
  if (parsed >= 0) return parsed;

  std::string error;
  FitOptions opt;
  // Option strings are turned into FitOptions first, and a rejection there is a usage error rather
  // than an input error.
  if (!fitOptionsOf(search, bodies, angleStep, poses, maxIterations, opt, error)) {
    commandError("fit", error);
    return kExitUsage;
  }
  ElectronDensity map;
  if (!loadMap(mapPath, resolution, map, error)) {
    commandError("fit", "cannot read " + mapPath + ": " + error);
    return kExitInput;
  }
  TableModel parts;
  if (!readStructureParts(modelPath, parts, error)) {
    commandError("fit", "cannot read " + modelPath + ": " + error);
    return kExitInput;
  }
  const Model& model = parts.model;
  // The fit gets one element per pose coordinate, in the order of parts.pose.
  for (const poseCoord& p : parts.pose) opt.elements.push_back(p.elt);
  ProgressLine line(progress);
  opt.progress = [&](std::size_t done, std::size_t total) {
    // Throttled by due(), but the call with done == total is always shown so the final count
    // appears.
    if (line.due() || done == total)
      line.show("vornask fit: rotations " + groupedCount(done) + " of " + groupedCount(total) + ", " +
                duration(line.elapsed()));
  };
  FitResult result;
  const bool ok = fitModelToMap(map, model, opt, result, error);
  // The progress line is finished before any error or result is printed, whether or not the fit
  // succeeded.
  line.finish();
  if (!ok) {
    // rfind at position 0 tests for a prefix: a message that begins "the map" names the map file,
    // any other names the model; a message mentioning "outside" also gets the map path.
    const bool mapFault = error.rfind("the map", 0) == 0;  // the library's words say whose fault
    commandError("fit", (mapFault ? mapPath : modelPath) + ": " + error +
                            (error.find("outside") != std::string::npos ? " " + mapPath : ""));
    return kExitInput;
  }
  // poses[0] is written because poses come best first; with no output path, or no poses, nothing
  // is written.
  if (!outPath.empty() && !result.poses.empty()) {
    HeldErrors held;
    if (!writeModel(outPath, result.poses[0].model)) {
      commandError("fit", "cannot write " + outPath + ": " + writeFailure(outPath, held));
      return kExitInput;
    }
  }
  const bool global = opt.search == FitSearch::global;
  // The search summary goes to standard error only for a global search, and never when quiet or
  // with JSON output.
  if (global && !quiet && format != OutputFormat::json)
    std::cerr << "vornask fit: " << result.rotations << " rotations (cubed-sphere quaternion grid, every rotation "
              << "within " << defaultText(angleStep) << " degrees of one), translations on a " << result.scanGrid[0]
              << "x" << result.scanGrid[1] << "x" << result.scanGrid[2] << " grid" << std::endl;

  // JSON output returns here, so the column table below is only for text and CSV.
  if (format == OutputFormat::json) {
    Json j = Json::object();
    j["map"] = mapPath;
    j["model"] = modelPath;
    j["search"] = search;
    j["bodies"] = bodies;
    j["effective_resolution"] = jsonNumber(map.effectiveResolution);
    if (global) {
      j["rotations"] = result.rotations;
      j["rotation_grid"] = "cubed-sphere quaternion grid";
      j["angle_step"] = jsonNumber(angleStep);
      j["scan_grid"] = Json::array({result.scanGrid[0], result.scanGrid[1], result.scanGrid[2]});
    }
    Json rows = Json::array();
    for (std::size_t k = 0; k < result.poses.size(); ++k) {
      const PoseFit& p = result.poses[k];
      Json r = Json::object();
      // Ranks count from 1, best first.
      r["rank"] = k + 1;
      r["body"] = "model";
      r["rscc_before"] = jsonNumber(p.rsccBefore);
      r["rscc"] = jsonNumber(p.rscc);
      r["matchpose_before"] = jsonNumber(p.matchposeBefore);
      r["matchpose"] = jsonNumber(p.matchpose);
      r["overlap"] = jsonNumber(p.overlap);
      r["shift"] = jsonNumber(p.shift);
      r["angle"] = jsonNumber(p.angle);
      r["rmsd_to_input"] = jsonNumber(p.rmsdToInput);
      r["iterations"] = p.iterations;
      r["converged"] = p.converged;
      if (global) r["search_score"] = jsonNumber(p.searchScore);
      r["rotation"] = matrixJson(p.transform.rotation);
      r["translation"] = vectorJson(p.transform.translation);
      // Per-chain fits are present only with chain bodies; they are nested under their pose.
      if (!p.bodies.empty()) {
        Json bs = Json::array();
        for (const BodyFit& b : p.bodies) {
          Json o = Json::object();
          o["body"] = fitBodyLabel(b.chain);
          o["chain"] = b.chain;
          o["overlap"] = jsonNumber(b.overlap);
          o["rmsd_to_input"] = jsonNumber(b.rmsdToInput);
          o["iterations"] = b.iterations;
          o["converged"] = b.converged;
          o["rotation"] = matrixJson(b.transform.rotation);
          o["translation"] = vectorJson(b.transform.translation);
          bs.push_back(o);
        }
        r["bodies"] = bs;
      }
      rows.push_back(r);
    }
    j["poses"] = rows;
    printJson(std::cout, j);
    return kExitOk;
  }
  // text and csv: a row per pose, and with chain bodies a row per chain after its pose.
  std::vector<Column> cols = {{"rank", kInAll, 4, false},      {"body", kInAll, 7, true},
                              {"rscc_before", kInAll, 11, false}, {"rscc", kInAll, 9, false},
                              {"matchpose_before", kInAll, 16, false}, {"matchpose", kInAll, 9, false},
                              {"overlap", kInAll, 10, false},   {"shift", kInAll, 8, false},
                              {"angle", kInAll, 8, false},      {"rmsd_to_input", kInAll, 13, false},
                              {"iterations", kInAll, 10, false}, {"converged", kInAll, 9, true}};
  // Width 0 and kInCsv: the twelve transform columns appear in CSV output only.
  for (const char* name : {"r11", "r12", "r13", "r21", "r22", "r23", "r31", "r32", "r33", "t1", "t2", "t3"})
    cols.push_back({name, kInCsv, 0, false});
  RowWriter out(std::cout, format, cols);
  for (std::size_t k = 0; k < result.poses.size(); ++k) {
    const PoseFit& p = result.poses[k];
    // The cell order has to match cols exactly, with the transform cells appended after.
    std::vector<Cell> cells = {Cell::of((int64_t)(k + 1)), Cell::of(std::string("model")), Cell::of(p.rsccBefore),
                               Cell::of(p.rscc), Cell::of(p.matchposeBefore), Cell::of(p.matchpose),
                               Cell::of(p.overlap), Cell::of(p.shift), Cell::of(p.angle), Cell::of(p.rmsdToInput),
                               Cell::of((int64_t)p.iterations), Cell::of(std::string(p.converged ? "yes" : "no"))};
    for (const Cell& c : transformCells(p.transform)) cells.push_back(c);
    out.row(cells);
    for (const BodyFit& b : p.bodies) {
      // A chain row has no angle of its own, so the angle is taken from its rotation matrix and
      // converted to degrees; fields that exist only for the whole pose are left empty with
      // Cell::none().
      const double angle = rotationAngle(b.transform.rotation) * 180.0 / 3.141592653589793;
      std::vector<Cell> bc = {Cell::of((int64_t)(k + 1)), Cell::of(fitBodyLabel(b.chain)), Cell::none(), Cell::none(),
                              Cell::none(), Cell::none(), Cell::of(b.overlap), Cell::none(), Cell::of(angle),
                              Cell::of(b.rmsdToInput), Cell::of((int64_t)b.iterations),
                              Cell::of(std::string(b.converged ? "yes" : "no"))};
      for (const Cell& c : transformCells(b.transform)) bc.push_back(c);
      out.row(bc);
    }
  }
  // finish() runs after every row has been written, before the exit code is returned.
  out.finish();
  return kExitOk;
}

}  // namespace vornask
