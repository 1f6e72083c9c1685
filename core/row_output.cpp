// Result tables as text, csv or json rows, formatted straight into byte buffers.
#include "row_output.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>

#include "utf8.hpp"

namespace vornask {

namespace {

// Buffered rows are written once they pass this size.
constexpr std::size_t kWriteBlock = 1 << 16;

// Copies the characters of `s` up to its terminating NUL, without copying the NUL, and returns the
// end; the caller must leave room, as the writers below do with kMaxNumberChars.
char* copy(char* p, const char* s) {
  while (*s) *p++ = *s++;
  return p;
}

// "nan", "inf" or "-inf" at p for a value that is not finite; nullptr for a finite one.
char* nonFinite(char* p, double v) {
  if (std::isnan(v)) return copy(p, "nan");
  if (std::isinf(v)) return copy(p, v < 0 ? "-inf" : "inf");
  return nullptr;
}

// With no format argument std::to_chars writes the shortest form that reads back to the same value
// of type T, so a float and a double of the same number can print differently.
template <class T>
char* toChars(char* p, T v) {
  return std::to_chars(p, p + kMaxNumberChars, v).ptr;
}

// A zero or negative pad, when the value already fills its width, appends nothing.
void appendPad(std::string& out, int pad) {
  if (pad > 0) out.append((std::size_t)pad, ' ');
}

// An appender of a string from the writer of the same value.
template <class T>
void appendWith(std::string& out, T v, char* (*write)(char*, T)) {
  char buf[kMaxNumberChars];
  out.append(buf, write(buf, v));
}

}  // namespace

char* writeShortest(char* p, float v) {
  char* e = nonFinite(p, v);
  return e ? e : toChars(p, v);
}

char* writeShortest(char* p, double v) {
  char* e = nonFinite(p, v);
  return e ? e : toChars(p, v);
}

char* writeDefault(char* p, double v) {
  // %g prints the sign of a NaN, as the C library does.
  if (std::isnan(v)) return copy(p, std::signbit(v) ? "-nan" : "nan");
  if (std::isinf(v)) return copy(p, v < 0 ? "-inf" : "inf");
  return std::to_chars(p, p + kMaxNumberChars, v, std::chars_format::general, 6).ptr;
}

char* writeInteger(char* p, int64_t v) { return toChars(p, v); }

// A float result widened to double is exactly a float, so it prints with float digits: 0.1f gives
// "0.1" rather than "0.10000000149011612". A value like 0.1 as a double is not, and keeps its
// double digits.
char* writeJsonNumber(char* p, double v) {
  if (!std::isfinite(v)) return copy(p, "null");
  if ((double)(float)v == v) return toChars(p, (float)v);
  return toChars(p, v);
}

void appendShortest(std::string& out, float v) { appendWith<float>(out, v, writeShortest); }
void appendShortest(std::string& out, double v) { appendWith<double>(out, v, writeShortest); }
void appendDefault(std::string& out, double v) { appendWith<double>(out, v, writeDefault); }
void appendInteger(std::string& out, int64_t v) { appendWith<int64_t>(out, v, writeInteger); }
void appendJsonNumber(std::string& out, double v) { appendWith<double>(out, v, writeJsonNumber); }

// For example a,b becomes "a,b" and say "hi" becomes "say ""hi""". Only spaces count as blanks at
// the ends, not tabs.
void appendCsvField(std::string& out, std::string_view s) {
  const bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void appendJsonString(std::string& out, std::string_view raw) {
  static const char kHex[] = "0123456789abcdef";
  std::string repaired;
  // `repaired` holds the converted text, so the view `s` stays valid for the whole loop.
  const std::string_view s = isValidUtf8(raw) ? raw : std::string_view(repaired = toValidUtf8(raw));
  out += '"';
  // Bytes that need no escape, including UTF-8 bytes of 0x80 and above, are copied in runs rather
  // than one by one.
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t k = 0; k < s.size(); ++k) {
    const unsigned char c = (unsigned char)s[k];
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, k - run);
    run = k + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\f': out += 'f'; break;
      case '\n': out += 'n'; break;
      case '\r': out += 'r'; break;
      case '\t': out += 't'; break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  // Copies the run after the last escaped byte, or the whole string when none needed escaping.
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

std::string shortestText(float v) {
  std::string s;
  appendShortest(s, v);
  return s;
}

std::string shortestText(double v) {
  std::string s;
  appendShortest(s, v);
  return s;
}

std::string defaultText(double v) {
  std::string s;
  appendDefault(s, v);
  return s;
}

std::string csvField(std::string_view v) {
  std::string s;
  appendCsvField(s, v);
  return s;
}

std::string jsonString(std::string_view v) {
  std::string s;
  appendJsonString(s, v);
  return s;
}

namespace {
// A text cell that is empty or only blanks (a blank chain identifier) prints as "-", so that
// readers splitting on whitespace keep the columns; csv and json keep the value.
bool blankText(std::string_view v) { return v.find_first_not_of(' ') == std::string_view::npos; }
}  // namespace

// Only the text form shows "-" for a blank name. The csv and json forms are built from the raw
// text, so a name of two spaces is quoted in csv.
EscapedName::EscapedName(std::string_view raw)
    : text(blankText(raw) ? std::string("-") : std::string(raw)), csv(csvField(raw)), json(jsonString(raw)) {}

Cell Cell::of(const std::string& s) {
  Cell c;
  c.kind = Kind::string;
  c.s = s;
  return c;
}
Cell Cell::of(std::string&& s) {
  Cell c;
  c.kind = Kind::string;
  c.s = std::move(s);
  return c;
}
// The value is widened into `d`. Kind f32 makes csv and json narrow it back and print float
// digits.
Cell Cell::of(float v) {
  Cell c;
  c.kind = Kind::f32;
  c.d = v;
  return c;
}
Cell Cell::of(double v) {
  Cell c;
  c.kind = Kind::f64;
  c.d = v;
  return c;
}
Cell Cell::of(int64_t v) {
  Cell c;
  c.kind = Kind::integer;
  c.i = v;
  return c;
}
// Only the pointer and length are kept. An empty view whose data is null makes str() fall back to
// the empty `s`, which gives the same empty text.
Cell Cell::view(std::string_view s) {
  Cell c;
  c.kind = Kind::string;
  c.ptr = s.data();
  c.len = s.size();
  return c;
}
Cell Cell::name(const EscapedName& n) {
  Cell c;
  c.kind = Kind::name;
  c.escaped = &n;
  return c;
}
Cell Cell::none() { return Cell(); }
// The text goes into json output verbatim, so it must already be valid json.
Cell Cell::jsonText(std::string text) {
  Cell c;
  c.kind = Kind::json;
  c.s = std::move(text);
  return c;
}
Cell Cell::jsonView(std::string_view text) {
  Cell c = view(text);
  c.kind = Kind::json;
  return c;
}

// Both float kinds print with six significant digits. A json cell prints its text as a string
// would, and a none cell prints as "-".
void Cell::appendText(std::string& out) const {
  switch (kind) {
    case Kind::string:
    case Kind::json: {
      const std::string_view v = str();
      if (blankText(v)) out += '-';
      else out += v;
      return;
    }
    case Kind::name: out += escaped->text; return;
    case Kind::f32:
    case Kind::f64: appendDefault(out, d); return;
    case Kind::integer: appendInteger(out, i); return;
    default: out += '-';
  }
}

// A none cell and a non-finite number both give an empty field.
void Cell::appendCsv(std::string& out) const {
  switch (kind) {
    case Kind::string:
    case Kind::json: appendCsvField(out, str()); return;
    case Kind::name: out += escaped->csv; return;
    case Kind::f32:
      if (std::isfinite(d)) appendShortest(out, (float)d);
      return;
    case Kind::f64:
      if (std::isfinite(d)) appendShortest(out, d);
      return;
    case Kind::integer: appendInteger(out, i); return;
    default: return;
  }
}

// An f64 cell may print with float digits when its value is exactly a float (see writeJsonNumber),
// while an f32 cell always does.
void Cell::appendJson(std::string& out) const {
  switch (kind) {
    case Kind::string: appendJsonString(out, str()); return;
    case Kind::json: out += str(); return;
    case Kind::name: out += escaped->json; return;
    case Kind::f32:
      if (std::isfinite(d)) appendShortest(out, (float)d);
      else out += "null";
      return;
    case Kind::f64: appendJsonNumber(out, d); return;
    case Kind::integer: appendInteger(out, i); return;
    default: out += "null";
  }
}

RowFormat::RowFormat(OutputFormat format, std::vector<Column> columns, JsonRows layout)
    : format_(format), columns_(std::move(columns)), layout_(layout) {
  // Keys are escaped once here, so rows only append them. The index of each key matches its
  // column.
  for (const Column& c : columns_) jsonKeys_.push_back(jsonString(c.name) + ": ");
}

// JSON Lines has nothing to open, and a json array opens even when `header` is false. In text, a
// header of width 8 and name "x", right-aligned, gives seven spaces and then "x".
void RowFormat::appendStart(std::string& out, bool header) const {
  if (format_ == OutputFormat::json) {
    if (layout_ == JsonRows::array) out += '[';
    return;
  }
  if (!header) return;
  const unsigned want = format_ == OutputFormat::text ? kInText : kInCsv;
  bool first = true;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    if (!(c.in & want)) continue;
    if (format_ == OutputFormat::text) {
      if (!first) out += "  ";
      const int pad = c.width - (int)c.name.size();
      if (!c.left) appendPad(out, pad);
      out += c.name;
      if (c.left && i + 1 < columns_.size()) appendPad(out, pad);
    } else {
      if (!first) out += ',';
      appendCsvField(out, c.name);
    }
    first = false;
  }
  out += '\n';
}

void RowFormat::appendRow(std::string& out, const Cell* cells, std::size_t count, std::size_t index) const {
  // Cells beyond the columns are ignored; a short row ends at its last cell.
  const std::size_t n = std::min(columns_.size(), count);
  if (format_ == OutputFormat::json) {
    // Index 0 opens the array's first line; every later row is preceded by a comma, so rows must
    // come with consecutive indices from 0.
    if (layout_ == JsonRows::array) out += index ? ",\n  " : "\n  ";
    out += '{';
    bool first = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (!(columns_[i].in & kInJson)) continue;
      if (!first) out += ", ";
      first = false;
      out += jsonKeys_[i];
      cells[i].appendJson(out);
    }
    out += '}';
    if (layout_ == JsonRows::lines) out += '\n';
    return;
  }
  const unsigned want = format_ == OutputFormat::text ? kInText : kInCsv;
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    const Column& c = columns_[i];
    if (!(c.in & want)) continue;
    if (format_ == OutputFormat::text) {
      if (!first) out += "  ";
      // The value goes in place, then moves right by the padding it lacks.
      const std::size_t at = out.size();
      cells[i].appendText(out);
      const int pad = std::max(c.width, (int)c.name.size()) - (int)(out.size() - at);
      if (pad > 0) {
        if (!c.left) out.insert(at, (std::size_t)pad, ' ');
        else if (i + 1 < columns_.size()) appendPad(out, pad);
      }
    } else {
      if (!first) out += ',';
      cells[i].appendCsv(out);
    }
    first = false;
  }
  out += '\n';
}

