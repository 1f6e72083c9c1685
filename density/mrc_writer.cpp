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

// A 32-bit word, little-endian or (bigEndian) big-endian.
void putInt(unsigned char* p, int32_t v, bool bigEndian = false) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int k = 0; k < 4; ++k) p[bigEndian ? 3 - k : k] = (unsigned char)((u >> (8 * k)) & 0xff);
}

void putFloat(unsigned char* p, float v, bool bigEndian = false) {
  int32_t i;
  std::memcpy(&i, &v, 4);
  putInt(p, i, bigEndian);
}

// Writes `n` floats in blocks of 32-bit words of the given byte order; false once a write failed.
bool writeFloats(detail::AtomicFile& out, const float* values, std::size_t n, bool bigEndian) {
  const std::size_t kBlock = 1 << 16;
  std::vector<unsigned char> buf(4 * std::min(n, kBlock));
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t k = std::min(kBlock, n - start);
    for (std::size_t i = 0; i < k; ++i) putFloat(buf.data() + 4 * i, values[start + i], bigEndian);
    if (!out.write(buf.data(), 4 * k)) return false;
  }
  return true;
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

  // The storage is already x fastest, then y, then z.
  writeFloats(out, density.data(), (std::size_t)density.size(), false);
  if (!out.commit()) {
    detail::Message(MessageLevel::error) << "Error writing MRC map." << '\n';
    detail::Message(MessageLevel::error) << out.failure() << '\n';
    return false;
  }
  return true;
}

namespace {

// The file's axis order as the reader takes it: all zero means 1, 2, 3. False unless it is a
// permutation of 1, 2, 3.
bool axisOrderOf(const MapHeader& h, int (&order)[3]) {
  if (h.axisOrder[0] == 0 && h.axisOrder[1] == 0 && h.axisOrder[2] == 0) {
    for (int k = 0; k < 3; ++k) order[k] = k + 1;
    return true;
  }
  bool seen[3] = {false, false, false};
  for (int k = 0; k < 3; ++k) {
    const int32_t a = h.axisOrder[k];
    if (a < 1 || a > 3 || seen[a - 1]) return false;
    seen[a - 1] = true;
    order[k] = (int)a;
  }
  return true;
}

}  // namespace

bool valuesOnMapBox(const ElectronDensity& map, const MapFileHead& like, std::vector<float>& values,
                    std::string& reason) {
  const MapHeader& h = like.header;
  int order[3];
  if (!axisOrderOf(h, order)) {
    reason = "its axis order (MAPC, MAPR, MAPS) is not a permutation of 1, 2, 3";
    return false;
  }
  const int dims[3] = {map.density.u1(), map.density.u2(), map.density.u3()};
  for (int d = 0; d < 3; ++d) {
    if (map.cellGrid[d] < 1 || dims[d] != map.cellGrid[d] || (h.grid[d] != 0 && h.grid[d] != map.cellGrid[d])) {
      reason = "the map is not on the unit cell grid of its header";
      return false;
    }
    if (h.extent[d] < 1) {
      reason = "its extent is not positive";
      return false;
    }
  }
  // Offset of each column, row and section index into the map's storage (x fastest), wrapped
  // into the cell along the axis it runs along.
  const std::size_t strides[3] = {1, (std::size_t)dims[0], (std::size_t)dims[0] * (std::size_t)dims[1]};
  std::vector<std::size_t> offsets[3];
  for (int k = 0; k < 3; ++k) {
    const int d = order[k] - 1;
    offsets[k].resize((std::size_t)h.extent[k]);
    for (int32_t i = 0; i < h.extent[k]; ++i) offsets[k][(std::size_t)i] = (std::size_t)(i % dims[d]) * strides[d];
  }
  values.resize(offsets[0].size() * offsets[1].size() * offsets[2].size());
  const float* src = map.density.data();
  std::size_t n = 0;
  for (std::size_t sec : offsets[2])
    for (std::size_t row : offsets[1])
      for (std::size_t col : offsets[0]) values[n++] = src[sec + row + col];
  return true;
}

bool writeMRCOnMapBox(const MapFileHead& like, const std::vector<float>& values, const std::string& label,
                      const std::string& filename, std::string& reason) {
  const MapHeader& h = like.header;
  const bool big = !h.littleEndian;
  std::vector<unsigned char> header = like.headerBytes;
  header.resize(1024);
  const DataStatistics stats = statisticsOf(values.data(), values.size());
  putFloat(&header[76], stats.min, big);
  putFloat(&header[80], stats.max, big);
  putFloat(&header[84], stats.mean, big);
  putFloat(&header[216], stats.rms, big);
  if (like.bogusSymmetryBytes) putInt(&header[92], 0, big);
  int order[3];
  if (h.axisOrder[0] == 0 && h.axisOrder[1] == 0 && h.axisOrder[2] == 0 && axisOrderOf(h, order))
    for (int k = 0; k < 3; ++k) putInt(&header[64 + 4 * k], order[k], big);
  // An interval count of 0 is what the reader repairs to the extent less one.
  for (int k = 0; k < 3; ++k)
    if (h.grid[k] == 0) putInt(&header[28 + 4 * k], h.extent[k] - 1, big);
  // One label more, blank-padded, after the file's own (the tenth when it had ten).
  const std::size_t slot = std::min<std::size_t>(h.labels.size(), 9);
  unsigned char* text = &header[224 + 80 * slot];
  std::memset(text, ' ', 80);
  for (std::size_t i = 0; i < label.size() && i < 80; ++i) {
    const unsigned char c = (unsigned char)label[i];
    text[i] = c >= 0x20 && c < 0x7f ? c : '?';
  }
  putInt(&header[220], (int32_t)slot + 1, big);

  detail::AtomicFile out(filename);
  if (!out.opened()) {
    reason = out.failure();
    return false;
  }
  out.write(header.data(), header.size());
  if (!like.extendedBytes.empty()) out.write(like.extendedBytes.data(), like.extendedBytes.size());
  writeFloats(out, values.data(), values.size(), big);
  if (!out.commit()) {
    reason = out.failure();
    return false;
  }
  return true;
}

}  // namespace vornask
