// Storage blocks of the grid arrays: aligned, and backed by huge pages when large.
#include "farray.hpp"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vornask {

namespace detail {
namespace {
constexpr std::size_t kSmallAlign = 64;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeFrom = 2 * kHugePage;
}  // namespace

void* allocateBlock(std::size_t bytes, std::size_t& align) {
  align = bytes >= kHugeFrom ? kHugePage : kSmallAlign;
  void* p = ::operator new(bytes, std::align_val_t(align));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only whole huge pages inside the block are advised; the advice is a hint and may be refused.
  if (align == kHugePage) madvise(p, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
  return p;
}

void releaseBlock(void* p, std::size_t align) noexcept {
  ::operator delete(p, std::align_val_t(align));
}

}  // namespace detail

}  // namespace vornask
