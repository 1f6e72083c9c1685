// The character classes and reserved words of CIF syntax, shared by the mmCIF reader and writer.
#pragma once

#include <cstddef>
#include <string_view>

namespace vornask {
namespace detail {

// White space between CIF tokens (a line's '\r' included).
inline bool cifBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

inline char cifLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive comparisons, as CIF compares tags and reserved words.
inline bool cifStartsWith(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (cifLower(s[i]) != cifLower(prefix[i])) return false;
  return true;
}
inline bool cifEquals(std::string_view s, std::string_view other) {
  return s.size() == other.size() && cifStartsWith(s, other);
}

// An unquoted token that is a reserved word: data_NAME, save_NAME, loop_, global_, stop_.
inline bool cifReservedWord(std::string_view t) {
  return cifStartsWith(t, "data_") || cifStartsWith(t, "save_") || cifEquals(t, "loop_") || cifEquals(t, "global_") ||
         cifEquals(t, "stop_");
}

}  // namespace detail
}  // namespace vornask
