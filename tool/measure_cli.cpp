// The options that choose what the rmsd and matrix commands measure.
#include "measure_cli.hpp"

namespace vornask {

void addMeasureOptions(CLI::App& app, MeasureArgs& a) {
  app.add_option("--atoms", a.atoms,
                 "Atoms measured: ca, backbone (N CA C O), heavy (no hydrogens) or all, "
                 "optionally :CHAINS[:FIRST-LAST], e.g. backbone:A,B:10-50 (default ca)");
  app.add_option_function<std::string>(
         "--match", [&a](const std::string& v) { a.match = v == "number" ? MatchMode::number : MatchMode::order; },
         "Pairing: order (k-th selected atom with k-th, the default) or number (same chain, residue "
         "number, insertion code and atom name; the first atom of a repeated key)")
      ->check(CLI::IsMember({"order", "number"}));
  app.add_flag("--superpose", a.superpose,
               "Superpose each model onto the reference over the measured pairs (least squares, "
               "in double) before measuring");
  app.add_option("--fit", a.fit,
                 "Superpose on this selection (same form as --atoms), then measure on --atoms");
  app.add_option("--models", a.models, "Models of each file: first (default) or all")
      ->check(CLI::IsMember({"first", "all"}));
}

}  // namespace vornask
