// Fixed-column fields converted as strtol, strtof and strtod would, and the field splitters.
#include "fields.hpp"

#include <cstdlib>
#include <cstring>

namespace vornask {

namespace {

bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Copies a field into a terminated buffer for the C conversion functions.
template <typename F>
auto withCString(std::string_view field, F&& convert) {
  char small[80];
  if (field.size() < sizeof small) {
    if (!field.empty()) std::memcpy(small, field.data(), field.size());
    small[field.size()] = '\0';
    return convert(small);
  }
  std::string big(field);
  return convert(big.c_str());
}

// Decimal "[ws][sign]digits[.digits]" with a plain terminator. Fills the integer mantissa and the
// count of fraction digits; false when the text needs the full C conversion (exponent, hex,
// inf/nan, no digits, too many digits).
bool simpleDecimal(std::string_view f, bool& negative, uint64_t& mantissa, int& fracDigits) {
  std::size_t i = 0, n = f.size();
  while (i < n && isCSpace(f[i])) ++i;
  negative = false;
  if (i < n && (f[i] == '+' || f[i] == '-')) negative = f[i++] == '-';
  uint64_t m = 0;
  int digits = 0, frac = 0;
  while (i < n && isDigit(f[i])) {
    if (++digits > 15) return false;
    m = m * 10 + static_cast<uint64_t>(f[i++] - '0');
  }
  if (i < n && f[i] == '.') {
    ++i;
    while (i < n && isDigit(f[i])) {
      if (++digits > 15) return false;
      m = m * 10 + static_cast<uint64_t>(f[i++] - '0');
      ++frac;
    }
  }
  if (digits == 0) return false;
  if (i < n && (f[i] == 'e' || f[i] == 'E' || f[i] == 'x' || f[i] == 'X')) return false;
  mantissa = m;
  fracDigits = frac;
  return true;
}

const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
                         1e13, 1e14, 1e15};

}  // namespace

namespace detail {

long parseLong(std::string_view f) {
  std::size_t i = 0, n = f.size();
  while (i < n && isCSpace(f[i])) ++i;
  bool negative = false;
  if (i < n && (f[i] == '+' || f[i] == '-')) negative = f[i++] == '-';
  long v = 0;
  int digits = 0;
  while (i < n && isDigit(f[i])) {
    if (++digits > 17) return withCString(f, [](const char* s) { return std::strtol(s, nullptr, 10); });
    v = v * 10 + (f[i++] - '0');
  }
  return negative ? -v : v;
}

// With at most 15 significant digits the mantissa and the power of ten are exact doubles, so the
// quotient is the correctly rounded double. For float, an integer converts with one rounding, and a
// decimal of at most 8 digits (below 2^24) is never close enough to a float rounding boundary for
// the double step to change the result, so both equal strtof.
float parseFloat(std::string_view f) {
  bool negative;
  uint64_t m;
  int frac;
  if (simpleDecimal(f, negative, m, frac) && (frac == 0 || m < 100000000u)) {
    double v = static_cast<double>(m) / kPow10[frac];
    return static_cast<float>(negative ? -v : v);
  }
  return withCString(f, [](const char* s) { return std::strtof(s, nullptr); });
}

double parseDouble(std::string_view f) {
  bool negative;
  uint64_t m;
  int frac;
  if (simpleDecimal(f, negative, m, frac)) {
    double v = static_cast<double>(m) / kPow10[frac];
    return negative ? -v : v;
  }
  return withCString(f, [](const char* s) { return std::strtod(s, nullptr); });
}

bool wholeNumberSlow(std::string_view f, float& out) {
  std::size_t b = 0, e = f.size();
  while (b < e && isCSpace(f[b])) ++b;
  while (e > b && isCSpace(f[e - 1])) --e;
  if (b == e) return false;
  const std::string_view core = f.substr(b, e - b);
  bool whole = false;
  out = withCString(core, [&](const char* s) {
    char* end = nullptr;
    const float v = std::strtof(s, &end);
    whole = end == s + core.size();
    return v;
  });
  return whole;
}

}  // namespace detail

std::vector<std::string> string_splitxx(std::string text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t pos = text.find(sep, start);
    if (pos == std::string::npos) {
      out.emplace_back(text, start);
      return out;
    }
    out.emplace_back(text, start, pos - start);
    start = pos + 1;
  }
}

std::vector<std::string> string_splitx(std::string text, char sep) {
  return string_splitxx(std::move(text), sep);
}

std::vector<std::string> string_splity(std::string text, char sep) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  const std::size_t n = text.size();
  for (;;) {
    if (pos < n && text[pos] == sep) {
      ++pos;
      continue;
    }
    std::size_t next = text.find(sep, pos);
    if (next == std::string::npos) {
      out.emplace_back(text, pos < n ? pos : n);
      return out;
    }
    out.emplace_back(text, pos, next - pos);
    pos = next + 1;
  }
}

}  // namespace vornask
