// The rmsd and matrix commands' measure options from Python keyword arguments.
#pragma once

#include <string>

#include "common.hpp"
#include "compare/measure_options.hpp"

namespace vornask::python {

// atoms, match, superpose and fit as vornask.rmsd takes them; ValueError when one is invalid.
MeasureOptions measureOptions(const std::string& atoms, const std::string& match, bool superpose,
                              const py::object& fit);

}  // namespace vornask::python
