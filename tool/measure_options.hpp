// The options that choose what the rmsd and matrix commands measure, shared by both parsers.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "rmsd_measure.hpp"

namespace vornask {

struct MeasureArgs {
  std::string atoms = "ca";
  MatchMode match = MatchMode::order;
  bool superpose = false;
  std::string fit;         // empty: no fit selection
  std::string models = "first";
};

// Adds --atoms, --match, --superpose, --fit and --models to `app`.
void addMeasureOptions(CLI::App& app, MeasureArgs& args);

// The measure the arguments ask for; false with the reason for a selection that does not parse.
bool measureOptionsOf(const MeasureArgs& args, MeasureOptions& opt, std::string& error);

}  // namespace vornask
