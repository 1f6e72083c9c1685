// The compiled part of the vornask Python package.
#include "common.hpp"

// The build sets the CMake project's version; a build that does not still compiles.
#ifndef VORNASK_VERSION
#define VORNASK_VERSION "unknown"
#endif

PYBIND11_MODULE(_core, m) {
  using namespace vornask::python;
  m.doc() = "Compiled core of the vornask package; use the names re-exported by `vornask`.";
  installMessageSink();
  m.attr("__version__") = VORNASK_VERSION;  // the CMake project's version
  m.attr("FileFormatError") = fileFormatError();
  bindMessages(m);
  bindThreads(m);
  bindStructure(m);
  bindDensity(m);
  bindTransforms(m);
  bindSpline(m);
  bindBackbone(m);
  bindChemistry(m);
  bindRmsd(m);
  bindCompare(m);
  bindDistributed(m);
}
