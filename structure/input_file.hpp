// Reading a file's bytes with gzip-compressed files decompressed on the fly, detected by content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vornask {

// Upper bound on the bytes one gzip-compressed file may decompress to, all members together.
// Readers decompress in blocks, so memory does not grow with the decompressed size; the bound
// keeps readers that store what they read (structures, coordinate records) from being driven
// without bound by a small hostile file (a "gzip bomb"). Going past it is a read failure.
// Default 1 GiB, far above the largest real structure files; maps are bounded by the grid
// limits of density/grid_limits.hpp instead. A bound of 0 is taken as 1.
constexpr std::uint64_t kDefaultMaxDecompressedBytes = std::uint64_t(1) << 30;
std::uint64_t maxDecompressedBytes();
void setMaxDecompressedBytes(std::uint64_t bytes);

namespace detail {

// A file opened for reading. A file that starts with the gzip magic bytes (1f 8b) is inflated
// as it is read, every member in turn; anything else is read as it is. Damaged compressed data
// (a truncated member, a bad CRC or length, bytes after the last member that are not a member,
// output past the decompressed-size bound) ends the input with failed() set and a message
// naming the file and the reason on standard output. A read error of the system sets failed()
// without a message of its own; the caller reports it as it reports a file it cannot open.
class InputFile {
 public:
  // `maxDecompressed` 0 means maxDecompressedBytes().
  explicit InputFile(const char* path, std::uint64_t maxDecompressed = 0);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool ok() const { return file_ != nullptr; }
  bool compressed() const { return gz_ != nullptr; }
  // Size of a plain regular file; -1 for compressed input and for anything that is not a
  // regular file.
  long long plainSize() const { return plainSize_; }
  // Up to `n` bytes into `out`; fewer only at the end of the input. 0 at the end and after a
  // failure.
  std::size_t read(char* out, std::size_t n);
  bool failed() const { return failed_; }
  // Decompresses and drops the rest of a compressed input, so that every member's CRC and length
  // and the absence of trailing garbage are checked although the reader needs no more of it.
  // False (with the layer's message) when that rest is damaged or cannot be read. Plain input is
  // not read further: true unless a read already failed.
  bool verifyRest();
  // errno of a failed open or system read error (0 otherwise).
  int systemError() const { return errno_; }

 private:
  struct Inflater;
  std::size_t readCompressed(char* out, std::size_t n);
  void fail(const char* reason);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<Inflater> gz_;
  long long plainSize_ = -1;
  unsigned char head_[2] = {0, 0};  // bytes read to recognise the format, served first
  std::size_t headLen_ = 0, headPos_ = 0;
  bool failed_ = false;
  int errno_ = 0;
};

}  // namespace detail
}  // namespace vornask
