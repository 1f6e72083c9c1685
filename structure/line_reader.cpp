// Line splitting over block reads of a plain or decompressed file.
#include "line_reader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vornask {
namespace detail {

namespace {
constexpr std::size_t kBlock = std::size_t(1) << 20;
constexpr std::size_t kInitialLineRoom = 4096;
}

LineReader::LineReader(const char* path, std::size_t maxLine)
    : in_(path), maxLine_(std::max<std::size_t>(maxLine, 1)) {
  if (!ok()) return;
  // Small files get a small buffer; the block size bounds it for large ones. Room for long lines
  // is added only when a line needs it (see fill).
  std::size_t block = kBlock;
  const long long size = in_.plainSize();
  if (size >= 0 && static_cast<unsigned long long>(size) < block) block = static_cast<std::size_t>(size) + 1;
  capacity_ = block + std::min<std::size_t>(maxLine_, kInitialLineRoom);
  buf_.reset(new char[capacity_]);
}

LineReader::~LineReader() = default;

bool LineReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    // A line longer than the buffer: grow it, at most to a block plus the line bound.
    const std::size_t bound = maxLine_ > ~std::size_t(0) - kBlock ? ~std::size_t(0) : kBlock + maxLine_;
    const std::size_t grown = std::min(capacity_ > bound / 2 ? bound : capacity_ * 2, bound);
    if (grown > capacity_) {
      std::unique_ptr<char[]> bigger(new char[grown]);
      std::memcpy(bigger.get(), buf_.get(), end_);
      buf_ = std::move(bigger);
      capacity_ = grown;
    }
  }
  const std::size_t got = in_.read(buf_.get() + end_, capacity_ - end_);
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool LineReader::next(std::string_view& line) {
  if (!buf_ || in_.failed()) return false;
  std::size_t scanned = 0;  // bytes of the pending text already known to hold no newline
  for (;;) {
    const char* start = buf_.get() + begin_;
    const std::size_t pending = end_ - begin_;
    const void* nl = pending > scanned ? std::memchr(start + scanned, '\n', pending - scanned) : nullptr;
    if (nl) {
      const std::size_t len = static_cast<const char*>(nl) - start;
      line = std::string_view(start, len);
      fullLength_ = len;
      terminated_ = true;
      begin_ += len + 1;
      return true;
    }
    scanned = pending;
    if (pending >= maxLine_) {
      // Keep the first maxLine_ characters and skip to the end of this line.
      longLine_.assign(start, maxLine_);
      std::size_t total = pending;
      begin_ = end_;
      bool ended = false;
      while (!ended && fill()) {
        const void* p = std::memchr(buf_.get(), '\n', end_);
        if (p) {
          const std::size_t len = static_cast<const char*>(p) - buf_.get();
          total += len;
          begin_ = len + 1;
          ended = true;
        } else {
          total += end_;
          begin_ = end_;
        }
      }
      if (in_.failed()) return false;
      line = longLine_;
      fullLength_ = total;
      terminated_ = ended;
      return true;
    }
    if (!fill()) {
      if (in_.failed()) return false;
      if (end_ > begin_) {
        line = std::string_view(buf_.get() + begin_, end_ - begin_);
        fullLength_ = line.size();
        terminated_ = false;
        begin_ = end_;
        return true;
      }
      return false;
    }
  }
}

}  // namespace detail
}  // namespace vornask
