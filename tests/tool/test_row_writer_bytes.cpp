// The row writer's bytes against the formatter it replaced (kept here only as the reference: a
// json value per cell, strings and streams per field), on a table of awkward values and names.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/row_output.hpp"
#include "core/utf8.hpp"
#include "support/awkward_values.hpp"
#include "tool/output_format.hpp"

namespace {

using namespace vornask;

// ---- The reference: the formatting the tool had before the row writer. ----
namespace ref {

// Non-finite values get fixed words before std::to_chars is reached. Finite values take the
// shortest text that reads back to the same value of type T, so the float 0.1f prints "0.1".
template <class T>
std::string toChars(T v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
// Invalid UTF-8 is repaired first; the Json value's dump then adds the quotes and the escapes.
std::string jsonString(const std::string& s) { return Json(toValidUtf8(s)).dump(); }
// %g keeps six significant digits, so 1.41421356 prints "1.41421" and 1e20 prints "1e+20".
std::string defaultText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
// A field is quoted when it holds a comma, a quote, CR or LF, or starts or ends with a space;
// inner quotes are doubled, so a"b becomes "a""b". An empty string stays unquoted.
std::string csvField(const std::string& s) {
  const bool quote = s.find_first_of(",\"\r\n") != std::string::npos ||
                     (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}
// A double that survives narrowing to float unchanged prints with the float's shortest text. A
// widened 0.1f therefore prints "0.1" rather than its long double spelling, while a true double
// 0.1 keeps double text.
std::string jsonDouble(double d) {
  if (!std::isfinite(d)) return "null";
  return (double)(float)d == d ? toChars((float)d) : toChars(d);
}

// One cell of the reference table: kind selects which of s, d or i is read, and a default-built
// cell is a missing value.
struct Cell {
  enum class Kind { string, f32, f64, integer, none, json };
  Kind kind = Kind::none;
  std::string s;
  double d = 0;
  int64_t i = 0;
  std::string text() const {
    switch (kind) {
      case Kind::string:
      case Kind::json: return s;
      case Kind::f32:
      case Kind::f64: return defaultText(d);
      case Kind::integer: return std::to_string(i);
      default: return "-";
    }
  }
  // In CSV, missing and non-finite cells become empty fields; f32 narrows back to float before
  // shortest text.
  std::string csv() const {
    switch (kind) {
      case Kind::string:
      case Kind::json: return csvField(s);
      case Kind::f32: return std::isfinite(d) ? toChars((float)d) : "";
      case Kind::f64: return std::isfinite(d) ? toChars(d) : "";
      case Kind::integer: return std::to_string(i);
      default: return "";
    }
  }
  // Kind::json text is emitted verbatim; only Kind::string is escaped.
  std::string json() const {
    switch (kind) {
      case Kind::string: return jsonString(s);
      case Kind::f32: return std::isfinite(d) ? toChars((float)d) : "null";
      case Kind::f64: return jsonDouble(d);
      case Kind::integer: return std::to_string(i);
      case Kind::json: return s;
      default: return "null";
    }
  }
};

// Only text and CSV get a header. Columns are filtered by their `in` bit mask for the format. In
// text, a right-aligned column pads before its value and a left-aligned one pads after, except in
// the last column.
std::string table(OutputFormat format, const std::vector<Column>& columns, JsonRows layout, bool header,
                  const std::vector<std::vector<Cell>>& rows) {
  std::ostringstream out;
  if (format == OutputFormat::json) {
    if (layout == JsonRows::array) out << '[';
  } else if (header) {
    const unsigned want = format == OutputFormat::text ? kInText : kInCsv;
    bool first = true;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      if (!(c.in & want)) continue;
      if (format == OutputFormat::text) {
        if (!first) out << "  ";
        // The header pads to width alone. Rows pad to the larger of width and name length, so the
        // "f64, \"x\"" column (width 0, name length 8) right-aligns its values in 8 places.
        const int pad = c.width - (int)c.name.size();
        if (!c.left && pad > 0) out << std::string((std::size_t)pad, ' ');
        out << c.name;
        if (c.left && pad > 0 && i + 1 < columns.size()) out << std::string((std::size_t)pad, ' ');
      } else {
        if (!first) out << ',';
        out << csvField(c.name);
      }
      first = false;
    }
    out << '\n';
  }
  std::size_t n = 0;
  for (const std::vector<Cell>& cells : rows) {
    if (format == OutputFormat::json) {
      std::string obj = "{";
      // Extra cells or extra columns are ignored: the loop stops at the shorter list.
      for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
        if (!(columns[i].in & kInJson)) continue;
        if (obj.size() > 1) obj += ", ";
        obj += jsonString(columns[i].name) + ": " + cells[i].json();
      }
      obj += '}';
      // Two rows in array layout give "[\n  {…},\n  {…}\n]\n". The lines layout writes one object
      // per line.
      if (layout == JsonRows::array) out << (n ? ",\n  " : "\n  ") << obj;
      else out << obj << '\n';
      ++n;
      continue;
    }
    const unsigned want = format == OutputFormat::text ? kInText : kInCsv;
    bool first = true;
    for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
      const Column& c = columns[i];
      if (!(c.in & want)) continue;
      if (format == OutputFormat::text) {
        const std::string v = cells[i].text();
        if (!first) out << "  ";
        const int pad = std::max(c.width, (int)c.name.size()) - (int)v.size();
        if (!c.left && pad > 0) out << std::string((std::size_t)pad, ' ');
        out << v;
        if (c.left && pad > 0 && i + 1 < columns.size()) out << std::string((std::size_t)pad, ' ');
      } else {
        if (!first) out << ',';
        out << cells[i].csv();
      }
      first = false;
    }
    out << '\n';
    ++n;
  }
  // An empty array closes on the same line, as "[]\n".
  if (format == OutputFormat::json && layout == JsonRows::array) out << (n ? "\n]\n" : "]\n");
  return out.str();
}

}  // namespace ref

