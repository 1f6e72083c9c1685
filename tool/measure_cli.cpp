// The options that choose what the rmsd and matrix commands measure.
#include "measure_cli.hpp"

namespace vornask {

void addMeasureOptions(CLI::App& app, MeasureArgs& a) {
  // The options write straight into `a`, and the callbacks below capture it by reference, so `a`
  // must live until parsing ends.
  app.add_option("--atoms", a.atoms,
                 "Atoms measured: ca, backbone (N CA C O), heavy (no hydrogens) or all, "
                 "optionally :CHAINS[:FIRST-LAST], e.g. backbone:A,B:10-50 (default ca)");
  // IsMember rejects any other word as a usage error, so parseMatchMode only ever sees order,
  // number or sequence.
  app.add_option_function<std::string>(
         "--match", [&a](const std::string& v) { parseMatchMode(v, a.match); },
         "Pairing: order (k-th selected atom with k-th, the default), number (same chain, residue "
         "number, insertion code and atom name; the first atom of a repeated key) or sequence "
         "(residues paired by a global alignment of each chain pair's sequence, then atoms by name)")
      ->check(CLI::IsMember({"order", "number", "sequence"}));
  // Values pass through parseChainPairing during parsing; the check limits them to identifier and
  // order.
  app.add_option_function<std::string>(
         "--chains", [&a](const std::string& v) { parseChainPairing(v, a.chains); },
         "Chain pairing of --match sequence: identifier (the default) or order (k-th chain with k-th)")
      ->check(CLI::IsMember({"identifier", "order"}));
  app.add_option_function<std::string>(
         "--divisor", [&a](const std::string& v) { a.divideByReference = v == "reference"; },
         "Divide the sum of squared distances by the number of pairs (pairs, the default: the RMSD) "
         "or by the residue count of the reference (reference: the two-file command's value)")
      ->check(CLI::IsMember({"pairs", "reference"}));
  // A flag takes no value; giving it sets superpose to true, and leaving it out keeps the default.
  app.add_flag("--superpose", a.superpose,
               "Superpose each model onto the reference over the measured pairs (least squares, "
               "in double) before measuring");
  app.add_option("--fit", a.fit,
                 "Superpose on this selection (same form as --atoms), then measure on --atoms");
  // The word is stored as given; the check limits it to first or all.
  app.add_option("--models", a.models, "Models of each file: first (default) or all")
      ->check(CLI::IsMember({"first", "all"}));
}

}  // namespace vornask
