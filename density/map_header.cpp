// The header of an MRC/CCP4 map file as the file has it.
#include "map_header.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "../structure/input_file.hpp"
#include "grid_limits.hpp"

namespace vornask {

namespace {

constexpr std::size_t kHeaderBytes = 1024;

// The reason of a failed read of `in`.
std::string readFailure(const detail::InputFile& in) {
  return in.systemError() ? std::strerror(in.systemError()) : "damaged compressed data";
}

// Up to `n` bytes of `in` into `buf`; the count read (fewer only at the end or on a failure).
std::size_t readUpTo(detail::InputFile& in, unsigned char* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::size_t k = in.read(reinterpret_cast<char*>(buf) + got, n - got);
    if (k == 0) break;
    got += k;
  }
  return got;
}

// The first `n` bytes of the open file; false with the reason when it has fewer.
bool readHead(detail::InputFile& in, unsigned char* buf, std::size_t n, std::string& reason) {
  if (!in.ok()) {
    reason = std::strerror(in.systemError() ? in.systemError() : EIO);
    return false;
  }
  const std::size_t got = readUpTo(in, buf, n);
  if (in.failed()) {
    reason = readFailure(in);
    return false;
  }
  if (got < n) {
    reason = "shorter than an MRC header (" + std::to_string(got) + " bytes)";
    return false;
  }
  return true;
}

// The words of an MRC header in the file's byte order.
class HeaderWords {
 public:
  HeaderWords(const unsigned char* h, bool swap) : h_(h), swap_(swap) {}
  uint32_t word(std::size_t off) const {
    uint32_t u = (uint32_t)h_[off] | (uint32_t)h_[off + 1] << 8 | (uint32_t)h_[off + 2] << 16 |
                 (uint32_t)h_[off + 3] << 24;
    if (swap_) u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
    return u;
  }
  int32_t i32(std::size_t off) const {
    const uint32_t u = word(off);
    int32_t v;
    std::memcpy(&v, &u, 4);
    return v;
  }
  float f32(std::size_t off) const {
    const uint32_t u = word(off);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
  }
  void ints(std::size_t off, int32_t (&v)[3]) const {
    for (int k = 0; k < 3; ++k) v[k] = i32(off + 4 * k);
  }
  void floats(std::size_t off, float (&v)[3]) const {
    for (int k = 0; k < 3; ++k) v[k] = f32(off + 4 * k);
  }

 private:
  const unsigned char* h_;
  bool swap_;
};

std::string printable(const unsigned char* p, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n && p[i]; ++i) s += (p[i] >= 0x20 && p[i] < 0x7f) ? (char)p[i] : '?';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

MapHeader headerOf(const unsigned char* h) {
  // Byte order as the reader decides it: MODE 2 read little-endian, else big-endian when the
  // byte-reversed MODE is 2; for other modes the order in which MODE is a small number.
  const HeaderWords le(h, false), be(h, true);
  const int32_t modeLe = le.i32(12), modeBe = be.i32(12);
  const bool little = modeLe == 2 || (modeBe != 2 && (modeLe >= 0 && modeLe <= 16));
  const HeaderWords& w = little ? le : be;
  MapHeader m;
  m.littleEndian = little;
  w.ints(0, m.extent);
  m.mode = w.i32(12);
  w.ints(16, m.start);
  w.ints(28, m.grid);
  w.floats(40, m.cell);
  w.floats(52, m.angles);
  w.ints(64, m.axisOrder);
  m.dmin = w.f32(76);
  m.dmax = w.f32(80);
  m.dmean = w.f32(84);
  m.rms = w.f32(216);
  m.spaceGroup = w.i32(88);
  m.symmetryBytes = w.i32(92);
  m.version = w.i32(108);
  w.floats(196, m.origin);
  m.mapWord = printable(h + 208, 4);
  std::memcpy(m.machineStamp, h + 212, 4);
  const int32_t nlabels = w.i32(220);
  for (int32_t k = 0; k < nlabels && k < 10; ++k) m.labels.push_back(printable(h + 224 + 80 * k, 80));
  return m;
}

}  // namespace

bool readMapHeader(const std::string& path, MapHeader& header, std::string& reason) {
  unsigned char h[kHeaderBytes];
  detail::InputFile in(path.c_str());
  if (!readHead(in, h, kHeaderBytes, reason)) return false;
  header = headerOf(h);
  return true;
}

bool readMapFileHead(const std::string& path, MapFileHead& head, std::string& reason) {
  // The reader refuses a data block that starts past this byte.
  constexpr int64_t kLastDataStart = 1024 * 1024 - 1;
  head = MapFileHead();
  head.headerBytes.resize(kHeaderBytes);
  // A compressed map may decompress to as much as the reader accepts.
  const std::uint64_t largest = kHeaderBytes + std::uint64_t(INT32_MAX) + 4 * std::uint64_t(maxUnitCellGridPoints());
  detail::InputFile in(path.c_str(), largest);
  if (!readHead(in, head.headerBytes.data(), kHeaderBytes, reason)) return false;
  head.header = headerOf(head.headerBytes.data());
  const MapHeader& h = head.header;
  if (h.symmetryBytes < 0) {
    reason = "its header gives a negative extended header size (NSYMBT " + std::to_string(h.symmetryBytes) + ")";
    return false;
  }
  // The extended header as far as the reader could take it, then the size of the rest.
  const std::size_t wanted = (std::size_t)std::min<int64_t>(h.symmetryBytes, kLastDataStart);
  head.extendedBytes.resize(wanted);
  const std::size_t got = readUpTo(in, head.extendedBytes.data(), wanted);
  int64_t size = (int64_t)kHeaderBytes + (int64_t)got;
  if (got == wanted) {
    if (in.plainSize() >= 0) {
      size = in.plainSize();
    } else {
      unsigned char block[1 << 16];
      for (std::size_t k; (k = readUpTo(in, block, sizeof block)) > 0;) size += (int64_t)k;
    }
  }
  if (in.failed()) {
    reason = readFailure(in);
    return false;
  }
  int64_t points = 1;
  for (int32_t e : h.extent) points *= e > 0 ? (int64_t)e : 0;
  const int64_t dataStart = size - 4 * points;
  const int64_t expectedStart = (int64_t)kHeaderBytes + h.symmetryBytes;
  if (dataStart == (int64_t)kHeaderBytes && h.symmetryBytes != 0) {
    head.bogusSymmetryBytes = true;
    head.extendedBytes.clear();
  } else if (points == 0 || dataStart < (int64_t)kHeaderBytes || dataStart > kLastDataStart ||
             got < (std::size_t)h.symmetryBytes || (dataStart != expectedStart && size < expectedStart + 4 * points)) {
    reason = "its size (" + std::to_string(size) + " bytes) does not fit its header";
    return false;
  }
  return true;
}

}  // namespace vornask
