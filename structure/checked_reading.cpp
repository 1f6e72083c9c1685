// Structure files read whole and checked: the faithful reading into a Model and its parts, with
// coordinates that are finite numbers.
#include "checked_reading.hpp"

#include <algorithm>
#include <cmath>

#include "../core/messages.hpp"
#include "../core/threads.hpp"

namespace vornask {

namespace {

// A coordinate that is NaN or infinite would make every measure on the model NaN.
bool finiteCoordinates(const Model& model, std::string& reason) {
  // Stops at the first coordinate that is not a finite number, so the reason names only that atom.
  for (const Chain& chain : model.chains)
    for (const Residue& residue : chain.residues)
      for (const Atom& atom : residue.atoms)
        for (float v : atom.xyz)
          if (!std::isfinite(v)) {
            reason = "atom " + std::to_string(atom.serial) + " (" + atom.name + " of residue " +
                     std::to_string(residue.num) + " of chain '" + chain.id +
                     "') has coordinates that are not finite numbers";
            return false;
          }
  return true;
}

}  // namespace

bool readStructureParts(const std::string& path, const ReadOptions& options, TableModel& parts, std::string& reason) {
  AtomTable table;
  // The table is local: once buildTableModel has filled `parts`, nothing else keeps the read
  // records.
  if (!readFaithfulTable(path.c_str(), options, table, reason)) return false;
  buildTableModel(table, parts);
  return true;
}

bool readStructureFile(const std::string& path, const ReadOptions& options, Model& model, std::string& reason) {
  TableModel parts;
  // The model is emptied first, so a failed read leaves an empty Model rather than the caller's
  // old one.
  model = Model();
  if (!readStructureParts(path, options, parts, reason)) return false;
  model = std::move(parts.model);
  // On a coordinate failure the read atoms stay in `model`; only the return value and reason tell
  // it apart.
  return finiteCoordinates(model, reason);
}

bool readStructureModels(const std::string& path, const ReadOptions& options, bool allModels,
                         std::vector<Model>& models, std::string& reason) {
  // Models are appended as they pass the check, so a failure at a later model leaves the earlier
  // ones in `models`.
  models.clear();
  ReadOptions chosen = options;
  if (allModels) chosen.models = ReadOptions::Models::all;
  AtomTable table;
  if (!readFaithfulTable(path.c_str(), chosen, table, reason)) return false;
  TableModel parts;
  for (const int32_t number : tableModelNumbers(table)) {
    // One `parts` is reused; each model number rebuilds it before its Model is moved out.
    buildTableModel(table, parts, number);
    if (!finiteCoordinates(parts.model, reason)) return false;
    models.push_back(std::move(parts.model));
  }
  return true;
}

void readStructureFilesInOrder(const std::vector<std::string>& paths, const ReadOptions& options, bool allModels,
                               int threads, const StructureFileUse& use, const StructureFilePrepare& prepare) {
  struct Reading {
    std::vector<Model> models;
    std::string reason;
    bool ok = false;
    detail::CapturedMessages messages;
  };
  // Four files per thread, at least four; with 2 threads the window is 8, and files f and f+8
  // share slot f % 8.
  const std::size_t window = 4 * (std::size_t)std::max(threads, 1);
  std::vector<Reading> readings(std::min(window, paths.size()));
  detail::orderedPipeline(
      paths.size(), threads, window,
      [&](std::size_t f, std::size_t) {
        Reading& r = readings[f % readings.size()];
        // The slot may still hold an earlier file's messages and reason.
        r.messages.clear();
        r.reason.clear();
        // Messages from both the reading and prepare go into the slot until this scope ends.
        detail::CaptureMessages capture(r.messages);
        r.ok = readStructureModels(paths[f], options, allModels, r.models, r.reason);
        if (r.ok && prepare) prepare(f, r.models);
      },
      [&](std::size_t f) {
        Reading& r = readings[f % readings.size()];
        // Replayed on the calling thread, so they come out in path order.
        r.messages.replay();
        const bool go = use(f, r.ok, r.models, r.reason);
        // Emptied after use, whether or not use took them, so the slot holds no models until its
        // next file.
        r.models.clear();
        return go;
      });
}

}  // namespace vornask
