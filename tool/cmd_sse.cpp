// vornask sse: secondary structure per residue, by the statistical assigner (calcsse2) or by the
// alpha-carbon window rule (make_sec), on each chain's backbone chain.
#include <iostream>

#include "../backbone/chain_secondary_structure.hpp"
#include "../chemistry/naming.hpp"
#include "command_line.hpp"
#include "commands.hpp"

namespace vornask {

int runSseCommand(int argc, char** argv) {
  CLI::App app{"Secondary structure per residue: H helix, E strand, C anything else. hbond "
               "(default) is the statistical assigner on N, CA and C (calcsse2), ca the window rule "
               "on alpha-carbon distances (make_sec).",
               "vornask sse"};
  bool quiet = false;
  OutputFormat format = OutputFormat::text;
  // hbond is used unless --method says ca.
  std::string modelPath, method = "hbond";
  setUpCommand(app, quiet, &format);
  addReadingOptions(app);
  app.add_option("--method", method, "hbond (default) or ca")->check(CLI::IsMember({"hbond", "ca"}));
  app.add_option("MODEL", modelPath, "Structure")->required();
  const int parsed = parseCommand(app, argc, argv, quiet);
  if (parsed >= 0) return parsed;

  std::string error;
  TableModel parts;
  if (!readStructureParts(modelPath, parts, error)) {
    commandError("sse", "cannot read " + modelPath + ": " + error);
    return kExitInput;
  }
  // Chains, residues and the per-chain results below are walked in the same order, so index k
  // means the same chain throughout.
  const Model& model = parts.model;
  // The residue names of chain k start at firstResidue[k] of parts.residueNames.
  std::vector<std::size_t> firstResidue;
  // Running sums of residue counts: chains of 3 and 5 residues give offsets 0 and 3, so residue r
  // of chain 1 is name 3 + r.
  for (std::size_t k = 0, n = 0; k < model.chains.size(); n += model.chains[k++].residues.size()) firstResidue.push_back(n);
  const bool hbond = method == "hbond";
  std::vector<std::string> ss;
  // One string per chain, read one character per residue as ss[k][r] below.
  for (const Chain& c : model.chains) ss.push_back(chainSecondaryStructure(c, hbond ? SecondaryStructureMethod::hbond : SecondaryStructureMethod::ca));

  if (format == OutputFormat::text) {
    // One line per chain: its id, then the whole string of H, E and C.
    for (std::size_t k = 0; k < ss.size(); ++k) std::cout << model.chains[k].id << ' ' << ss[k] << '\n';
    return kExitOk;
  }
  if (format == OutputFormat::json) {
    // A chain at a time, as the text output goes.
    printJsonStreamed(std::cout, {{"model", modelPath}, {"method", method}}, "chains", ss.size(), [&](std::size_t k) {
      const Chain& c = model.chains[k];
      Json residues = Json::array();
      for (std::size_t r = 0; r < c.residues.size(); ++r) {
        const Residue& res = c.residues[r];
        residues.push_back({{"number", res.num},
                            {"icode", res.icode == " " ? "" : res.icode},
                            {"name", parts.residueNames[firstResidue[k] + r]},
                            {"sse", std::string(1, ss[k][r])}});
      }
      return Json{{"chain", c.id}, {"sse", ss[k]}, {"residues", residues}};
    });
    return kExitOk;
  }
  // Any other format (csv) gives one row per residue instead of one per chain.
  RowWriter out(std::cout, format, {{"chain"}, {"number"}, {"icode"}, {"name"}, {"sse"}});
  for (std::size_t k = 0; k < ss.size(); ++k) {
    const Chain& c = model.chains[k];
    for (std::size_t r = 0; r < c.residues.size(); ++r) {
      const Residue& res = c.residues[r];
      out.row({Cell::of(c.id), Cell::of((int64_t)res.num), Cell::of(res.icode == " " ? std::string() : res.icode),
               Cell::of(parts.residueNames[firstResidue[k] + r]), Cell::of(std::string(1, ss[k][r]))});
    }
  }
  // Lets the writer close its output.
  out.finish();
  return kExitOk;
}

}  // namespace vornask
