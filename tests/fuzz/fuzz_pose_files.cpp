// Pose readers, the initial-coordinate reader and the template writers on arbitrary bytes.
#include <cstdint>
#include <cstdio>

#include "structure/pose_files.hpp"
#include "support/files.hpp"

using namespace vornask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = vk_test::scratchPath("pose");
  if (size == 0) return 0;
  const int count = data[0] % 64;  // slots per model for the initial-coordinate reader
  if (!vk_test::writeBytes(path, data + 1, size - 1)) return 0;
  std::vector<poseCoord> a, b;
  readPDBcoords(path, a);
  readPDBcoordss(path, b);
  int header = 0;
  std::vector<std::vector<poseCoord>> models;
  readinitdat(path, count, header, models);
  for (const auto& m : models)
    if (m.size() != static_cast<std::size_t>(count)) __builtin_trap();
  // Writers: a pose that matches the template, and one that is too short for it.
  writePDBcoords(path, a);
  writePDBcoordss(path, b);
  writePDBcoords(path, std::vector<poseCoord>());
  std::remove(poseOutputName(path).c_str());
  return 0;
}
