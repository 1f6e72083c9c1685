// A seekable std::istream buffer over a gzip-compressed file, for readers written against streams.
#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "input_file.hpp"

namespace vornask {
namespace detail {

// Serves the decompressed bytes of a file (see InputFile) to a std::istream, with the seeks a
// binary reader makes: forward seeks decompress and drop the bytes in between, backward ones
// start again from the beginning of the file, and a seek to the end decompresses the rest to
// learn the size (every member's CRC and length checked on the way). Memory stays at one block,
// whatever the file's size. At most `maxDecompressed` bytes are served; past them, and on damaged
// data, the stream ends (reads fail, seeks to the end give -1) after the layer's message.
class InflatingStreamBuf : public std::streambuf {
 public:
  InflatingStreamBuf(const std::string& path, std::uint64_t maxDecompressed);
  // After the reader has what it needs: decompresses and checks the rest of the file (see
  // InputFile::verifyRest); false after the layer's message when it is damaged.
  bool verifyRest() { return in_->verifyRest(); }

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  std::uint64_t position() const;
  bool restart();
  bool skipTo(std::uint64_t pos);  // forward from the current position

  std::string path_;
  std::uint64_t limit_;
  std::unique_ptr<InputFile> in_;
  std::vector<char> block_;
  std::uint64_t blockStart_ = 0;  // offset in the decompressed data of the block's first byte
  long long size_ = -1;           // decompressed size, once known
};

}  // namespace detail
}  // namespace vornask
