// Plain and gzip-compressed input behind one read call; zlib inflates in blocks.
#include "input_file.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include "../core/cancellation.hpp"
#include "../core/messages.hpp"

namespace vornask {

namespace {
// Shared bound for every InputFile opened with maxDecompressed 0; the constructor reads it once,
// so a change applies only to files opened afterwards.
std::atomic<std::uint64_t> gMaxDecompressed{kDefaultMaxDecompressedBytes};
// Compressed bytes fetched per fread into the inflater, also the size of verifyRest's scratch
// output.
constexpr std::size_t kCompressedBlock = std::size_t(1) << 17;
}  // namespace

std::uint64_t maxDecompressedBytes() { return gMaxDecompressed.load(std::memory_order_relaxed); }

void setMaxDecompressedBytes(std::uint64_t bytes) {
  gMaxDecompressed.store(bytes == 0 ? 1 : bytes, std::memory_order_relaxed);
}

namespace detail {

struct InputFile::Inflater {
  z_stream zs{};
  bool initialised = false;
  std::unique_ptr<unsigned char[]> in{new unsigned char[kCompressedBlock]};
  bool inMember = false;  // bytes of a member were given to zlib and its end was not seen yet
  bool done = false;
  std::uint64_t produced = 0, limit = 0;
  ~Inflater() {
    if (initialised) inflateEnd(&zs);
  }
};

// The two magic bytes are taken from the stream before the format is known, so they must be passed
// on: read serves them from head_ for plain input, and the gzip branch copies them into zlib's
// input buffer.
InputFile::InputFile(const char* path, std::uint64_t maxDecompressed) : path_(path ? path : "") {
  errno = 0;
  file_ = path ? std::fopen(path, "rb") : nullptr;
  if (!file_) {
    errno_ = errno;
    return;
  }
  headLen_ = std::fread(head_, 1, 2, file_);
  if (headLen_ < 2 && std::ferror(file_)) {
    errno_ = errno;
    failed_ = true;
    return;
  }
  // A file shorter than two bytes, empty ones included, is read as plain.
  if (headLen_ == 2 && head_[0] == 0x1f && head_[1] == 0x8b) {
    gz_.reset(new Inflater);
    gz_->limit = maxDecompressed ? maxDecompressed : maxDecompressedBytes();
    // Adding 16 to the window bits makes zlib expect a gzip wrapper and check its CRC and length
    // trailer.
    if (inflateInit2(&gz_->zs, 16 + MAX_WBITS) != Z_OK) {
      fail("cannot start decompressing");
      return;
    }
    gz_->initialised = true;
    std::memcpy(gz_->in.get(), head_, 2);
    gz_->zs.next_in = gz_->in.get();
    gz_->zs.avail_in = 2;
    return;
  }
  struct stat st;
  // Only a regular file gets a size; a failed fstat or a pipe leaves plainSize_ at -1.
  if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) plainSize_ = static_cast<long long>(st.st_size);
}

InputFile::~InputFile() {
  if (file_) std::fclose(file_);
}

void InputFile::fail(const char* reason) {
  failed_ = true;
  if (reason) detail::Message(MessageLevel::error) << "error reading the compressed file " << path_ << ": " << reason << '\n';
}

std::size_t InputFile::read(char* out, std::size_t n) {
  // A failure is sticky: every later read returns 0 without touching the file.
  if (!file_ || failed_ || n == 0) return 0;
  checkCancelled();  // one look per block read: every reader of a large file passes here
  if (gz_) return readCompressed(out, n);
  std::size_t got = 0;
  while (headPos_ < headLen_ && got < n) out[got++] = static_cast<char>(head_[headPos_++]);
  if (got < n) got += std::fread(out + got, 1, n - got, file_);
  if (got < n && std::ferror(file_)) {
    errno_ = errno;
    failed_ = true;
    return 0;
  }
  return got;
}

bool InputFile::verifyRest() {
  if (!file_ || failed_) return false;
  if (!gz_ || gz_->done) return true;
  std::unique_ptr<char[]> scratch(new char[kCompressedBlock]);
  while (readCompressed(scratch.get(), kCompressedBlock) > 0) checkCancelled();
  return !failed_;
}

std::size_t InputFile::readCompressed(char* out, std::size_t n) {
  Inflater& g = *gz_;
  if (g.done) return 0;
  z_stream& zs = g.zs;
  // zlib counts output in unsigned int, so one call yields at most UINT_MAX bytes.
  const std::size_t want = n < UINT_MAX ? n : UINT_MAX;
  zs.next_out = reinterpret_cast<unsigned char*>(out);
  zs.avail_out = static_cast<unsigned>(want);
  while (zs.avail_out > 0) {
    if (zs.avail_in == 0) {
      const std::size_t got = std::fread(g.in.get(), 1, kCompressedBlock, file_);
      if (got == 0) {
        if (std::ferror(file_)) {
          errno_ = errno;
          failed_ = true;
          return 0;
        }
        // A member that has started and reached end of file without Z_STREAM_END is truncated;
        // after a member's end, end of file is the clean end of the input.
        if (g.inMember) {
          fail("the compressed data ends before the end of its member (truncated file)");
          return 0;
        }
        g.done = true;
        break;
      }
      zs.next_in = g.in.get();
      zs.avail_in = static_cast<unsigned>(got);
    }
    g.inMember = true;
    const unsigned inBefore = zs.avail_in, outBefore = zs.avail_out;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      // The member's CRC and length matched; a further member may follow.
      g.inMember = false;
      // The unconsumed input is then read as the next member's header, so trailing bytes that are
      // no member give Z_DATA_ERROR.
      inflateReset(&zs);
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) continue;  // needs more input
    // Z_BUF_ERROR with neither input taken nor output given would loop forever.
    if (rc == Z_BUF_ERROR && zs.avail_in == inBefore && zs.avail_out == outBefore) {
      fail("the decompressor made no progress");
      return 0;
    }
    if (rc == Z_BUF_ERROR) continue;
    if (rc == Z_DATA_ERROR) {
      const char* msg = zs.msg ? zs.msg : "invalid compressed data";
      if (std::strcmp(msg, "incorrect data check") == 0) msg = "bad CRC (incorrect data check)";
      else if (std::strcmp(msg, "incorrect length check") == 0) msg = "length mismatch (incorrect length check)";
      else if (std::strcmp(msg, "incorrect header check") == 0) msg = "data that is not a gzip member (incorrect header check)";
      fail(msg);
      return 0;
    }
    fail(rc == Z_MEM_ERROR ? "out of memory" : "invalid compressed data");
    return 0;
  }
  const std::size_t got = want - zs.avail_out;
  g.produced += got;
  // The bound is checked after the block is written, so output can run up to n bytes past it
  // before the failure. For example, with a limit of 1000, 900 produced and 200 more, 1100 fails
  // and the call returns 0.
  if (g.produced > g.limit) {
    const std::string reason = "it decompresses to more than " + std::to_string(g.limit) +
                               " bytes (the bound set by setMaxDecompressedBytes)";
    fail(reason.c_str());
    return 0;
  }
  return got;
}

}  // namespace detail
}  // namespace vornask
