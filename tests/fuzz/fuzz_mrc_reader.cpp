// The MRC map reader (stream overload) on arbitrary bytes, with and without resampling. The first
// input byte chooses the resolution and the target grid spacing; the rest is the map file.
#include <cstdint>
#include <sstream>
#include <string>

#include "density/electron_density.hpp"
#include "density/grid_limits.hpp"
#include "density/mrc_reader.hpp"

using namespace vornask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Grids are bounded as a program that loads untrusted maps on a small machine would bound them,
  // so that every input runs within the fuzzer's time and memory limits.
  static const bool bounded = (setMaxUnitCellGridPoints(int64_t(1) << 18), setMaxResampleGridPoints(int64_t(1) << 18), true);
  (void)bounded;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  ElectronDensity map;
  const float reso = (mode & 1) ? 0.0f : 4.0f;
  // Resampling to a spacing of 1 to 4 A, or none.
  const float spacing = (mode & 2) ? 1.0f + static_cast<float>((mode >> 2) % 4) : 0.0f;
  map.readMRCandResize(in, "fuzz.mrc", reso, spacing);
  return 0;
}
