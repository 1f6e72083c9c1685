// Stream reads and seeks over a gzip-compressed file, decompressed block by block.
#include "inflating_stream.hpp"

#include <algorithm>
#include <cstring>

namespace vornask {
namespace detail {

namespace {
// Each refill decompresses at most 2^18 = 262144 bytes into the block.
constexpr std::size_t kBlock = std::size_t(1) << 18;
}

InflatingStreamBuf::InflatingStreamBuf(const std::string& path, std::uint64_t maxDecompressed)
    : path_(path), limit_(maxDecompressed), block_(kBlock) {
  restart();
}

// blockStart_ is the decompressed offset of eback(), so the stream position is that offset plus
// the bytes already consumed from the block.
std::uint64_t InflatingStreamBuf::position() const {
  return blockStart_ + static_cast<std::uint64_t>(gptr() - eback());
}

// Decompression only runs forward, so going back means reopening the file at offset 0. The get
// area is left empty so the next read calls underflow.
bool InflatingStreamBuf::restart() {
  in_.reset(new InputFile(path_.c_str(), limit_));
  blockStart_ = 0;
  setg(block_.data(), block_.data(), block_.data());
  return in_->ok() && !in_->failed();
}

InflatingStreamBuf::int_type InflatingStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // The block buffer is reused, so blockStart_ moves past everything the old block held before new
  // data overwrites it.
  blockStart_ += static_cast<std::uint64_t>(egptr() - eback());
  const std::size_t got = in_->read(block_.data(), block_.size());
  setg(block_.data(), block_.data(), block_.data() + got);
  if (got == 0) {
    // size_ is set only on a clean end. After a failure it stays negative, meaning the size is
    // unknown.
    if (!in_->failed()) size_ = static_cast<long long>(blockStart_);
    return traits_type::eof();
  }
  return traits_type::to_int_type(*gptr());
}

std::streamsize InflatingStreamBuf::xsgetn(char* s, std::streamsize n) {
  std::streamsize done = 0;
  // What the block holds, then large reads straight into the caller's memory.
  const std::streamsize buffered = std::min<std::streamsize>(n, egptr() - gptr());
  std::memcpy(s, gptr(), static_cast<std::size_t>(buffered));
  gbump(static_cast<int>(buffered));
  done += buffered;
  while (done < n) {
    // A remainder smaller than a block is served through the buffer. A larger one is decompressed
    // straight into the caller's memory, which saves one copy.
    if (n - done < static_cast<std::streamsize>(block_.size())) {
      if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
      const std::streamsize part = std::min<std::streamsize>(n - done, egptr() - gptr());
      std::memcpy(s + done, gptr(), static_cast<std::size_t>(part));
      gbump(static_cast<int>(part));
      done += part;
      continue;
    }
    // Bytes read directly never pass through the block. The block is emptied and blockStart_ is
    // moved so that position() stays correct. For example, with 100 bytes consumed, a direct read
    // of 300000 leaves blockStart_ at 300100.
    blockStart_ = position();
    setg(block_.data(), block_.data(), block_.data());
    const std::size_t got = in_->read(s + done, static_cast<std::size_t>(n - done));
    blockStart_ += got;
    done += static_cast<std::streamsize>(got);
    if (got == 0) {
      if (!in_->failed()) size_ = static_cast<long long>(blockStart_);
      break;
    }
  }
  return done;
}

// skipTo decompresses and discards data until pos is reached. It returns false if the data ends
// first.
bool InflatingStreamBuf::skipTo(std::uint64_t pos) {
  while (position() < pos) {
    if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof())) return false;
    const std::uint64_t step = std::min<std::uint64_t>(pos - position(), static_cast<std::uint64_t>(egptr() - gptr()));
    gbump(static_cast<int>(step));
  }
  return true;
}

InflatingStreamBuf::pos_type InflatingStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
  const pos_type fail = pos_type(off_type(-1));
  if (!(which & std::ios_base::in)) return fail;
  long long base = 0;
  if (dir == std::ios_base::cur) {
    base = static_cast<long long>(position());
  } else if (dir == std::ios_base::end) {
    // A seek relative to the end needs the total size, which is known only after everything has
    // been decompressed.
    if (size_ < 0) {
      // Decompress the rest to learn the size.
      setg(eback(), egptr(), egptr());
      while (!traits_type::eq_int_type(underflow(), traits_type::eof())) setg(eback(), egptr(), egptr());
      if (size_ < 0) return fail;
    }
    base = size_;
  }
  return seekpos(pos_type(base + off), which);
}

InflatingStreamBuf::pos_type InflatingStreamBuf::seekpos(pos_type target, std::ios_base::openmode which) {
  const pos_type fail = pos_type(off_type(-1));
  const long long want = static_cast<long long>(target);
  if (!(which & std::ios_base::in) || want < 0) return fail;
  const std::uint64_t pos = static_cast<std::uint64_t>(want);
  // A target before the current block forces a restart, after which the code skips forward from
  // offset 0.
  if (pos < blockStart_ && !restart()) return fail;
  // A target inside the current block, including its end, needs only the get pointer moved.
  if (pos >= blockStart_ && pos <= blockStart_ + static_cast<std::uint64_t>(egptr() - eback())) {
    setg(eback(), eback() + (pos - blockStart_), egptr());
    return target;
  }
  // A position past the end of the data is where a plain file would put it too; reads there fail.
  if (!skipTo(pos) && (size_ < 0 || pos < static_cast<std::uint64_t>(size_))) return fail;
  // When the target is past the end of the data, the position is set to the target with an empty
  // block, so reads there reach end of file.
  if (position() < pos) {
    blockStart_ = pos;
    setg(block_.data(), block_.data(), block_.data());
  }
  return target;
}

}  // namespace detail
}  // namespace vornask
