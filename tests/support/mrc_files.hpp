// MRC map files made byte by byte for tests: any extent, start, cell grid, axis order, ORIGIN,
// labels, symmetry records and byte order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vk_test {

struct MrcFileSpec {
  int32_t extent[3] = {4, 4, 4};      // NC, NR, NS
  int32_t start[3] = {0, 0, 0};
  int32_t grid[3] = {4, 4, 4};        // NX, NY, NZ
  float cell[3] = {4, 4, 4};
  float angles[3] = {90, 90, 90};
  int32_t axisOrder[3] = {1, 2, 3};
  float origin[3] = {0, 0, 0};
  std::vector<std::string> labels;
  std::vector<std::string> symmetry;  // 80-byte records after the header
  bool bigEndian = false;
};

// The file's bytes; value k of the data (columns fastest) is 1 + k / 8.
inline std::vector<unsigned char> mrcFileBytes(const MrcFileSpec& s) {
  std::vector<unsigned char> b(1024 + 80 * s.symmetry.size());
  auto word = [&](std::size_t off, const void* v) {
    uint32_t u;
    std::memcpy(&u, v, 4);
    for (int k = 0; k < 4; ++k) b[off + (s.bigEndian ? 3 - k : k)] = (unsigned char)(u >> (8 * k));
  };
  auto i32 = [&](std::size_t off, int32_t v) { word(off, &v); };
  auto f32 = [&](std::size_t off, float v) { word(off, &v); };
  for (int k = 0; k < 3; ++k) {
    i32(4 * k, s.extent[k]);
    i32(16 + 4 * k, s.start[k]);
    i32(28 + 4 * k, s.grid[k]);
    f32(40 + 4 * k, s.cell[k]);
    f32(52 + 4 * k, s.angles[k]);
    i32(64 + 4 * k, s.axisOrder[k]);
    f32(196 + 4 * k, s.origin[k]);
  }
  i32(12, 2);
  i32(92, (int32_t)(80 * s.symmetry.size()));
  i32(108, 20140);
  std::memcpy(&b[208], "MAP ", 4);
  const unsigned char stamp[4] = {s.bigEndian ? (unsigned char)0x11 : (unsigned char)0x44,
                                  s.bigEndian ? (unsigned char)0x11 : (unsigned char)0x44, 0, 0};
  std::memcpy(&b[212], stamp, 4);
  i32(220, (int32_t)s.labels.size());
  for (std::size_t l = 0; l < s.labels.size() && l < 10; ++l) {
    std::memset(&b[224 + 80 * l], ' ', 80);
    std::memcpy(&b[224 + 80 * l], s.labels[l].data(), std::min<std::size_t>(80, s.labels[l].size()));
  }
  for (std::size_t r = 0; r < s.symmetry.size(); ++r)
    std::memcpy(&b[1024 + 80 * r], s.symmetry[r].data(), std::min<std::size_t>(80, s.symmetry[r].size()));
  const std::size_t n = (std::size_t)s.extent[0] * (std::size_t)s.extent[1] * (std::size_t)s.extent[2];
  const std::size_t at = b.size();
  b.resize(at + 4 * n);
  for (std::size_t k = 0; k < n; ++k) f32(at + 4 * k, 1.0f + (float)k / 8.0f);
  return b;
}

}  // namespace vk_test
