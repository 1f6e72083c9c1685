// Cutting an input into blocks of whole lines, and the size from which readers parse on threads.
#include "line_blocks.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>

namespace vornask {
namespace detail {

namespace {
// Measured on the 51 MB replicated entry of bench/make_replicated_pdb.py and on its first
// megabytes: below about this size the threads' start costs more than they save.
std::atomic<std::size_t> gParallelMin{std::size_t(4) << 20};
// Small enough that the blocks in flight stay in memory already touched (each new page costs a
// fault), large enough that taking a block costs nothing beside parsing it.
std::atomic<std::size_t> gBlockBytes{std::size_t(1) << 18};
}  // namespace

std::size_t parallelReadBlockBytes() { return gBlockBytes.load(std::memory_order_relaxed); }

void setParallelReadBlockBytes(std::size_t bytes) {
  gBlockBytes.store(bytes == 0 ? 1 : bytes, std::memory_order_relaxed);
}

std::size_t parallelReadMinBytes() { return gParallelMin.load(std::memory_order_relaxed); }

void setParallelReadMinBytes(std::size_t bytes) { gParallelMin.store(bytes, std::memory_order_relaxed); }

namespace {
// The size of a regular file on disk; -1 for anything else.
long long diskSize(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}
}  // namespace

bool parallelReadCandidate(const char* path) {
  if (threads() < 2) return false;
  const long long size = diskSize(path);
  return size >= 0 && static_cast<unsigned long long>(size) * 4 >= parallelReadMinBytes();
}

bool parallelReadWorth(const InputFile& in, const char* path) {
  if (threads() < 2 || !in.ok() || in.failed()) return false;
  const std::size_t min = parallelReadMinBytes();
  if (!in.compressed()) return in.plainSize() >= 0 && static_cast<unsigned long long>(in.plainSize()) >= min;
  const long long size = diskSize(path);
  return size >= 0 && static_cast<unsigned long long>(size) * 4 >= min;
}

void TextBlock::reserve(std::size_t n) {
  if (n <= capacity) return;
  std::unique_ptr<char[]> bigger(new char[n]);
  if (size > 0) std::memcpy(bigger.get(), data.get(), size);
  data = std::move(bigger);
  capacity = n;
}

LineBlockReader::LineBlockReader(InputFile& in, std::size_t blockBytes, std::size_t maxLine)
    : in_(in), block_(std::max<std::size_t>(blockBytes, 1)), maxLine_(std::max<std::size_t>(maxLine, 1)),
      carry_(new char[maxLine_]) {}

bool LineBlockReader::next(TextBlock& out) {
  if (done_) return false;
  out.size = 0;
  out.reserve(maxLine_ + block_ + 1);
  if (carryLen_ > 0) std::memcpy(out.data.get(), carry_.get(), carryLen_);
  out.size = carryLen_;
  carryLen_ = 0;
  for (;;) {
    const std::size_t old = out.size;
    out.reserve(old + block_ + 1);
    const std::size_t got = in_.read(out.data.get() + old, block_);
    if (got == 0) {
      done_ = true;
      if (in_.failed()) return false;
      return out.size > 0;  // the last line, without a newline
    }
    out.size = old + got;
    char* const base = out.data.get();
    if (skipping_) {
      const void* nl = std::memchr(base + old, '\n', got);
      if (!nl) {
        out.size = old;
        continue;
      }
      const std::size_t from = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
      std::memmove(base + old, base + from, out.size - from);
      out.size = old + (out.size - from);
      skipping_ = false;
    }
    // The text after the last newline waits for the next block.
    std::size_t last = out.size;
    while (last > 0 && base[last - 1] != '\n') --last;
    if (last > 0) {
      const std::size_t tail = out.size - last;
      carryLen_ = std::min(tail, maxLine_);
      skipping_ = tail > maxLine_;
      std::memcpy(carry_.get(), base + last, carryLen_);
      out.size = last;
      return true;
    }
    if (out.size > maxLine_) {
      // One line longer than the bound: its first maxLine_ characters, then the rest is dropped.
      out.size = maxLine_;
      base[out.size++] = '\n';
      skipping_ = true;
      return true;
    }
  }
}

}  // namespace detail
}  // namespace vornask
