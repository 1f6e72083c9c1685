// The rmsd and matrix commands' measure options from Python keyword arguments.
#pragma once

#include <string>

#include "common.hpp"
#include "compare/measure_options.hpp"
#include "model_handle.hpp"

namespace vornask::python {

// atoms, match, superpose, fit, divisor and chains as vornask.rmsd takes them; ValueError when
// one is invalid.
MeasureOptions measureOptions(const std::string& atoms, const std::string& match, bool superpose,
                              const py::object& fit, const std::string& divisor = "pairs",
                              const std::string& chains = "identifier");

// The measure of `model` against `ref` (transform included); ValueError when no pair is formed.
MeasureResult measureModels(const PyModel& ref, const PyModel& model, const MeasureOptions& opt);

}  // namespace vornask::python
