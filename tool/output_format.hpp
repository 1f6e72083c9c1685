// Result output of the subcommands: text, csv or json, with numbers that read back exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vornask {

enum class OutputFormat { text, csv, json };

// JSON objects keep their keys in insertion order.
using Json = nlohmann::ordered_json;

// The shortest decimal that reads back to the same value (std::to_chars); "nan", "inf", "-inf"
// for the non-finite values.
std::string shortestText(float v);
std::string shortestText(double v);
// The value as text the way a C++ stream prints it by default (six significant digits, %g).
std::string defaultText(double v);

// JSON numbers (null when not finite). jsonText prints a number that is exactly a float value in
// the shortest form that reads back to that float, any other in the shortest form that reads
// back to the same double: a float result keeps its few digits, a double result every digit.
Json jsonNumber(float v);
Json jsonNumber(double v);

// A field for a csv line: quoted (with doubled quotes) when it holds a comma, a quote, a line
// break or leading or trailing blanks.
std::string csvField(const std::string& s);

// One value of a result row; formatted when written: numbers with six significant digits in
// text (as a C++ stream prints them), in full in csv and json.
struct Cell {
  enum class Kind { string, f32, f64, integer, none, json };
  Kind kind = Kind::none;
  std::string s;
  double d = 0;
  int64_t i = 0;
  Json j;

  static Cell of(const std::string& s);
  static Cell of(float v);
  static Cell of(double v);
  static Cell of(int64_t v);
  static Cell none();                 // a missing value: "-" in text, empty in csv, null in json
  static Cell ofJson(const Json& j);  // a json-only value (nested arrays)

  std::string text() const;
  std::string csv() const;
  std::string json() const;
};

// Which outputs a column appears in.
enum ColumnIn : unsigned { kInText = 1, kInCsv = 2, kInJson = 4, kInAll = 7 };

struct Column {
  std::string name;
  unsigned in = kInAll;
  int width = 0;      // text: minimum width
  bool left = false;  // text: left-aligned (names) rather than right-aligned (numbers)
};

// How the rows of a json table are laid out: one array, or one object per line (JSON Lines,
// which concatenate, so the outputs of shards of one table join into the whole).
enum class JsonRows { array, lines };

// Streams a table, row by row. Text and csv start with a header line unless `header` is false
// (a shard after the first leaves it out, so shard outputs concatenate).
class RowWriter {
 public:
  RowWriter(std::ostream& out, OutputFormat format, std::vector<Column> columns,
            JsonRows layout = JsonRows::array, bool header = true);
  // Cells in column order, one per column.
  void row(const std::vector<Cell>& cells);
  // Ends the table (closes the json array).
  void finish();

 private:
  void start();
  std::ostream& out_;
  OutputFormat format_;
  std::vector<Column> columns_;
  JsonRows layout_;
  bool header_;
  bool started_ = false, finished_ = false;
  std::size_t rows_ = 0;
};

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
