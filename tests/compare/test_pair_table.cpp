// The pair tables' row bytes against the library row writer's (RowFormat on cells), on awkward
// values and names, in every format, long and square, float and double values.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "compare/pair_table.hpp"
#include "support/awkward_values.hpp"

namespace {

using namespace vornask;

// Every awkward name, and the awkward values with a typical rmsd among them.
const std::vector<std::string> kLabels(std::begin(vk_test::kAwkwardNames), std::end(vk_test::kAwkwardNames));

// Copies the awkward doubles and adds one ordinary value, so rows mix typical values with the
// awkward ones.
std::vector<double> awkwardValues() {
  std::vector<double> v(std::begin(vk_test::kAwkwardDoubles), std::end(vk_test::kAwkwardDoubles));
  v.push_back(2.4442840291097023);
  return v;
}

// Row i of the table as the row writer formats it from cells.
std::string expectedRow(const std::vector<std::string>& labels, const PairTableOptions& o, std::size_t i,
                        const double* values, const uint32_t* pairs) {
  const std::size_t n = labels.size();
  std::vector<EscapedName> names(labels.begin(), labels.end());
  const auto cell = [&](double v) {
    // A NaN value becomes an empty cell, not a number.
    if (std::isnan(v)) return Cell::none();
    // When specified is set, the value is narrowed to float before formatting, so the float path
    // is checked against float cells.
    return o.specified ? Cell::of((float)v) : Cell::of(v);
  };
  std::string out;
  // Square JSON rows are bare value arrays with no name cell: row 0 starts with a newline and
  // bracket, later rows with a comma first, so the rows joined together form the array body.
  if (o.square && o.format == OutputFormat::json) {
    out += i == 0 ? "\n  [" : ",\n  [";
    for (std::size_t j = 0; j < n; ++j) {
      if (j) out += ", ";
      cell(values[j]).appendJson(out);
    }
    return out + ']';
  }
  std::vector<Column> cols;
  if (o.square) {
    // Square text and CSV put the row's name first, at the width pairLabelWidth gives, then one
    // column of width 9 per label.
    cols.push_back({"ref", kInAll, pairLabelWidth(labels), true});
    for (const std::string& l : labels) cols.push_back({l, kInAll, 9, false});
    const RowFormat format(o.format, cols, JsonRows::lines);
    std::vector<Cell> cells{Cell::name(names[i])};
    for (std::size_t j = 0; j < n; ++j) cells.push_back(cell(values[j]));
    format.appendRow(out, cells.data(), cells.size(), 0);
    return out;
  }
  // In long form, row i writes one line per partner j: both names, the value, then the pair count.
  const RowFormat format(o.format, pairLongColumns(labels, o.valueName), JsonRows::lines);
  for (std::size_t j = 0; j < n; ++j) {
    const Cell cells[4] = {Cell::name(names[i]), Cell::name(names[j]), cell(values[j]), Cell::of((int64_t)pairs[j])};
    format.appendRow(out, cells, 4, 0);
  }
  return out;
}

TEST(PairRowBytes, EqualTheRowWriterOnAwkwardValuesAndNames) {
  const std::size_t n = kLabels.size();
  const uint32_t kPairs[] = {0, 1, 100, 99999, 4294967295u};
  const std::vector<double> kValues = awkwardValues();
  for (const OutputFormat format : {OutputFormat::text, OutputFormat::csv, OutputFormat::json})
    for (const bool square : {false, true})
      for (const bool specified : {false, true})
        for (const char* valueName : {"rmsd", "a_long_value_name"}) {
          SCOPED_TRACE(std::to_string((int)format) + (square ? " square" : " long") +
                       (specified ? " float " : " double ") + valueName);
          PairTableOptions o;
          o.format = format;
          o.square = square;
          o.specified = specified;
          o.valueName = valueName;
          const detail::PairRowBytes bytes(kLabels, o);
          for (std::size_t i = 0; i < n; ++i) {
            std::vector<double> values(n);
            std::vector<uint32_t> pairs(n);
            for (std::size_t j = 0; j < n; ++j) {
              // The offset i * n shifts the value cycle from row to row, so every awkward value
              // lands in different columns.
              values[j] = kValues[(i * n + j) % kValues.size()];
              // The pair counts run from 0 to the largest uint32_t, which exercises the narrowest
              // and widest integer cells.
              pairs[j] = kPairs[(i + j) % std::size(kPairs)];
            }
            // The string is sized by rowBound before writing; rows returns the end of what it
            // wrote, and the string is cut there. Its last argument marks row 0, the row that
            // square JSON starts without a comma.
            std::string got(bytes.rowBound(), '\0');
            got.resize((std::size_t)(bytes.rows(&got[0], i, values.data(), pairs.data(), i == 0) - got.data()));
            EXPECT_EQ(got, expectedRow(kLabels, o, i, values.data(), pairs.data())) << "row " << i;
          }
        }
}

}  // namespace
