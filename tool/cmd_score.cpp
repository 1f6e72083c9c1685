// vornask score: RMSD, TM-score, GDT and lDDT of each model against a reference, with optional
// per-residue rows, moved models and an SVG chart of per-residue lDDT.
#include <cmath>
#include <iostream>

#include "../compare/structure_scores.hpp"
#include "../core/threads.hpp"
#include "../structure/cif_writer.hpp"
#include "../structure/pdb_writer.hpp"
#include "command_line.hpp"
#include "commands.hpp"
#include "svg_plot.hpp"

namespace vornask {

namespace {

// FILE itself for one model; FILE with "_N" before its extension (the text after the last dot of
// the file name, ".gz" taken with the one before it) when there are several.
std::string numberedPath(const std::string& path, std::size_t number, std::size_t count) {
  // Example with three models: "out/m.pdb" gives "out/m_2.pdb", "m.cif.gz" gives "m_2.cif.gz" and
  // "a.gz" gives "a_2.gz". A dot in a directory name or at the start of the file name is ignored,
  // so "d.v1/file" gives "d.v1/file_2" and ".x" gives ".x_2".
  if (count <= 1) return path;
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.find_last_of('.');
  // This test is true only when the text from the last dot to the end is exactly ".gz".
  if (dot != std::string::npos && dot > nameStart && path.compare(dot, std::string::npos, ".gz") == 0) {
    const std::size_t inner = path.find_last_of('.', dot - 1);
    // Step back only when an earlier dot also lies inside the file name; otherwise ".gz" alone is
    // taken as the extension.
    if (inner != std::string::npos && inner > nameStart) dot = inner;
  }
  if (dot == std::string::npos || dot <= nameStart) return path + "_" + std::to_string(number);
  return path.substr(0, dot) + "_" + std::to_string(number) + path.substr(dot);
}

// The comparison is case-sensitive, so "X.CIF" is written as PDB.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Writes the table as mmCIF (".cif", ".mmcif") or PDB (anything else).
bool writeMovedModel(const std::string& path, const AtomTable& table) {
  // The writers take a Model, so the moved table is turned back into one first.
  Model model;
  appendModel(table, model);
  if (endsWith(path, ".cif") || endsWith(path, ".mmcif")) return writeStructureCif(path, model);
  return writePDBStructure(path.c_str(), model, path);
}

// Both NUL and a space stand for "no insertion code" and give an empty string.
std::string icodeText(char c) { return c == '\0' || c == ' ' ? std::string() : std::string(1, c); }

// chainResBegin has one more entry than there are chains, so chain c spans [begin[c], begin[c+1]);
// chains without residues get no panel. Per-residue lDDT is indexed by reference residue, and
// residues absent from the model are plotted as NaN.
std::vector<PlotPanel> lddtPanels(const AtomTable& ref, const StructureScores& s) {
  std::vector<PlotPanel> panels;
  for (std::size_t c = 0; c < ref.chainCount(); ++c) {
    const uint32_t b = ref.chainResBegin[c], e = ref.chainResBegin[c + 1];
    if (b == e) continue;
    PlotPanel p;
    p.title = "chain " + ref.chainId[c];
    for (uint32_t r = b; r < e; ++r) {
      const LddtResidueScore& rs = s.lddt.residues[r];
      const double y = rs.paired ? rs.lddt : std::nan("");
      p.x.push_back(ref.resNum[r]);
      p.y.push_back(y);
      p.label.push_back(ref.chainId[c] + " " + std::to_string(ref.resNum[r]) + icodeText(ref.resIcode[r]) + " " +
                        std::string(ref.residueName(r)) + ": " +
                        (rs.paired ? defaultText(rs.lddt) : std::string("not in the model")));
    }
    panels.push_back(std::move(p));
  }
  return panels;
}

// Returns the rotation as three rows of three numbers and fills `translation` with the three
// offsets, so the caller places both under separate keys.
Json transformJson(const RigidTransform& t, Json& translation) {
  Json rot = Json::array();
  translation = Json::array();
  for (int i = 0; i < 3; ++i) {
    Json row = Json::array();
    for (int j = 0; j < 3; ++j) row.push_back(jsonNumber(t.rotation[i][j]));
    rot.push_back(row);
    translation.push_back(jsonNumber(t.translation[i]));
  }
  return rot;
}

// The value of a per-residue lDDT: none for a residue the model lacks.
Cell residueLddt(const LddtResidueScore& r) { return r.paired ? Cell::of(r.lddt) : Cell::none(); }
// A NaN distance becomes an empty cell instead of a number.
Cell distanceCell(double d) { return std::isnan(d) ? Cell::none() : Cell::of(d); }

}  // namespace

// The reference is read and prepared once. The models are read and scored on threads, and each is
// handed back in argument order. Summary and per-residue rows are collected and printed only at
// the end, so the summary table comes before the residue table, and nothing is printed when no
// model is scored.
int runScoreCommand(int argc, char** argv) {
  CLI::App app{"Scores of each MODEL against REF over the residue pairs of --match: RMSD after the "
               "optimal superposition and TM-score, GDT_TS and GDT_HA on the alpha carbons of the "
               "pairs (L, the normalising length, counts the residues of REF with an alpha carbon), "
               "and lDDT (superposition-free) on every heavy atom or the alpha carbons. With "
               "--per-residue the text and csv outputs add a second table after a blank line.",
               "vornask score"};
  bool quiet = false, perResidue = false;
  OutputFormat format = OutputFormat::text;
  std::string atoms = "heavy", match = "order", chains = "identifier", outputPath, plotPath, refPath;
  double d0 = 0;
  int length = 0, threads = 0;
  std::vector<std::string> modelPaths;
  setUpCommand(app, quiet, &format);
  addReadingOptions(app);
  app.add_option("--atoms", atoms, "Atoms of lDDT: heavy (every atom but hydrogens, the default) or ca")
      ->check(CLI::IsMember({"heavy", "ca"}));
  app.add_option("--match", match,
                 "Residue pairing: order (k-th residue with k-th, the default), number (chain, residue "
                 "number and insertion code) or sequence (global alignment of each chain pair's "
                 "sequence, BLOSUM62)")
      ->check(CLI::IsMember({"order", "number", "sequence"}));
  app.add_option("--chains", chains, "Chain pairing of number and sequence: identifier (the default) or order")
      ->check(CLI::IsMember({"identifier", "order"}));
  // d0 must be a finite positive number when given; the default 0 leaves it to be derived from L.
  app.add_option("-d,--d0", d0, "TM-score d0 in A (default: from L)")->check(finiteNumber())->check(CLI::PositiveNumber);
  app.add_option("-l,--length", length, "Normalising length L of TM-score and GDT (d0 then follows from it)")
      ->check(CLI::Range(1, 1 << 30));
  app.add_flag("--per-residue", perResidue,
               "One row per residue of REF: chain, number, icode, name, lddt, CA distance after the "
               "TM-score superposition");
  app.add_option("-o,--output", outputPath,
                 "Write MODEL moved by the TM-score superposition (mmCIF for .cif/.mmcif, else PDB); "
                 "with several models FILE gets _N before its extension");
  app.add_option("--plot", plotPath, "Draw per-residue lDDT along each chain of REF as an SVG file (_N as --output)");
  app.add_option("--threads", threads, "Threads reading and scoring models, up to 256 (default: every core)")
      ->check(CLI::Range(0, 256));
  app.add_option("REF", refPath, "Reference structure")->required();
  app.add_option("MODEL", modelPaths, "Structures scored against REF")->required();
  const int parsed = parseCommand(app, argc, argv, quiet);
  if (parsed >= 0) return parsed;

  ScoreOptions opt;
  parseMatchMode(match, opt.match);
  parseChainPairing(chains, opt.chains);
  opt.caOnly = atoms == "ca";
  opt.tm.d0 = d0;
  opt.tm.length = (uint32_t)length;

  std::string error;
  AtomTable ref;
  if (!readStructureTable(refPath, commandReadOptions(), ref, error)) {
    commandError("score", "cannot read " + refPath + ": " + error);
    return kExitInput;
  }
  // This check applies only when L was not given. An explicit --length covers a reference with no
  // alpha carbons.
  if (opt.tm.length == 0 && caResidueCount(ref) == 0) {
    commandError("score", "no alpha carbon in " + refPath + " (the normalising length L is 0)");
    return kExitInput;
  }

  int modelWidth = 5;
  for (const std::string& p : modelPaths) modelWidth = std::max(modelWidth, (int)p.size());
  const std::vector<Column> cols = {{"ref", kInAll, (int)refPath.size(), true}, {"model", kInAll, modelWidth, true},
                                    {"rmsd", kInAll, 9, false},    {"tm_score", kInAll, 9, false},
                                    {"gdt_ts", kInAll, 9, false},  {"gdt_ha", kInAll, 9, false},
                                    {"lddt", kInAll, 9, false},    {"pairs", kInAll, 6, false},
                                    {"L", kInAll, 6, false}};
  const std::vector<Column> residueCols = {{"model", kInAll, modelWidth, true}, {"chain", kInAll, 5, true},
                                           {"number", kInAll, 6, false},        {"icode", kInAll, 5, true},
                                           {"name", kInAll, 4, true},           {"lddt", kInAll, 9, false},
                                           {"ca_distance", kInAll, 11, false}};
  // In json mode, each model's object, scored or not, collects here in argument order.
  Json all = Json::array();
  std::vector<std::vector<Cell>> summaryRows, residueRows;
  int status = kExitOk;
  // A model without scores gets a row that says so ("-" in text, empty in csv, null in json),
  // printed in its place among the others; a run in which no model is scored prints nothing.
  bool anyScored = false;
  // Unscored rows report this L: the given length, or otherwise the reference's alpha-carbon
  // residue count.
  const int64_t normalisingLength = opt.tm.length > 0 ? (int64_t)opt.tm.length : (int64_t)caResidueCount(ref);
  const auto unscored = [&](const std::string& path) {
    status = kExitInput;
    if (format == OutputFormat::json) {
      Json j = Json::object();
      j["ref"] = refPath;
      j["model"] = path;
      // Json rows for unscored models carry every score key, including rmsd_plain, as null so all
      // objects share one shape.
      for (const char* key : {"rmsd", "rmsd_plain", "tm_score", "gdt_ts", "gdt_ha", "lddt"}) j[key] = Json();
      j["pairs"] = 0;
      j["L"] = normalisingLength;
      all.push_back(j);
      return;
    }
    summaryRows.push_back({Cell::of(refPath), Cell::of(path), Cell::none(), Cell::none(), Cell::none(), Cell::none(),
                           Cell::none(), Cell::of((int64_t)0), Cell::of(normalisingLength)});
  };
  // The reference is set up once; the models are read and scored on the threads, each whole on
  // one, and handed on here in argument order with the messages of their reading.
  ScoreReference prepared;
  prepareScoreReference(ref, opt, prepared);
  // Each reading's error lines are held, so that a failed file is reported once, in the
  // command's line with the reader's words.
  HeldErrors held;
  // Zero threads means one per hardware thread.
  scoreStructureFiles(prepared, modelPaths, commandReadOptions(), threads > 0 ? threads : hardwareThreads(),
                      [&](std::size_t k, ScoredFile& scored) {
    const std::string& path = modelPaths[k];
    // A read failure or a scoring failure leaves a placeholder row and returns true, so the
    // remaining models are still scored.
    if (!scored.read) {
      commandError("score", "cannot read " + path + ": " + held.reasonOr(scored.reason));
      unscored(path);
      return true;
    }
    held.release();
    const AtomTable& model = scored.model;
    const StructureScores& s = scored.scores;
    if (scored.failure != ScoreFailure::none) {
      commandError("score", "no residue pair between " + refPath + " and " + path +
                                (opt.match == MatchMode::order ? "" : " (--match " + match + ")") +
                                " with an alpha carbon in both");
      unscored(path);
      return true;
    }
    anyScored = true;
    if (!outputPath.empty()) {
      // The number is the model's position among the MODEL arguments, and the suffix is added only
      // when more than one is given.
      const std::string out = numberedPath(outputPath, k + 1, modelPaths.size());
      // This inner HeldErrors collects the writer's own messages, so writeFailure can report them
      // in this command's line.
      HeldErrors held;
      // The model table is moved by the TM-score superposition before writing.
      if (!writeMovedModel(out, transformedTable(model, s.tm.transform))) {
        commandError("score", "cannot write " + out + ": " + writeFailure(out, held));
        status = kExitInput;
      }
    }
    if (!plotPath.empty()) {
      PlotStyle style;
      style.title = "Per-residue lDDT of " + path + " against " + refPath + " (global " + defaultText(s.lddt.global) +
                    ")";
      style.yLabel = "lDDT";
      const std::string out = numberedPath(plotPath, k + 1, modelPaths.size());
      // A failed plot or model write sets the exit status but does not drop this model's scores.
      if (!writeCorrelationPlot(out, lddtPanels(ref, s), style, error)) {
        commandError("score", "cannot write " + out + ": " + error);
        status = kExitInput;
      }
    }
    if (format == OutputFormat::json) {
      Json j = Json::object();
      j["ref"] = refPath;
      j["model"] = path;
      j["rmsd"] = jsonNumber(s.rmsd);
      j["rmsd_plain"] = jsonNumber(s.plainRmsd);
      j["tm_score"] = jsonNumber(s.tm.tmScore);
      j["gdt_ts"] = jsonNumber(s.tm.gdt.ts);
      j["gdt_ha"] = jsonNumber(s.tm.gdt.ha);
      j["lddt"] = jsonNumber(s.lddt.global);
      // "pairs" counts alpha-carbon pairs, and "residue_pairs" counts every matched residue pair;
      // the two can differ.
      j["pairs"] = s.caPairs.size();
      j["residue_pairs"] = s.matching.pairs.size();
      j["L"] = s.length;
      j["d0"] = jsonNumber(s.tm.d0);
      Json translation;
      j["rotation"] = transformJson(s.tm.transform, translation);
      j["translation"] = translation;
      if (opt.match == MatchMode::sequence) {
        Json al = Json::array();
        for (const ChainAlignment& a : s.matching.alignments) {
          Json x = Json::object();
          x["ref_chain"] = a.refChain;
          x["model_chain"] = a.modelChain;
          x["score"] = a.alignment.score;
          x["identity"] = jsonNumber(a.alignment.identity());
          Json pairs = Json::array();
          // Each aligned pair of positions becomes a two-element array [p, q].
          for (const auto& [p, q] : a.alignment.pairs) pairs.push_back(Json::array({p, q}));
          x["pairs"] = pairs;
          al.push_back(x);
        }
        j["alignments"] = al;
      }
      if (perResidue) {
        Json rows = Json::array();
        // Every reference residue gets a row, including one the model lacks, whose lddt is null.
        for (uint32_t r = 0; r < ref.residueCount(); ++r) {
          Json x = Json::object();
          x["chain"] = ref.chainId[ref.resChain[r]];
          x["number"] = ref.resNum[r];
          x["icode"] = icodeText(ref.resIcode[r]);
          x["name"] = std::string(ref.residueName(r));
          x["lddt"] = s.lddt.residues[r].paired ? jsonNumber(s.lddt.residues[r].lddt) : Json();
          x["ca_distance"] = jsonNumber(s.caDistance[r]);
          rows.push_back(x);
        }
        j["residues"] = rows;
      }
      all.push_back(j);
      return true;
    }
    // Text and csv rows are held until all models are done, so the two tables are not mixed.
    summaryRows.push_back({Cell::of(refPath), Cell::of(path), Cell::of(s.rmsd), Cell::of(s.tm.tmScore),
                           Cell::of(s.tm.gdt.ts), Cell::of(s.tm.gdt.ha), Cell::of(s.lddt.global),
                           Cell::of((int64_t)s.caPairs.size()), Cell::of((int64_t)s.length)});
    if (perResidue)
      for (uint32_t r = 0; r < ref.residueCount(); ++r)
        residueRows.push_back({Cell::of(path), Cell::of(ref.chainId[ref.resChain[r]]), Cell::of((int64_t)ref.resNum[r]),
                               Cell::of(icodeText(ref.resIcode[r])), Cell::of(std::string(ref.residueName(r))),
                               residueLddt(s.lddt.residues[r]), distanceCell(s.caDistance[r])});
    return true;
  });
  // When no model is scored, the empty branch prints nothing; unscored already set status to
  // kExitInput.
  if (!anyScored) {
  } else if (format == OutputFormat::json) {
    printJson(std::cout, all);
  } else {
    RowWriter table(std::cout, format, cols);
    for (const auto& row : summaryRows) table.row(row);
    table.finish();
    if (perResidue) {
      // The blank line separates the summary table from the per-residue table.
      std::cout << "\n";
      RowWriter residues(std::cout, format, residueCols);
      for (const auto& row : residueRows) residues.row(row);
      residues.finish();
    }
  }
  std::cout.flush();
  // The status is kExitInput if any model went unscored or any write failed, even when other rows
  // were printed.
  return status;
}

}  // namespace vornask
