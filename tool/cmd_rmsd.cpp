// vornask rmsd: the RMSD of each model against a reference, with selections, pairing by residue
// number and optional superposition.
#include <algorithm>
#include <iostream>

#include "../core/threads.hpp"
#include "command_line.hpp"
#include "commands.hpp"
#include "measure_cli.hpp"

namespace vornask {

namespace {

// Columns of one result: csv and json carry the transform of a superposition.
std::vector<Column> resultColumns(const MeasureOptions& opt, int refWidth, int modelWidth) {
  std::vector<Column> cols = {{"ref", kInAll, refWidth, true},   {"model", kInAll, modelWidth, true},
                              {"model_number", kInAll, 0, false}, {"rmsd", kInAll, 9, false},
                              {"pairs", kInAll, 0, false},        {"divisor", kInAll, 0, false}};
  if (!opt.superposes()) return cols;
  cols.push_back({"fit_pairs", kInAll, 0, false});
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) cols.push_back({"r" + std::to_string(i) + std::to_string(j), kInCsv, 0, false});
  for (int i = 1; i <= 3; ++i) cols.push_back({"t" + std::to_string(i), kInCsv, 0, false});
  cols.push_back({"rotation", kInJson, 0, false});
  cols.push_back({"translation", kInJson, 0, false});
  return cols;
}

// The cells of one result into `cells` (replaced), the names borrowed; the json arrays of a
// superposition's transform are written into `rotation` and `translation`, which the cells borrow.
void resultCells(std::vector<Cell>& cells, std::string& rotation, std::string& translation, const std::string& ref,
                 const std::string& model, int number, const MeasureResult& r, const MeasureOptions& opt) {
  cells.clear();
  cells.push_back(Cell::view(ref));
  cells.push_back(Cell::view(model));
  cells.push_back(Cell::of((int64_t)number));
  // The specified measure is a float value; every other one is computed in double.
  cells.push_back(opt.specified() ? Cell::of((float)r.rmsd) : Cell::of(r.rmsd));
  cells.push_back(Cell::of((int64_t)r.pairs));
  cells.push_back(Cell::of((int64_t)r.divisor));
  if (!opt.superposes()) return;
  cells.push_back(Cell::of((int64_t)r.fitPairs));
  const RigidTransform& t = r.transform;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) cells.push_back(Cell::of(t.rotation[i][j]));
  for (int i = 0; i < 3; ++i) cells.push_back(Cell::of(t.translation[i]));
  rotation.assign("[");
  translation.assign("[");
  for (int i = 0; i < 3; ++i) {
    rotation += i ? ", [" : "[";
    for (int j = 0; j < 3; ++j) {
      if (j) rotation += ", ";
      appendJsonNumber(rotation, t.rotation[i][j]);
    }
    rotation += ']';
    if (i) translation += ", ";
    appendJsonNumber(translation, t.translation[i]);
  }
  rotation += ']';
  translation += ']';
  cells.push_back(Cell::jsonView(rotation));
  cells.push_back(Cell::jsonView(translation));
}

}  // namespace

int runRmsdCommand(int argc, char** argv) {
  CLI::App app{"RMSD of each MODEL against REF: the square root of the mean squared distance over "
               "the pairs used (with no option, alpha carbons paired in reading order, no "
               "superposition). --divisor reference divides the sum by the residue count of REF "
               "instead; with no other option that is the two-file command's value, in float.",
               "vornask rmsd"};
  bool quiet = false;
  OutputFormat format = OutputFormat::text;
  MeasureArgs args;
  std::string refPath;
  std::vector<std::string> modelPaths;
  setUpCommand(app, quiet, &format);
  addMeasureOptions(app, args);
  addReadingOptions(app);
  app.add_option("REF", refPath, "Reference structure")->required();
  app.add_option("MODEL", modelPaths, "Structures measured against REF")->required();
  const int parsed = parseCommand(app, argc, argv, quiet);
  if (parsed >= 0) return parsed;

  MeasureOptions opt;
  std::string error;
  if (!measureOptionsOf(args, opt, error)) {
    commandError("rmsd", error);
    return kExitUsage;
  }
  const bool allModels = args.models == "all";

  AtomKeyTable keys;
  std::vector<Model> models;
  if (!readStructureModels(refPath, false, models, error)) {
    commandError("rmsd", "cannot read " + refPath + ": " + error);
    return kExitInput;
  }
  ComparedStructure ref, model;
  prepareStructure(models.front(), opt, &keys, ref);

  int modelWidth = 5;
  for (const std::string& p : modelPaths) modelWidth = std::max(modelWidth, (int)p.size());
  RowWriter out(std::cout, format, resultColumns(opt, (int)refPath.size(), modelWidth));
  MeasureScratch scratch;
  int status = kExitOk;
  // A model without a value gets a row that says so ("-" in text, empty in csv, null in json).
  // Such rows wait for the first value: a run in which no model gives one prints nothing at all
  // on standard output, as any failure before the first result does.
  std::vector<std::vector<Cell>> waiting;
  bool anyValue = false;
  const auto noValue = [&](const std::string& path, std::size_t m) {
    std::vector<Cell> cells = {Cell::of(refPath), Cell::of(path), Cell::of((int64_t)m + 1), Cell::none(),
                               Cell::of((int64_t)0), Cell::none()};
    cells.resize(resultColumns(opt, 0, 0).size(), Cell::none());
    status = kExitInput;
    if (anyValue) out.row(cells);
    else waiting.push_back(std::move(cells));
  };
  // The model files are read on the machine's threads, each whole on one, and measured in
  // argument order, the messages of each reading given in that order too.
  std::vector<Cell> cells;
  std::string rotation, translation;
  // Each reading's error lines are held, so that a failed file is reported once, in the
  // command's line with the reader's words.
  HeldErrors held;
  readStructureFilesInOrder(
      modelPaths, commandReadOptions(), allModels, hardwareThreads(),
      [&](std::size_t f, bool ok, std::vector<Model>& read, const std::string& reason) {
        const std::string& path = modelPaths[f];
        if (!ok) {
          commandError("rmsd", "cannot read " + path + ": " + held.reasonOr(reason));
          noValue(path, 0);
          return true;
        }
        held.release();
        for (std::size_t m = 0; m < read.size(); ++m) {
          prepareStructure(read[m], opt, &keys, model);
          MeasureResult result;
          if (!measureRmsd(ref, model, opt, true, scratch, result)) {
            commandError("rmsd", "no atom pairs between " + refPath + " and " + path + " (model " +
                                     std::to_string(m + 1) + ")");
            noValue(path, m);
            continue;
          }
          if (!anyValue) {
            anyValue = true;
            for (const std::vector<Cell>& waitingCells : waiting) out.row(waitingCells);
            waiting.clear();
          }
          resultCells(cells, rotation, translation, refPath, path, (int)m + 1, result, opt);
          out.row(cells);
        }
        return true;
      });
  if (anyValue) out.finish();
  std::cout.flush();
  return status;
}

}  // namespace vornask
