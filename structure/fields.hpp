// The field splitters, and (internal) fixed-column fields of text lines with numbers converted
// exactly as strtol, strtof and strtod would, without building temporary strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornask {

// Splits at every separator, empty fields included: "a..b" at '.' gives "a", "", "b";
// an empty text gives one empty field.
std::vector<std::string> string_splitxx(std::string text, char sep);
// The same operation under its second name.
std::vector<std::string> string_splitx(std::string text, char sep);
// Splits at runs of separators, dropping empty fields except an empty last one:
// "  a  b" gives "a", "b"; "a b " gives "a", "b", ""; "" gives one empty field.
std::vector<std::string> string_splity(std::string text, char sep);

namespace detail {

// The part of `line` at [off, off + len), clipped to the line (empty when off is past the end).
inline std::string_view fieldAt(std::string_view line, std::size_t off, std::size_t len) {
  if (off >= line.size()) return std::string_view();
  return line.substr(off, len);
}

// strtol(field, base 10): leading white space, optional sign, digits; 0 when there is no number.
long parseLong(std::string_view field);
// strtof(field): as the C function, including its exponent, hexadecimal, inf and nan forms.
float parseFloat(std::string_view field);
// strtod(field).
double parseDouble(std::string_view field);

inline int32_t fieldInt(std::string_view line, std::size_t off, std::size_t len) {
  return static_cast<int32_t>(parseLong(fieldAt(line, off, len)));
}
inline float fieldFloat(std::string_view line, std::size_t off, std::size_t len) {
  return parseFloat(fieldAt(line, off, len));
}
inline double fieldDouble(std::string_view line, std::size_t off, std::size_t len) {
  return parseDouble(fieldAt(line, off, len));
}
// The field as a string (as far as the line goes).
inline std::string fieldString(std::string_view line, std::size_t off, std::size_t len) {
  return std::string(fieldAt(line, off, len));
}
// True when the field at `off` equals `text` exactly (a clipped field never matches a longer text).
inline bool fieldIs(std::string_view line, std::size_t off, std::string_view text) {
  return fieldAt(line, off, text.size()) == text;
}

}  // namespace detail

}  // namespace vornask
