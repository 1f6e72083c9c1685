// The gzip layer under the line reader on arbitrary bytes, and on valid members made from the
// input: damaged data never crashes or reads past a buffer, and valid data reads back exactly.
#include <zlib.h>

#include <cstdint>
#include <string>

#include "structure/input_file.hpp"
#include "structure/line_reader.hpp"
#include "support/files.hpp"

using namespace vornask;

namespace {

std::string gzipMember(const uint8_t* data, std::size_t size, int level) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) __builtin_trap();
  std::string out(deflateBound(&zs, size) + 32, '\0');
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) __builtin_trap();
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The bytes the layer gives for `path`, read in pieces of `piece` bytes (kept only when asked).
std::string readAll(const std::string& path, std::size_t piece, bool keep, bool& failed) {
  detail::InputFile in(path.c_str());
  std::string all;
  std::string buf(piece, '\0');
  for (;;) {
    const std::size_t got = in.read(&buf[0], piece);
    if (got > piece) __builtin_trap();
    if (got == 0) break;
    if (keep) all.append(buf, 0, got);
  }
  failed = in.failed();
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = vk_test::scratchPath("gzip");
  static const bool bounded = [] {
    setMaxDecompressedBytes(std::uint64_t(4) << 20);  // bombs stop early: fast, and within the memory limit
    return true;
  }();
  (void)bounded;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  bool failed = false;
  if (mode & 1) {
    // The input as one or two valid members, cut where the second byte says: read back exactly.
    const std::size_t cut = size > 1 ? data[0] % size : 0;
    const std::string gz = gzipMember(data, cut, mode >> 5) + gzipMember(data + cut, size - cut, mode >> 5);
    if (!vk_test::writeBytes(path, gz.data(), gz.size())) return 0;
    const std::string back = readAll(path, 1 + (mode >> 1) % 64, true, failed);
    if (failed || back != std::string(reinterpret_cast<const char*>(data), size)) __builtin_trap();
  } else {
    // The bytes as a file (the seeds are gzip files, whole and damaged).
    if (!vk_test::writeBytes(path, data, size)) return 0;
    readAll(path, 1 + (mode >> 1) % 4096, false, failed);
  }
  detail::LineReader reader(path.c_str(), 1 + mode % 200);
  std::string_view line;
  while (reader.next(line))
    if (line.size() > 1 + static_cast<std::size_t>(mode % 200) + (std::size_t(1) << 20)) __builtin_trap();
  return 0;
}
