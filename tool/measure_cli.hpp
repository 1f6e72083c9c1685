// The command-line options that choose what the rmsd and matrix commands measure, shared by both
// parsers.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "../compare/measure_options.hpp"

namespace vornask {

// Adds --atoms, --match, --superpose, --fit and --models to `app`.
void addMeasureOptions(CLI::App& app, MeasureArgs& args);

}  // namespace vornask