const auto& kDoubles = vk_test::kAwkwardDoubles;
const auto& kNames = vk_test::kAwkwardNames;

// The int64 extremes check that integer text needs no special case at either end.
const int64_t kIntegers[] = {0, -1, 7, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};

// The awkward table: every name, every double (as a float value and as a double), integers, a
// missing cell, a json array; rows of nothing but missing values among them.
struct Tables {
  // The same rows in two forms: the reference cells and the row writer's cells.
  std::vector<std::vector<ref::Cell>> old;
  std::vector<std::vector<Cell>> fresh;
};

// The row count is the longer of the two lists; the shorter one, and the integers, repeat through
// the modulo.
Tables awkwardRows() {
  Tables t;
  const std::size_t rows = std::max(std::size(kDoubles), std::size(kNames));
  for (std::size_t r = 0; r < rows; ++r) {
    const std::string name = kNames[r % std::size(kNames)];
    const double d = kDoubles[r % std::size(kDoubles)];
    const int64_t i = kIntegers[r % std::size(kIntegers)];
    // jsonDouble turns a non-finite d into null, so the arr cell stays valid JSON.
    const std::string json = "[" + ref::jsonDouble(d) + ", [1, 2]]";
    using K = ref::Cell::Kind;
    // Rows 4, 9, 14 and so on hold only the name.
    if (r % 5 == 4) {  // a row with no values
      t.old.push_back({{K::string, name}, {}, {}, {}, {}, {}});
      t.fresh.push_back({Cell::of(name), Cell::none(), Cell::none(), Cell::none(), Cell::none(), Cell::none()});
      continue;
    }
    // The f32 cell stores the float-narrowed value widened back, so both sides format the same
    // number.
    t.old.push_back({{K::string, name}, {K::f32, "", (double)(float)d}, {K::f64, "", d}, {K::integer, "", 0, i},
                     {}, {K::json, json}});
    t.fresh.push_back({Cell::of(name), Cell::of((float)d), Cell::of(d), Cell::of(i), Cell::none(),
                       Cell::jsonText(json)});
  }
  return t;
}

// "n" is left out of JSON and "arr" out of text. The comma and quote in the third name force CSV
// quoting of the header.
const std::vector<Column> kColumns = {{"name", kInAll, 12, true},  {"f32", kInAll, 9, false},
                                      {"f64, \"x\"", kInAll, 0, false}, {"n", kInText | kInCsv, 3, false},
                                      {"gap", kInAll, 0, true},     {"arr", kInJson | kInCsv, 0, false}};

// finish runs after the last row; in JSON array layout it writes the closing bracket.
std::string written(OutputFormat format, JsonRows layout, bool header, const std::vector<std::vector<Cell>>& rows) {
  std::ostringstream out;
  RowWriter w(out, format, kColumns, layout, header);
  for (const auto& cells : rows) w.row(cells);
  w.finish();
  return out.str();
}

