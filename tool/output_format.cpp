// Json output of the subcommands.
#include "output_format.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <ostream>


namespace vornask {

namespace {

// Recursive writer: `depth` is the nesting level used for indentation, and an indent below zero
// puts the whole value on one line.
void writeJson(std::string& out, const Json& j, int indent, int depth) {
  // Does nothing in one-line mode; otherwise it starts a new line and indents it by indent × d
  // blanks, so indent 2 at depth 3 gives 6 blanks.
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
        // On one line elements are separated by ", "; when indented, a bare "," ends the line and
        // the newline that follows supplies the break.
        if (!first) out += indent < 0 ? ", " : ",";
        first = false;
        newline(depth + 1);
        out += jsonString(it.key());
        out += ": ";
        writeJson(out, it.value(), indent, depth + 1);
      }
      // The closing brace goes back to the parent's depth.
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
      // An array is flat when none of its elements is an object or array, so [1, 2, 3] stays on
      // one line, with ", " separators, even in indented output.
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
    // Floats go through appendJsonNumber so JSON follows the row writer's number rule; integers,
    // booleans and null fall through to nlohmann's own dump.
    case Json::value_t::number_float:
      appendJsonNumber(out, j.get<double>());
      return;
    case Json::value_t::string:
      appendJsonString(out, j.get_ref<const std::string&>());
      return;
    default:
      out += j.dump();
  }
}

}  // namespace

// JSON has no NaN or infinity, so these values become null.
Json jsonNumber(float v) { return std::isfinite(v) ? Json((double)v) : Json(); }
Json jsonNumber(double v) { return std::isfinite(v) ? Json(v) : Json(); }

// Uses the one-line form (indent -1) so the cell fits on a single row.
Cell jsonCell(const Json& j) { return Cell::jsonText(jsonText(j, -1)); }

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
    // Text longer than the opening "{" means a key is already written, so a comma comes before the
    // next one.
    text += text.size() > 1 ? ",\n  " : "\n  ";
    text += jsonString(it.key()) + ": ";
    writeJson(text, it.value(), 2, 1);
  }
  text += text.size() > 1 ? ",\n  " : "\n  ";
  text += jsonString(arrayKey) + ": [";
  out << text;
  for (std::size_t i = 0; i < count; ++i) {
    // The buffer is reused for each element, and each element is written out before the next is
    // built.
    text.assign(i ? ",\n    " : "\n    ");
    writeJson(text, element(i), 2, 2);
    out << text;
  }
  // An empty array closes as "[]" on the same line, as writeJson writes it; otherwise "]" goes on
  // its own line at depth 1.
  out << (count ? "\n  ]\n}\n" : "]\n}\n");
}

}  // namespace vornask
