// The whole vornask run on two files cut from one input (at the first 0xFF byte, or halfway).
#include <cstdint>
#include <cstring>

#include "support/files.hpp"
#include "tool/rmsd_tool.hpp"

using namespace vornask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string first = vk_test::scratchPath("tool1"), second = vk_test::scratchPath("tool2");
  const void* cut = std::memchr(data, 0xFF, size);
  const std::size_t n1 = cut ? static_cast<std::size_t>(static_cast<const uint8_t*>(cut) - data) : size / 2;
  const std::size_t skip = cut ? 1 : 0;
  if (!vk_test::writeBytes(first, data, n1) || !vk_test::writeBytes(second, data + n1 + skip, size - n1 - skip))
    return 0;
  char prog[] = "vornask";
  std::string a = first, b = second;
  char* argv[] = {prog, a.data(), b.data(), nullptr};
  const int status = runRmsdTool(3, argv);
  if (status != 0 && status != 1) __builtin_trap();
  return 0;
}
