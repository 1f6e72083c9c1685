// Result output of the subcommands: text, csv or json, with numbers that read back exactly.
#include "output_format.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <ostream>

#include "../core/utf8.hpp"

namespace vornask {

namespace {

template <class T>
std::string toChars(T v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A json string; bytes that are not UTF-8 (file names, names read from files) become U+FFFD, so
// the output stays json whatever the input held.
std::string jsonString(const std::string& s) { return Json(toValidUtf8(s)).dump(); }

void writeJson(std::string& out, const Json& j, int indent, int depth) {
  const auto newline = [&](int d) {
    if (indent < 0) return;
    out += '\n';
    out.append((std::size_t)(indent * d), ' ');
  };
  switch (j.type()) {
    case Json::value_t::object: {
      if (j.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += indent < 0 ? ", " : ",";
        first = false;
        newline(depth + 1);
        out += jsonString(it.key());
        out += ": ";
        writeJson(out, it.value(), indent, depth + 1);
      }
      newline(depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (j.empty()) {
        out += "[]";
        return;
      }
      // Arrays of numbers stay on one line (matrix rows, coordinates).
      bool flat = true;
      for (const Json& e : j)
        if (e.is_structured()) flat = false;
      out += '[';
      bool first = true;
      for (const Json& e : j) {
        if (!first) out += (indent < 0 || flat) ? ", " : ",";
        first = false;
        if (!flat) newline(depth + 1);
        writeJson(out, e, indent, depth + 1);
      }
      if (!flat) newline(depth);
      out += ']';
      return;
    }
    case Json::value_t::number_float: {
      const double d = j.get<double>();
      if (!std::isfinite(d)) out += "null";
      else if ((double)(float)d == d) out += toChars((float)d);
      else out += toChars(d);
      return;
    }
    case Json::value_t::string:
      out += jsonString(j.get_ref<const std::string&>());
      return;
    default:
      out += j.dump();
  }
}

}  // namespace

std::string shortestText(float v) { return toChars(v); }
std::string shortestText(double v) { return toChars(v); }

std::string defaultText(double v) {
  // A stream's default formatting of a double is the %g conversion with precision 6.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

Json jsonNumber(float v) { return std::isfinite(v) ? Json((double)v) : Json(); }
Json jsonNumber(double v) { return std::isfinite(v) ? Json(v) : Json(); }

std::string csvField(const std::string& s) {
  const bool quote = s.find_first_of(",\"\r\n") != std::string::npos ||
                     (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

Cell Cell::of(const std::string& s) {
  Cell c;
  c.kind = Kind::string;
  c.s = s;
  return c;
}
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
Cell Cell::none() { return Cell(); }
Cell Cell::ofJson(const Json& j) {
  Cell c;
  c.kind = Kind::json;
  c.j = j;
  return c;
}

std::string Cell::text() const {
  switch (kind) {
    case Kind::string: return s;
    case Kind::f32:
    case Kind::f64: return defaultText(d);
    case Kind::integer: return std::to_string(i);
    case Kind::json: return jsonText(j, -1);
    default: return "-";
  }
}

std::string Cell::csv() const {
  switch (kind) {
    case Kind::string: return csvField(s);
    case Kind::f32: return std::isfinite(d) ? shortestText((float)d) : "";
    case Kind::f64: return std::isfinite(d) ? shortestText(d) : "";
    case Kind::integer: return std::to_string(i);
    case Kind::json: return csvField(jsonText(j, -1));
    default: return "";
  }
}

std::string Cell::json() const {
  switch (kind) {
    case Kind::string: return jsonString(s);
    case Kind::f32: return std::isfinite(d) ? shortestText((float)d) : "null";
    case Kind::f64: return std::isfinite(d) ? jsonText(Json(d)) : "null";
    case Kind::integer: return std::to_string(i);
    case Kind::json: return jsonText(j, -1);
    default: return "null";
  }
}

std::string jsonText(const Json& j, int indent) {
  std::string out;
  writeJson(out, j, indent, 0);
  return out;
}

void printJson(std::ostream& out, const Json& j) { out << jsonText(j) << '\n'; }

void printJsonStreamed(std::ostream& out, const Json& head, const std::string& arrayKey, std::size_t count,
                       const std::function<Json(std::size_t)>& element) {
  // The layout of writeJson with indent 2: keys at depth 1, the array's objects at depth 2.
  std::string text = "{";
  for (auto it = head.begin(); it != head.end(); ++it) {
    text += text.size() > 1 ? ",\n  " : "\n  ";
    text += jsonString(it.key()) + ": ";
    writeJson(text, it.value(), 2, 1);
  }
  text += text.size() > 1 ? ",\n  " : "\n  ";
  text += jsonString(arrayKey) + ": [";
  out << text;
  for (std::size_t i = 0; i < count; ++i) {
    text.assign(i ? ",\n    " : "\n    ");
    writeJson(text, element(i), 2, 2);
    out << text;
  }
  out << (count ? "\n  ]\n}\n" : "]\n}\n");
}

RowWriter::RowWriter(std::ostream& out, OutputFormat format, std::vector<Column> columns,
                     JsonRows layout, bool header)
    : out_(out), format_(format), columns_(std::move(columns)), layout_(layout), header_(header) {}

void RowWriter::start() {
  started_ = true;
  if (format_ == OutputFormat::json) {
    if (layout_ == JsonRows::array) out_ << '[';
    return;
  }
  if (!header_) return;
  const unsigned want = format_ == OutputFormat::text ? kInText : kInCsv;
  bool first = true;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    if (!(c.in & want)) continue;
    if (format_ == OutputFormat::text) {
      if (!first) out_ << "  ";
      const int pad = c.width - (int)c.name.size();
      if (!c.left && pad > 0) out_ << std::string((std::size_t)pad, ' ');
      out_ << c.name;
      if (c.left && pad > 0 && i + 1 < columns_.size()) out_ << std::string((std::size_t)pad, ' ');
    } else {
      if (!first) out_ << ',';
      out_ << csvField(c.name);
    }
    first = false;
  }
  out_ << '\n';
}

void RowWriter::row(const std::vector<Cell>& cells) {
  if (!started_) start();
  if (format_ == OutputFormat::json) {
    std::string obj = "{";
    for (std::size_t i = 0; i < columns_.size() && i < cells.size(); ++i) {
      if (!(columns_[i].in & kInJson)) continue;
      if (obj.size() > 1) obj += ", ";
      obj += jsonString(columns_[i].name);
      obj += ": ";
      obj += cells[i].json();
    }
    obj += '}';
    if (layout_ == JsonRows::array) out_ << (rows_ ? ",\n  " : "\n  ") << obj;
    else out_ << obj << '\n';
    ++rows_;
    return;
  }
  const unsigned want = format_ == OutputFormat::text ? kInText : kInCsv;
  bool first = true;
  for (std::size_t i = 0; i < columns_.size() && i < cells.size(); ++i) {
    const Column& c = columns_[i];
    if (!(c.in & want)) continue;
    if (format_ == OutputFormat::text) {
      const std::string v = cells[i].text();
      if (!first) out_ << "  ";
      const int pad = std::max(c.width, (int)c.name.size()) - (int)v.size();
      if (!c.left && pad > 0) out_ << std::string((std::size_t)pad, ' ');
      out_ << v;
      if (c.left && pad > 0 && i + 1 < columns_.size()) out_ << std::string((std::size_t)pad, ' ');
    } else {
      if (!first) out_ << ',';
      out_ << cells[i].csv();
    }
    first = false;
  }
  out_ << '\n';
  ++rows_;
}

void RowWriter::finish() {
  if (finished_) return;
  if (!started_) start();
  finished_ = true;
  if (format_ == OutputFormat::json && layout_ == JsonRows::array) out_ << (rows_ ? "\n]\n" : "]\n");
}

}  // namespace vornask