TEST(RowWriterBytes, EqualTheFormerFormatterOnAwkwardValues) {
  const Tables t = awkwardRows();
  struct Case {
    OutputFormat format;
    JsonRows layout;
    bool header;
  };
  const Case cases[] = {{OutputFormat::csv, JsonRows::array, true},   {OutputFormat::csv, JsonRows::lines, false},
                        {OutputFormat::json, JsonRows::array, true},  {OutputFormat::json, JsonRows::lines, true},
                        {OutputFormat::text, JsonRows::array, true},  {OutputFormat::text, JsonRows::lines, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string((int)c.format) + "/" + std::to_string((int)c.layout) + "/" + std::to_string(c.header));
    // A copy, so the blank-name rewrite below touches only the text cases.
    std::vector<std::vector<ref::Cell>> old = t.old;
    // The one intended change: an empty or blank-only text value prints "-".
    if (c.format == OutputFormat::text)
      for (auto& cells : old)
        if (cells[0].s.find_first_not_of(' ') == std::string::npos) cells[0].s = "-";
    EXPECT_EQ(written(c.format, c.layout, c.header, t.fresh), ref::table(c.format, kColumns, c.layout, c.header, old));
    // With no rows, only the header or the bare array brackets remain.
    EXPECT_EQ(written(c.format, c.layout, c.header, {}), ref::table(c.format, kColumns, c.layout, c.header, {}));
  }
}

// The unqualified calls are the library's appenders, each checked against its reference
// counterpart.
TEST(RowWriterBytes, AppendersEqualTheFormerTexts) {
  for (const double d : kDoubles) {
    SCOPED_TRACE(d);
    EXPECT_EQ(defaultText(d), ref::defaultText(d));
    EXPECT_EQ(defaultText((float)d), ref::defaultText((float)d));
    EXPECT_EQ(shortestText(d), ref::toChars(d));
    EXPECT_EQ(shortestText((float)d), ref::toChars((float)d));
    std::string j;
    appendJsonNumber(j, d);
    EXPECT_EQ(j, ref::jsonDouble(d));
    EXPECT_EQ(jsonText(jsonNumber(d), -1), ref::jsonDouble(d));
  }
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(csvField(name), ref::csvField(name));
    EXPECT_EQ(jsonString(name), ref::jsonString(name));
    const EscapedName e(name);
    EXPECT_EQ(e.csv, ref::csvField(name));
    EXPECT_EQ(e.json, ref::jsonString(name));
    // A name that is empty or all spaces has "-" as its text form.
    EXPECT_EQ(e.text, std::string(name).find_first_not_of(' ') != std::string::npos ? std::string(name) : "-");
  }
  // Every control byte, as nlohmann-json escapes it.
  for (int c = 0; c < 0x80; ++c) {
    // The loop covers every byte below 0x80, printable ones included.
    const std::string s(1, (char)c);
    EXPECT_EQ(jsonString(s), ref::jsonString(s)) << c;
  }
}

// Rows gather in a buffer that is written in large blocks: many rows come out whole and in
// order, and a writer destroyed without finish still writes what it holds.
TEST(RowWriterBytes, LongTablesAndUnfinishedWriters) {
  std::vector<std::vector<ref::Cell>> old;
  std::vector<std::vector<Cell>> fresh;
  for (int64_t r = 0; r < 20000; ++r) {
    // r * 0.37 is computed in double and then narrowed, identically on both sides.
    old.push_back({{ref::Cell::Kind::string, "m" + std::to_string(r)}, {ref::Cell::Kind::f32, "", (double)(float)(r * 0.37)},
                   {ref::Cell::Kind::f64, "", r / 7.0}, {ref::Cell::Kind::integer, "", 0, r}, {}, {ref::Cell::Kind::json, "[]"}});
    fresh.push_back({Cell::of("m" + std::to_string(r)), Cell::of((float)(r * 0.37)), Cell::of(r / 7.0), Cell::of(r),
                     Cell::none(), Cell::jsonView("[]")});
  }
  EXPECT_EQ(written(OutputFormat::csv, JsonRows::lines, true, fresh),
            ref::table(OutputFormat::csv, kColumns, JsonRows::lines, true, old));
  std::ostringstream out;
  {
    RowWriter w(out, OutputFormat::csv, kColumns, JsonRows::lines, true);
    w.row(fresh[0]);
  }
  // The header and the single row must still come out.
  EXPECT_EQ(out.str(), ref::table(OutputFormat::csv, kColumns, JsonRows::lines, true, {old[0]}));
}

}  // namespace
