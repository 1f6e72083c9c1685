// The options that choose what a comparison measures, as words (the form the commands and Python
// take them in), and their translation into a MeasureOptions.
#pragma once

#include <string>

#include "rmsd_measure.hpp"

namespace vornask {

struct MeasureArgs {
  std::string atoms = "ca";   // selection of the measured atoms (see parseSelection)
  MatchMode match = MatchMode::order;
  ChainPairing chains = ChainPairing::identifier;
  bool divideByReference = false;  // "--divisor reference": the two-file command's divisor
  bool superpose = false;
  std::string fit;            // empty: no fit selection
  std::string models = "first";
};

// The measure the arguments ask for; false with the reason for a selection that does not parse.
bool measureOptionsOf(const MeasureArgs& args, MeasureOptions& opt, std::string& error);

}  // namespace vornask