void RowFormat::appendEnd(std::string& out, std::size_t rows) const {
  // With rows the array closes on its own line; with none it gives "[]".
  if (format_ == OutputFormat::json && layout_ == JsonRows::array) out += rows ? "\n]\n" : "]\n";
}

RowWriter::RowWriter(std::ostream& out, OutputFormat format, std::vector<Column> columns, JsonRows layout,
                     bool header)
    : out_(out), format_(format, std::move(columns), layout), header_(header) {}

// Any exception from writing is swallowed so that the destructor never throws. The destructor does
// not call finish, so a json array stays open unless finish was called.
RowWriter::~RowWriter() {
  try {
    flush();
  } catch (...) {
  }
}

// The start is formatted lazily, at the first row or at finish, so a writer that is never used
// writes nothing.
void RowWriter::start() {
  started_ = true;
  format_.appendStart(buffer_, header_);
}

void RowWriter::row(const Cell* cells, std::size_t count) {
  if (!started_) start();
  // The row number passed is the count before this row, so the first row gets 0.
  format_.appendRow(buffer_, cells, count, rows_++);
  if (buffer_.size() >= kWriteBlock) flush();
}

void RowWriter::finish() {
  // A second call does nothing, so finish never closes the array twice. A table with no rows still
  // gets its header or "[]".
  if (finished_) return;
  if (!started_) start();
  finished_ = true;
  format_.appendEnd(buffer_, rows_);
  flush();
}

void RowWriter::flush() {
  if (buffer_.empty()) return;
  // The buffer is cleared after the write whether or not the stream failed. Failures show only in
  // the stream's state.
  out_.write(buffer_.data(), (std::streamsize)buffer_.size());
  buffer_.clear();
}

}  // namespace vornask
