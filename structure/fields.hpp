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

// parseLong of a field of at most 9 characters in the usual form (blanks, an optional '-', digits),
// inline; any other text takes parseLong.
inline long parseShortLong(std::string_view f) {
  std::size_t i = 0;
  const std::size_t n = f.size();
  if (n > 9) return parseLong(f);
  while (i < n && f[i] == ' ') ++i;
  const bool negative = i < n && f[i] == '-';
  i += negative;
  if (i >= n || f[i] < '0' || f[i] > '9') return parseLong(f);
  long v = 0;
  for (; i < n && f[i] >= '0' && f[i] <= '9'; ++i) v = v * 10 + (f[i] - '0');
  return negative ? -v : v;
}

inline int32_t fieldInt(std::string_view line, std::size_t off, std::size_t len) {
  return static_cast<int32_t>(parseShortLong(fieldAt(line, off, len)));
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

inline constexpr double kPlainPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

// The plain "[blanks][-]digits.digits" form of coordinate columns over [p, end), converted
// inline (at most 8 digits: the quotient of the exact mantissa and power of ten, rounded once, is
// what strtof gives); false for any other text, which takes the general conversion.
inline bool plainDecimal(const char* p, const char* end, float& out) {
  while (p < end && *p == ' ') ++p;
  const bool negative = p < end && *p == '-';
  p += negative;
  uint32_t m = 0;
  int digits = 0, frac = -1;
  for (; p < end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      m = m * 10 + static_cast<uint32_t>(c - '0');
      ++digits;
      if (frac >= 0) ++frac;
    } else if (c == '.' && frac < 0) {
      frac = 0;
    } else {
      break;
    }
  }
  if (p != end || digits == 0 || digits > 8 || frac < 0 || frac > 7) return false;
  const double v = static_cast<double>(m) / kPlainPow10[frac];
  out = static_cast<float>(negative ? -v : v);
  return true;
}

// A fixed-column float field as fieldFloat converts it, plain decimals inline.
inline float columnFloat(std::string_view line, std::size_t off, std::size_t len) {
  float v;
  if (off + len <= line.size() && plainDecimal(line.data() + off, line.data() + off + len, v)) return v;
  return fieldFloat(line, off, len);
}

// True when `field` holds one number and nothing else but blanks around it (as strtof reads
// it); its value in `out`. An empty or blank field, "?", "." or "1.5x" is not one.
bool wholeNumberSlow(std::string_view field, float& out);
inline bool wholeNumber(std::string_view field, float& out) {
  return plainDecimal(field.data(), field.data() + field.size(), out) || wholeNumberSlow(field, out);
}

}  // namespace detail

}  // namespace vornask
