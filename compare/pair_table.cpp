// The tables of a pair matrix, formatted in blocks on the computing threads.
#include "pair_table.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "../core/threads.hpp"

namespace vornask {

int pairLabelWidth(const std::vector<std::string>& labels) {
  std::size_t w = 5;
  for (const std::string& l : labels) w = std::max(w, l.size());
  return (int)w;
}

std::vector<Column> pairLongColumns(const std::vector<std::string>& labels, const std::string& value) {
  const int w = pairLabelWidth(labels);
  return {{"ref", kInAll, w, true}, {"model", kInAll, w, true}, {value, kInAll, 9, false}, {"pairs", kInAll, 0, false}};
}

namespace {

// Pairs a block holds: enough to keep a thread busy a while, few enough that the blocks in
// flight stay small next to the structures themselves.
constexpr std::size_t kBlockPairs = 65536;

// One value: no value for NaN (no pair formed), a float for the specified measure (the value the
// plain command prints), the double otherwise.
Cell valueCell(double v, bool specified) {
  if (std::isnan(v)) return Cell::none();
  return specified ? Cell::of((float)v) : Cell::of(v);
}

}  // namespace

PairTableGaps writePairTable(const PairMatrix& matrix, const std::vector<std::string>& labels, std::size_t first,
                             std::size_t last, int threads, const PairTableOptions& options, std::ostream& out,
                             const std::function<void(uint64_t)>& progress) {
  const std::size_t n = matrix.size();
  std::vector<EscapedName> names;
  names.reserve(n);
  for (const std::string& l : labels) names.emplace_back(l);
  const bool jsonSquare = options.square && options.format == OutputFormat::json;
  std::vector<Column> cols;
  if (options.square) {
    cols.push_back({"ref", kInAll, pairLabelWidth(labels), true});
    for (const std::string& l : labels) cols.push_back({l, kInAll, 9, false});
  } else {
    cols = pairLongColumns(labels, options.valueName);
  }
  const RowFormat format(options.format, std::move(cols), JsonRows::lines);

  std::string head;
  if (jsonSquare) {
    head += "{\"structures\": [";
    for (std::size_t j = 0; j < n; ++j) {
      if (j) head += ", ";
      head += names[j].json;
    }
    head += "], \"first_row\": ";
    appendInteger(head, (int64_t)first);
    head += ", ";
    appendJsonString(head, options.valueName);
    head += ": [";
  } else {
    format.appendStart(head, options.header);
  }
  out.write(head.data(), (std::streamsize)head.size());

  PairTableGaps gaps;
  if (first < last && n > 0) {
    const std::size_t perBlock = std::max<std::size_t>(1, (kBlockPairs + n - 1) / n);
    const std::size_t blocks = (last - first + perBlock - 1) / perBlock;
    const std::size_t workers = (std::size_t)std::max(1, threads);
    const std::size_t window = 2 * workers;
    struct Worker {
      std::vector<double> values;
      std::vector<uint32_t> pairs;
      std::vector<Cell> cells;
    };
    struct Slot {
      std::string text;
      PairTableGaps gaps;
      std::size_t rows = 0;
    };
    std::vector<Worker> work(workers);
    std::vector<Slot> slots(window);
    uint64_t done = 0;
    detail::orderedPipeline(
        blocks, (int)workers, window,
        [&](std::size_t b, std::size_t w) {
          Worker& k = work[w];
          Slot& slot = slots[b % window];
          const std::size_t r0 = first + b * perBlock, r1 = std::min(last, r0 + perBlock);
          k.values.resize(perBlock * n);
          k.pairs.resize(perBlock * n);
          matrix.computeBlock(r0, r1, 0, n, 1, k.values.data(), k.pairs.data());
          slot.text.clear();
          slot.gaps = PairTableGaps();
          slot.rows = r1 - r0;
          for (std::size_t i = r0; i < r1; ++i) {
            const double* row = k.values.data() + (i - r0) * n;
            const uint32_t* pairs = k.pairs.data() + (i - r0) * n;
            for (std::size_t j = 0; j < n; ++j)
              if (std::isnan(row[j]) && slot.gaps.missing++ == 0) {
                slot.gaps.firstRow = i;
                slot.gaps.firstColumn = j;
              }
            if (jsonSquare) {
              slot.text += i > first ? ",\n  [" : "\n  [";
              for (std::size_t j = 0; j < n; ++j) {
                if (j) slot.text += ", ";
                valueCell(row[j], options.specified).appendJson(slot.text);
              }
              slot.text += ']';
            } else if (options.square) {
              k.cells.resize(n + 1);
              k.cells[0] = Cell::name(names[i]);
              for (std::size_t j = 0; j < n; ++j) k.cells[j + 1] = valueCell(row[j], options.specified);
              format.appendRow(slot.text, k.cells.data(), n + 1, 0);
            } else {
              k.cells.resize(4);
              k.cells[0] = Cell::name(names[i]);
              for (std::size_t j = 0; j < n; ++j) {
                k.cells[1] = Cell::name(names[j]);
                k.cells[2] = valueCell(row[j], options.specified);
                k.cells[3] = Cell::of((int64_t)pairs[j]);
                format.appendRow(slot.text, k.cells.data(), 4, 0);
              }
            }
          }
        },
        [&](std::size_t b) {
          Slot& slot = slots[b % window];
          out.write(slot.text.data(), (std::streamsize)slot.text.size());
          if (slot.gaps.missing) {
            if (gaps.missing == 0) gaps = slot.gaps;
            else gaps.missing += slot.gaps.missing;
          }
          done += (uint64_t)slot.rows * n;
          if (progress) progress(done);
          return true;
        });
  }
  if (jsonSquare) {
    const char* tail = last > first ? "\n]}\n" : "]}\n";
    out.write(tail, (std::streamsize)std::char_traits<char>::length(tail));
  }
  return gaps;
}

}  // namespace vornask
