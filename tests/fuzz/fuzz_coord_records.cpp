// The full-column ATOM record reader, its writer and the rigid-body move on arbitrary bytes.
#include <cstdint>

#include "structure/coord_records.hpp"
#include "support/files.hpp"

using namespace vornask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = vk_test::scratchPath("coord"), out = vk_test::scratchPath("coord_out");
  if (!vk_test::writeBytes(path, data, size)) return 0;
  coordtype c;
  readcoordinatefrompdb(path.c_str(), c);
  const std::size_t n = c.record.size();
  if (c.x.size() != n || c.y.size() != n || c.z.size() != n || c.B.size() != n || c.charge.size() != n)
    __builtin_trap();
  rotatepdb(c);
  writePDB(out.c_str(), c);
  return 0;
}
