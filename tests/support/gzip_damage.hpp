// gzip members made in memory, and the kinds of damage a compressed file can carry near its end.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vk_test {

// One gzip member holding `data` (level 0 stores the data in plain blocks).
inline std::string gzipMember(const std::string& data, int level = 6) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// A compressed file whose damage lies in its last part: `head` is compressed as a first member
// and `tail` as a second (or, when `oneMember`, both as one member), then the damage is applied
// to the end of the file, or to the second member.
struct TailDamage {
  const char* name;
  bool oneMember;
  std::string (*apply)(const std::string& head, const std::string& tail);
  const char* reason;  // part of the compressed layer's message
};

inline std::string flippedAt(std::string m, std::size_t at, char mask) {
  m[at] = static_cast<char>(m[at] ^ mask);
  return m;
}

// The table every reader is checked against.
inline const std::vector<TailDamage>& tailDamages() {
  static const std::vector<TailDamage> table = {
      {"truncated member", true,
       [](const std::string& h, const std::string& t) {
         const std::string m = gzipMember(h + t);
         return m.substr(0, m.size() - m.size() / 8);
       },
       "truncated"},
      {"missing trailer", true,
       [](const std::string& h, const std::string& t) {
         const std::string m = gzipMember(h + t);
         return m.substr(0, m.size() - 8);
       },
       "truncated"},
      {"bad CRC", true,
       [](const std::string& h, const std::string& t) {
         const std::string m = gzipMember(h + t);
         return flippedAt(m, m.size() - 8, 0x01);
       },
       "bad CRC"},
      {"bad length", true,
       [](const std::string& h, const std::string& t) {
         const std::string m = gzipMember(h + t);
         return flippedAt(m, m.size() - 4, 0x10);
       },
       "length mismatch"},
      {"trailing garbage", true,
       [](const std::string& h, const std::string& t) { return gzipMember(h + t) + "trailing text\n"; },
       "not a gzip member"},
      {"second member corrupt", false,
       [](const std::string& h, const std::string& t) {
         std::string second = gzipMember(t);
         for (std::size_t i = 20; i < 40 && i < second.size(); ++i) second[i] = static_cast<char>(0xff);
         return gzipMember(h) + second;
       },
       "error reading the compressed file"},
  };
  return table;
}

}  // namespace vk_test
