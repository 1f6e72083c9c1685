// Block-buffered reading of a text file line by line, without a per-line allocation.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "input_file.hpp"

namespace vornask {
namespace detail {

// Lines end at '\n' (which is not part of the line; a '\r' before it is kept). The last line may
// lack a newline. A line longer than `maxLine` is returned cut to its first `maxLine` characters;
// fullLength() then tells its real length, so that no hostile line can make the reader allocate
// without bound. gzip-compressed files are decompressed as they are read (see InputFile).
class LineReader {
 public:
  // A `maxLine` that keeps every line whole, for readers whose output holds every line anyway
  // (their memory is bounded by the file, or for compressed files by the decompressed-size bound).
  static constexpr std::size_t kWholeLines = ~std::size_t(0);

  explicit LineReader(const char* path, std::size_t maxLine = std::size_t(1) << 20);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool ok() const { return in_.ok() && !in_.failed(); }
  // The next line; false at the end of input, and after a read failure (see failed()). The view
  // stays valid until the next call.
  bool next(std::string_view& line);
  // True when the input ended at a read error or at damaged compressed data rather than at its
  // end: the file could not be read, although it could be opened (a directory, an I/O error).
  bool failed() const { return in_.failed(); }
  // For a reader that stops before the end: checks that the rest of a compressed file is sound
  // (see InputFile::verifyRest); false, with failed() set, when it is not.
  bool verifyRest() { return in_.verifyRest(); }
  // errno of a failed open or of a system read error (0 otherwise, as for damaged compressed data).
  int systemError() const { return in_.systemError(); }
  // Length of the line last returned, before any cut.
  std::size_t fullLength() const { return fullLength_; }
  // True when the last line returned ended with a newline, or no line was returned yet. Readers
  // that mimic a getline loop use it: such a loop reads one more, empty line after a final newline.
  bool lastLineTerminated() const { return terminated_; }

 private:
  bool fill();  // reads more input behind the pending bytes; false when none came

  detail::InputFile in_;
  std::size_t maxLine_;
  std::unique_ptr<char[]> buf_;  // left uninitialised: only filled bytes are read
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  std::string longLine_;
  std::size_t fullLength_ = 0;
  bool terminated_ = true;
};

}  // namespace detail
}  // namespace vornask
