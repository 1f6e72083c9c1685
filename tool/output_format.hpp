// Json output of the subcommands (nlohmann values printed with the row writer's number rule);
// the tables themselves are written by core/row_output.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../core/row_output.hpp"

namespace vornask {

// JSON objects keep their keys in insertion order.
using Json = nlohmann::ordered_json;

// JSON numbers (null when not finite); jsonText prints them as appendJsonNumber does.
Json jsonNumber(float v);
Json jsonNumber(double v);

// A json-only cell (nested arrays) holding the one-line json text of `j`.
Cell jsonCell(const Json& j);

// The json text of `j` with the number rule above: indented by `indent` blanks per level, or on
// one line when indent < 0.
std::string jsonText(const Json& j, int indent = 2);
// Prints the indented json text of `j` followed by a newline.
void printJson(std::ostream& out, const Json& j);
// Prints, as printJson would, the object `head` with one more key `arrayKey` whose array holds
// `count` objects made one at a time by `element(i)` and written as they are made, so that a
// long array never stands whole in memory.
void printJsonStreamed(std::ostream& out, const Json& head, const std::string& arrayKey, std::size_t count,
                       const std::function<Json(std::size_t)>& element);

}  // namespace vornask
