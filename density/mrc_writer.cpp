// Writing a density map as a little-endian MRC/CCP4 map file.
#include "mrc_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>

#include "../geometry/vector_algebra.hpp"  // MatrixTimesTransVector
#include "../structure/atomic_file.hpp"
#include "../core/messages.hpp"

namespace vornask {

namespace {

void putInt(unsigned char* p, int32_t v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  p[0] = (unsigned char)(u & 0xff);
  p[1] = (unsigned char)((u >> 8) & 0xff);
  p[2] = (unsigned char)((u >> 16) & 0xff);
  p[3] = (unsigned char)((u >> 24) & 0xff);
}

void putFloat(unsigned char* p, float v) {
  int32_t i;
  std::memcpy(&i, &v, 4);
  putInt(p, i);
}

// Integer start index of a grid origin: rounded down, kept inside the int range.
int32_t startIndex(float origin) {
  if (std::isnan(origin)) return 0;
  const double f = std::floor((double)origin);
  if (f <= (double)std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (f >= (double)std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return (int32_t)f;
}

// Header statistics of the values: extremes, mean and RMS deviation from the mean, summed in
// double. Any NaN makes all four NaN; no values give zeros.
struct DataStatistics {
  float min = 0.0f, max = 0.0f, mean = 0.0f, rms = 0.0f;
};

DataStatistics statisticsOf(const float* v, std::size_t n) {
  DataStatistics s;
  if (n == 0) return s;
  float lo = v[0], hi = v[0];
  double sum = 0.0;
  bool nan = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(v[i])) nan = true;
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
    sum += (double)v[i];
  }
  const double mean = sum / (double)n;
  double squares = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = (double)v[i] - mean;
    squares += d * d;
  }
  if (nan) {
    const float q = std::numeric_limits<float>::quiet_NaN();
    s.min = s.max = s.mean = s.rms = q;
    return s;
  }
  s.min = lo;
  s.max = hi;
  s.mean = (float)mean;
  s.rms = (float)std::sqrt(squares / (double)n);
  return s;
}

}  // namespace

// Layout: a 1024-byte header (extent, MODE 2, start indices, cell grid, cell, MAPC/MAPR/MAPS
// 1, 2, 3, DMIN/DMAX/DMEAN of the values, no symmetry records, NVERSION 20140, ORIGIN,
// "MAP DD  ", RMS deviation of the values from their mean) followed by the values as 32-bit
// little-endian floats, x fastest. The start indices are the
// integer parts (rounded down) of gridOrigin, clamped to the int range (0 for a value that is
// not a number); with useAltOrigin the origin goes into ORIGIN as Cartesian coordinates instead.
bool ElectronDensity::writeMRC(std::string filename) const {
  detail::AtomicFile out(filename);
  if (!out.opened()) {
    detail::Message(MessageLevel::error) << "Error opening MRC map for writing." << '\n';
    // Why, with the system's reason: "cannot write PATH: No such file or directory".
    detail::Message(MessageLevel::error) << out.failure() << '\n';
    return false;
  }

  const int nx = density.u1(), ny = density.u2(), nz = density.u3();
  unsigned char header[1024];
  std::memset(header, 0, sizeof header);
  putInt(header + 0, nx);
  putInt(header + 4, ny);
  putInt(header + 8, nz);
  putInt(header + 12, 2);
  for (int d = 0; d < 3; ++d) putInt(header + 16 + 4 * d, useAltOrigin ? 0 : startIndex(gridOrigin[d]));
  for (int d = 0; d < 3; ++d) putInt(header + 28 + 4 * d, cellGrid[d]);
  for (int d = 0; d < 3; ++d) putFloat(header + 40 + 4 * d, cellDim[d]);
  for (int d = 0; d < 3; ++d) putFloat(header + 52 + 4 * d, cellAngles[d]);
  for (int d = 0; d < 3; ++d) putInt(header + 64 + 4 * d, d + 1);
  const DataStatistics stats = statisticsOf(density.data(), (std::size_t)density.size());
  putFloat(header + 76, stats.min);
  putFloat(header + 80, stats.max);
  putFloat(header + 84, stats.mean);
  putInt(header + 108, 20140);  // NVERSION: the MRC2014 format
  // ISPG, NSYMBT and the other words up to ORIGIN stay 0.
  std::vector<float> origin{0.0f, 0.0f, 0.0f};
  if (useAltOrigin) {
    std::vector<float> frac(3);
    for (int d = 0; d < 3; ++d) frac[d] = (1.0f + gridOrigin[d] - 1.0f) / (float)cellGrid[d];
    MatrixTimesTransVector(fracToCart, frac, origin);
  }
  for (int d = 0; d < 3; ++d) putFloat(header + 196 + 4 * d, origin[d]);
  std::memcpy(header + 208, "MAP DD  ", 8);
  putFloat(header + 216, stats.rms);
  out.write(header, sizeof header);

  // The storage is already x fastest, then y, then z: write it in blocks of little-endian words.
  const std::size_t total = (std::size_t)density.size();
  const float* values = density.data();
  const std::size_t kBlock = 1 << 16;
  std::vector<unsigned char> buf(4 * std::min(total, kBlock));
  for (std::size_t start = 0; start < total; start += kBlock) {
    const std::size_t n = std::min(kBlock, total - start);
    for (std::size_t i = 0; i < n; ++i) putFloat(buf.data() + 4 * i, values[start + i]);
    if (!out.write(buf.data(), 4 * n)) break;
  }
  if (!out.commit()) {
    detail::Message(MessageLevel::error) << "Error writing MRC map." << '\n';
    detail::Message(MessageLevel::error) << out.failure() << '\n';
    return false;
  }
  return true;
}

}  // namespace vornask
