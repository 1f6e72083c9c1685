// The fragment-file reader on arbitrary bytes.
#include <cstdint>

#include "structure/fragments.hpp"
#include "support/files.hpp"

using namespace vornask;

// The fragment reader takes a path, so the input goes to a per-process scratch file first; the
// only check is that every element read holds three coordinates.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = vk_test::scratchPath("frag");
  if (!vk_test::writeBytes(path, data, size)) return 0;
  std::vector<fragcoord> frags;
  readfragment(path, frags);
  for (const fragcoord& f : frags)
    for (const auto& g : f.groups)
      for (const calCoord& e : g)
        if (e.xyz.size() != 3) __builtin_trap();
  return 0;
}
