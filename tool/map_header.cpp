// The header of an MRC/CCP4 map file as the file has it.
#include "map_header.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "../structure/input_file.hpp"

namespace vornask {

namespace {

constexpr std::size_t kHeaderBytes = 1024;

// The first `n` bytes of the file (decompressed when it is gzip-compressed); false with the
// reason when it has fewer.
bool readHead(const std::string& path, unsigned char* buf, std::size_t n, std::string& reason) {
  detail::InputFile in(path.c_str());
  if (!in.ok()) {
    reason = std::strerror(in.systemError() ? in.systemError() : EIO);
    return false;
  }
  std::size_t got = 0;
  while (got < n) {
    const std::size_t k = in.read(reinterpret_cast<char*>(buf) + got, n - got);
    if (k == 0) break;
    got += k;
  }
  if (in.failed()) {
    reason = in.systemError() ? std::strerror(in.systemError()) : "damaged compressed data";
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
  Json ints(std::size_t off) const { return Json::array({i32(off), i32(off + 4), i32(off + 8)}); }
  Json floats(std::size_t off) const {
    return Json::array({jsonNumber(f32(off)), jsonNumber(f32(off + 4)), jsonNumber(f32(off + 8))});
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

Json headerJson(const unsigned char* h) {
  // Byte order as the reader decides it: MODE 2 read little-endian, else big-endian when the
  // byte-reversed MODE is 2; for other modes the order in which MODE is a small number.
  const HeaderWords le(h, false), be(h, true);
  const int32_t modeLe = le.i32(12), modeBe = be.i32(12);
  const bool little = modeLe == 2 || (modeBe != 2 && (modeLe >= 0 && modeLe <= 16));
  const HeaderWords& w = little ? le : be;
  Json j = Json::object();
  j["byte_order"] = little ? "little-endian" : "big-endian";
  j["extent"] = w.ints(0);
  j["mode"] = w.i32(12);
  j["start"] = w.ints(16);
  j["grid"] = w.ints(28);
  j["cell"] = w.floats(40);
  j["angles"] = w.floats(52);
  j["axis_order"] = w.ints(64);
  j["dmin"] = jsonNumber(w.f32(76));
  j["dmax"] = jsonNumber(w.f32(80));
  j["dmean"] = jsonNumber(w.f32(84));
  j["rms"] = jsonNumber(w.f32(216));
  j["space_group"] = w.i32(88);
  j["symmetry_bytes"] = w.i32(92);
  j["version"] = w.i32(108);
  j["origin"] = w.floats(196);
  j["map_word"] = printable(h + 208, 4);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02x %02x %02x %02x", h[212], h[213], h[214], h[215]);
  j["machine_stamp"] = stamp;
  const int32_t nlabels = w.i32(220);
  Json labels = Json::array();
  for (int32_t k = 0; k < nlabels && k < 10; ++k) labels.push_back(printable(h + 224 + 80 * k, 80));
  j["labels"] = labels;
  return j;
}

}  // namespace

bool readMapHeader(const std::string& path, Json& header, std::string& reason) {
  unsigned char h[kHeaderBytes];
  if (!readHead(path, h, kHeaderBytes, reason)) return false;
  header = headerJson(h);
  return true;
}

}  // namespace vornask
