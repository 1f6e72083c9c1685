// Result tables as text, csv or json rows, formatted straight into byte buffers (std::to_chars)
// so that long tables cost no allocation per cell or row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vornask {

enum class OutputFormat { text, csv, json };

// Appenders of one value to `out`. Shortest: the shortest decimal that reads back to the same
// value ("nan", "inf", "-inf" for the non-finite values). Default: the way a C++ stream prints a
// double by default (six significant digits, %g).
void appendShortest(std::string& out, float v);
void appendShortest(std::string& out, double v);
void appendDefault(std::string& out, double v);
void appendInteger(std::string& out, int64_t v);
// A json number: null when not finite; a value that is exactly a float in the shortest form that
// reads back to that float, any other in the shortest form that reads back to the same double
// (a float result keeps its few digits, a double result every digit).
void appendJsonNumber(std::string& out, double v);
// A csv field: quoted (with doubled quotes) when it holds a comma, a quote, a line break or
// leading or trailing blanks.
void appendCsvField(std::string& out, std::string_view s);
// A json string; bytes that are not UTF-8 become U+FFFD, so the output stays json whatever the
// input held. Escapes as nlohmann-json's dump does (\" \\ \b \f \n \r \t, \u00XX otherwise
// below 0x20).
void appendJsonString(std::string& out, std::string_view s);

// The same appenders writing at `p` instead, for hot paths that format into a byte buffer of
// their own; each returns the end of what it wrote, at most kMaxNumberChars bytes.
constexpr std::size_t kMaxNumberChars = 32;
char* writeShortest(char* p, float v);
char* writeShortest(char* p, double v);
char* writeDefault(char* p, double v);
char* writeInteger(char* p, int64_t v);
char* writeJsonNumber(char* p, double v);

// The same as new strings.
std::string shortestText(float v);
std::string shortestText(double v);
std::string defaultText(double v);
std::string csvField(std::string_view s);
std::string jsonString(std::string_view s);

// A name (a file name, a label) in the form each output wants, escaped once and used for many
// rows: text as given ("-" when empty), csv quoted where needed, json as a string.
struct EscapedName {
  std::string text, csv, json;
  EscapedName() = default;
  explicit EscapedName(std::string_view raw);
};

// One value of a result row: numbers with six significant digits in text (as a C++ stream prints
// them), in full in csv and json. Strings are kept (`of`) or borrowed (`view`, `name`: the
// caller keeps the text alive until the row is written).
struct Cell {
  enum class Kind { string, f32, f64, integer, none, json, name };
  Kind kind = Kind::none;
  std::string s;                   // a kept string, or kept json text
  const char* ptr = nullptr;       // a borrowed string or json text
  std::size_t len = 0;
  const EscapedName* escaped = nullptr;
  double d = 0;
  int64_t i = 0;

  static Cell of(const std::string& s);
  static Cell of(std::string&& s);
  static Cell of(const char* s) { return of(std::string(s)); }
  static Cell of(float v);
  static Cell of(double v);
  static Cell of(int64_t v);
  static Cell view(std::string_view s);
  static Cell name(const EscapedName& n);
  static Cell none();                          // a missing value: "-" in text, empty in csv, null in json
  static Cell jsonText(std::string text);      // a json-only value (nested arrays) given as json text
  static Cell jsonView(std::string_view text);  // the same, borrowed

  // The string or json text of a string, view or json cell.
  std::string_view str() const { return ptr ? std::string_view(ptr, len) : std::string_view(s); }
  // The value in each output, appended to `out`. An empty string is "-" in text, so that every
  // cell of a text table holds something and whitespace-separated readers keep the columns.
  void appendText(std::string& out) const;
  void appendCsv(std::string& out) const;
  void appendJson(std::string& out) const;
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

// The layout of one table, without state: formats its header and rows into any buffer, so that
// blocks of rows can be formatted on several threads and written in order.
class RowFormat {
 public:
  RowFormat(OutputFormat format, std::vector<Column> columns, JsonRows layout = JsonRows::array);
  OutputFormat format() const { return format_; }
  JsonRows layout() const { return layout_; }
  const std::vector<Column>& columns() const { return columns_; }
  // What starts the table: the header line of text and csv (when `header`), "[" of a json array.
  void appendStart(std::string& out, bool header) const;
  // Row number `index` (0 for the first of the table; json arrays separate rows by it) of
  // `count` cells in column order.
  void appendRow(std::string& out, const Cell* cells, std::size_t count, std::size_t index) const;
  // What ends the table after `rows` rows (closes the json array).
  void appendEnd(std::string& out, std::size_t rows) const;

 private:
  OutputFormat format_;
  std::vector<Column> columns_;
  JsonRows layout_;
  std::vector<std::string> jsonKeys_;  // "\"name\": " per column
};

// Writes a table to a stream, row by row. Text and csv start with a header line unless `header`
// is false (a shard after the first leaves it out, so shard outputs concatenate). Rows gather in
// a buffer that is written in large blocks (and by flush, finish and the destructor).
class RowWriter {
 public:
  RowWriter(std::ostream& out, OutputFormat format, std::vector<Column> columns,
            JsonRows layout = JsonRows::array, bool header = true);
  ~RowWriter();
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;
  // Cells in column order, one per column.
  void row(const std::vector<Cell>& cells) { row(cells.data(), cells.size()); }
  void row(const Cell* cells, std::size_t count);
  // Ends the table (closes the json array) and writes what is buffered.
  void finish();
  // Writes what is buffered.
  void flush();
  const RowFormat& layout() const { return format_; }

 private:
  void start();
  std::ostream& out_;
  RowFormat format_;
  bool header_;
  bool started_ = false, finished_ = false;
  std::size_t rows_ = 0;
  std::string buffer_;
};

}  // namespace vornask
