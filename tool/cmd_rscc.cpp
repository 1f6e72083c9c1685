// vornask rscc: the real-space correlation of a model with a map, overall and per residue or
// chain, with an optional SVG chart along each chain.
#include <cmath>
#include <iostream>

#include "../density/electron_density.hpp"
#include "command_line.hpp"
#include "commands.hpp"
#include "../density/map_model_correlation.hpp"
#include "svg_plot.hpp"

namespace vornask {

namespace {

// Builds one panel per chain. The running index r walks c.residues across all chains, so
// c.residues must hold one entry per residue of the model, in chain order. runRsccCommand ensures
// this by turning on perResidue whenever a plot is asked for.
std::vector<PlotPanel> residuePanels(const Model& model, const MapModelCorrelation& c) {
  std::vector<PlotPanel> panels;
  std::size_t r = 0;
  for (const Chain& chain : model.chains) {
    PlotPanel p;
    p.title = "chain " + chain.id;
    for (std::size_t k = 0; k < chain.residues.size(); ++k, ++r) {
      const PartCorrelation& part = c.residues[r];
      p.x.push_back(part.num);
      p.y.push_back(part.rscc);
      // A residue whose correlation is NaN keeps NaN as its y value, and its label says "no
      // voxels" instead of a number.
      p.label.push_back(part.chain + " " + std::to_string(part.num) + part.icode + " " + part.name + ": " +
                        (std::isnan(part.rscc) ? std::string("no voxels") : defaultText(part.rscc)));
    }
    panels.push_back(std::move(p));
  }
  return panels;
}

// Number, insertion code and name are written only for a residue; a chain row has just the chain
// and the counts. A blank insertion code " " becomes an empty string.
Json partJson(const PartCorrelation& p, bool residue) {
  Json j = Json::object();
  j["chain"] = p.chain;
  if (residue) {
    j["number"] = p.num;
    j["icode"] = p.icode == " " ? "" : p.icode;
    j["name"] = p.name;
  }
  j["atoms"] = p.atoms;
  j["voxels"] = p.voxels;
  j["rscc"] = jsonNumber(p.rscc);
  return j;
}

}  // namespace

// Steps in order: load the map, read the model, correlate, report atoms outside the map box, write
// the optional plot, then print the json or rows. Every failure before printing returns kExitInput
// and leaves standard output empty.
int runRsccCommand(int argc, char** argv) {
  CLI::App app{"Real-space correlation of MODEL with MAP: the model density (calcRhoC) on the map's "
               "grid against the map, over the model mask (getRSCC), and per residue or chain over "
               "the voxels within the mask radius of that part's atoms.",
               "vornask rscc"};
  bool quiet = false;
  OutputFormat format = OutputFormat::text;
  std::string mapPath, modelPath, per = "residue", plotPath;
  float resolution = 0, maskRadius = 0, poorBelow = 0.5f;
  setUpCommand(app, quiet, &format);
  addReadingOptions(app);
  addThreadsOption(app);
  app.add_option("--resolution", resolution, "Map resolution in A (default 0: derived from the grid)")
      ->check(finiteNonNegative());
  app.add_option("--per", per, "Rows per residue (default), per chain, or none (the overall value only)")
      ->check(CLI::IsMember({"residue", "chain", "none"}));
  app.add_option("--mask-radius", maskRadius,
                 "Mask radius of every atom in A (default 0: each atom's own, from its element, B "
                 "factor and the resolution)")
      ->check(finiteNonNegative());
  app.add_option("--plot", plotPath, "Also draw the per-residue correlation along each chain as an SVG file");
  app.add_option("--poor", poorBelow, "Residues below this correlation are marked in the plot (default 0.5)")
      ->check(finiteNumber());
  app.add_option("MAP", mapPath, "MRC/CCP4 map")->required();
  app.add_option("MODEL", modelPath, "Structure placed in the map")->required();
  const int parsed = parseCommand(app, argc, argv, quiet);
  if (parsed >= 0) return parsed;

  std::string error;
  ElectronDensity map;
  if (!loadMap(mapPath, resolution, map, error)) {
    commandError("rscc", "cannot read " + mapPath + ": " + error);
    return kExitInput;
  }
  TableModel structure;
  if (!readStructureParts(modelPath, structure, error)) {
    commandError("rscc", "cannot read " + modelPath + ": " + error);
    return kExitInput;
  }
  CorrelationOptions opt;
  // Per-residue values are also computed for --plot when --per is chain or none, because the plot
  // draws residues.
  opt.perResidue = per == "residue" || !plotPath.empty();
  opt.perChain = per == "chain";
  // Zero means no forced radius: each atom gets its own mask radius.
  opt.forceMask = maskRadius;
  MapModelCorrelation c;
  const Model& model = structure.model;
  correlateModel(map, model, structure.pose, &structure.residueNames, opt, c);
  // Some atoms outside the box only give a warning. Every atom outside ends the command. A model
  // with no atoms also ends there, since 0 equals 0, without this message.
  if (c.outside > 0)
    commandError("rscc", std::to_string(c.outside) + " of " + std::to_string(c.atoms) + " atoms of " + modelPath +
                             " lie outside the box of " + mapPath +
                             (c.outside == c.atoms ? " (is the model placed in this map?)" : ""));
  if (c.outside == c.atoms) return kExitInput;

  // The plot is written before any output, so if it cannot be written, nothing reaches standard
  // output.
  if (!plotPath.empty()) {
    PlotStyle style;
    style.title = "Real-space correlation of " + modelPath + " with " + mapPath + " (overall " +
                  defaultText(c.overall) + ")";
    style.poorBelow = poorBelow;
    if (!writeCorrelationPlot(plotPath, residuePanels(model, c), style, error)) {
      commandError("rscc", "cannot write " + plotPath + ": " + error);
      return kExitInput;
    }
  }
  const bool perResidue = per == "residue";
  // With --per none this picks the chains, but neither output path below reads them.
  const std::vector<PartCorrelation>& parts = perResidue ? c.residues : c.chains;

  if (format == OutputFormat::json) {
    Json j = Json::object();
    j["map"] = mapPath;
    j["model"] = modelPath;
    j["effective_resolution"] = jsonNumber(map.effectiveResolution);
    j["atoms"] = c.atoms;
    j["atoms_outside"] = c.outside;
    j["rscc"] = jsonNumber(c.overall);
    if (per == "none") {
      printJson(std::cout, j);
    } else {
      // The per-part objects are produced one at a time by index under "residues" or "chains",
      // rather than being built into one array first.
      printJsonStreamed(std::cout, j, perResidue ? "residues" : "chains", parts.size(),
                        [&](std::size_t i) { return partJson(parts[i], perResidue); });
    }
    return kExitOk;
  }
  // csv and text: a first row for the whole model, then a row per part.
  const std::vector<Column> cols = {{"scope", kInAll, 7, true},  {"chain", kInAll, 5, true},
                                    {"number", kInAll, 6, false}, {"icode", kInAll, 0, true},
                                    {"name", kInAll, 4, true},    {"atoms", kInAll, 6, false},
                                    {"voxels", kInAll, 7, false}, {"rscc", kInAll, 9, false}};
  RowWriter out(std::cout, format, cols);
  // The first row holds the whole-model value. It has no voxel count and empty chain, icode and
  // name cells.
  out.row({Cell::of(std::string("model")), Cell::of(std::string("")), Cell::none(), Cell::of(std::string("")),
           Cell::of(std::string("")), Cell::of((int64_t)c.atoms), Cell::none(), Cell::of(c.overall)});
  if (per != "none")
    for (const PartCorrelation& p : parts) {
      const std::string icode = p.icode == " " ? "" : p.icode;
      out.row({Cell::of(std::string(perResidue ? "residue" : "chain")), Cell::of(p.chain),
               perResidue ? Cell::of((int64_t)p.num) : Cell::none(), Cell::of(perResidue ? icode : std::string("")),
               Cell::of(p.name), Cell::of((int64_t)p.atoms), Cell::of((int64_t)p.voxels),
               std::isnan(p.rscc) ? Cell::none() : Cell::of(p.rscc)});
    }
  out.finish();
  return kExitOk;
}

}  // namespace vornask
