// PDB ATOM lines of a Model, over a buffered fixed-width text output.
#include "pdb_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "../chemistry/naming.hpp"
#include "../core/messages.hpp"

namespace vornask {

// The field, line and text-output helpers of this folder.
using namespace detail;

namespace {

// Indexed by the decimal count, which fixed() clamps to 0-9 first, so the lookup stays inside the
// ten entries.
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Decimal digits of v into the end of buf; returns the start.
char* digitsBackward(char* end, unsigned long long v) {
  // The do-while writes one '0' when v is 0. The caller's buffer must have room for the up to 20
  // digits of an unsigned long long.
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

}  // namespace

TextOut::TextOut(const std::string& path) : file_(path) {}

TextOut::~TextOut() { close(); }

void TextOut::drain() {
  // Only the used part of the buffer is written, and used_ goes back to 0 so the whole buffer is
  // free again.
  if (used_ > 0) file_.write(buf_, used_);
  used_ = 0;
}

// Calling close() a second time returns the stored result without draining or committing again.
// This is why the destructor's call is harmless after an explicit close() or discard().
bool TextOut::close() {
  if (closed_) return result_;
  closed_ = true;
  // An output that never opened gives false. closed_ is already set, so every later close() also
  // gives false.
  if (!file_.opened()) return result_ = false;
  drain();
  return result_ = file_.commit();
}

// Setting closed_ and clearing used_ means the destructor's close() neither drains these bytes nor
// commits the file.
void TextOut::discard() {
  closed_ = true;
  result_ = false;
  used_ = 0;
  file_.discard();
}

void TextOut::reportOpenFailure() const { detail::Message(MessageLevel::error) << "error to open the file" << '\n'; }

bool TextOut::closeOrReport() {
  if (close()) return true;
  detail::Message(MessageLevel::error) << "error to write the file" << '\n';
  detail::Message(MessageLevel::error) << file_.failure() << '\n';
  return false;
}

void TextOut::blanks(int n) {
  for (; n > 0; --n) put(' ');
}

void TextOut::text(std::string_view s) {
  if (!file_.opened()) return;
  while (!s.empty()) {
    // Copies as much as fits, draining when the buffer is full. A string longer than the 64 KiB
    // buffer is therefore spread over several drains.
    if (used_ == sizeof buf_) drain();
    const std::size_t n = std::min(s.size(), sizeof buf_ - used_);
    std::memcpy(buf_ + used_, s.data(), n);
    used_ += n;
    s.remove_prefix(n);
  }
}

void TextOut::right(std::string_view s, int width) {
  if (!file_.opened()) return;
  // The comparison is done in long long, so a huge size is not narrowed to a negative int. A
  // string at least `width` long is written whole; right("N", 5) writes four blanks, then "N".
  if (static_cast<long long>(s.size()) < width) blanks(width - static_cast<int>(s.size()));
  text(s);
}

void TextOut::integer(long long v, int width) {
  if (!file_.opened()) return;
  char buf[24];
  char* end = buf + sizeof buf;
  // The magnitude is formed in unsigned arithmetic because negating LLONG_MIN as a signed value
  // would overflow. 0 - 2^63 wraps to 9223372036854775808.
  const unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  char* p = digitsBackward(end, mag);
  if (v < 0) *--p = '-';
  right(std::string_view(p, static_cast<std::size_t>(end - p)), width);
}

void TextOut::fixed(double v, int decimals, int width) {
  if (!file_.opened()) return;
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;
  // A float scaled by 10^d (d <= 9) needs at most 24 + 21 significant bits, so for floats the
  // product below is exact and rounding it to an integer (ties to even, as printf does) gives
  // printf's digits.
  const double scaled = v * kPow10[decimals];
  // Only values exactly representable as float, with a scaled magnitude below 9e15 (under 2^53),
  // take this path, so the cast to an integer is exact. Example: v = 1.5, decimals 3, scaled 1500,
  // giving "1.500".
  if (static_cast<double>(static_cast<float>(v)) == v && std::fabs(scaled) < 9e15) {
    const double r = std::nearbyint(std::fabs(scaled));
    unsigned long long n = static_cast<unsigned long long>(r);
    char buf[40];
    char* end = buf + sizeof buf;
    char* p = end;
    // Exactly `decimals` low digits become the fraction, which keeps its leading zeros: 0.05f with
    // 3 decimals rounds to n = 50 and gives "0.050".
    for (int i = 0; i < decimals; ++i) {
      *--p = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    if (decimals > 0) *--p = '.';
    p = digitsBackward(p, n);
    // Because signbit is used, -0.0, and a negative value that rounds to zero, keep the minus as
    // printf does: -0.0001 with 3 decimals gives "-0.000".
    if (std::signbit(v)) *--p = '-';
    right(std::string_view(p, static_cast<std::size_t>(end - p)), width);
    return;
  }
  // Anything else (large values, non-float doubles, inf, nan): the C library's own formatting.
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  // snprintf returns the length it would need, so the count is capped to the characters actually
  // stored. A negative return writes nothing.
  if (n > 0) right(std::string_view(buf, static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1), width);
}

namespace {

float coordOf(const Atom& a, std::size_t i) { return i < a.xyz.size() ? a.xyz[i] : 0.0f; }

bool writeModel(const Model& model, const std::string& filename) {
  TextOut out(filename);
  if (!out.ok()) {
    out.reportOpenFailure();
    return false;
  }
  // Serials run from 1 across all chains. The atoms' own serial fields are not used.
  long long serial = 1;
  for (const Chain& chain : model.chains) {
    for (const Residue& res : chain.residues) {
      const std::string resname = StoAA(res.name);
      for (const Atom& atom : res.atoms) {
        out.text(atom.record);
        out.integer(serial++, 5);
        // A four-character name right-justified in 5 gets one leading blank. After a six-character
        // record and the 5-wide serial, it lands in columns 13-16.
        out.right(atom.name, 5);
        out.right(atom.altloc, 1);
        out.right(resname, 3);
        out.right(chain.id, 2);
        out.integer(res.num, 4);
        out.right(res.icode, 1);
        out.fixed(coordOf(atom, 0), 3, 11);
        out.fixed(coordOf(atom, 1), 3, 8);
        out.fixed(coordOf(atom, 2), 3, 8);
        out.newline();
      }
    }
  }
  return out.closeOrReport();
}

}  // namespace

bool writePDBStructure(const char* /*path*/, const Model& model) { return writeModel(model, "fin.pdb"); }

bool writePDBStructure(const char* /*path*/, const Model& model, std::string filename) {
  return writeModel(model, filename);
}

bool writePDBStructureyy(const Model& model, std::string filename) { return writeModel(model, filename); }

}  // namespace vornask
