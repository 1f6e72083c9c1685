// The tables of a pair matrix, formatted in blocks on the computing threads.
#include "pair_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>

#include "../core/threads.hpp"

namespace vornask {

// Writes the values of a PairMatrix as text, CSV or JSON, either long (a line per reference/model
// pair with its value and pair count) or square (a line or array per reference). PairRowBytes
// formats each label's cells once and bounds the bytes of a row, so rows are written straight into
// raw buffers. writePairTable splits the rows into blocks of about kBlockPairs pairs.
// orderedPipeline computes and formats each block on a worker into a slot of the window, then
// writes the slots to the stream and merges their NaN counts into the returned gaps.
int pairLabelWidth(const std::vector<std::string>& labels) {
  std::size_t w = 5;
  for (const std::string& l : labels) w = std::max(w, l.size());
  return (int)w;
}

std::vector<Column> pairLongColumns(const std::vector<std::string>& labels, const std::string& value) {
  const int w = pairLabelWidth(labels);
  // ref and model are as wide as the widest label (at least 5), the value 9 wide and pairs 0.
  return {{"ref", kInAll, w, true}, {"model", kInAll, w, true}, {value, kInAll, 9, false}, {"pairs", kInAll, 0, false}};
}

namespace {

// Pairs a block holds: enough to keep a thread busy a while, few enough that the blocks in
// flight stay small next to the structures themselves and their bytes stay in cache until
// written.
constexpr std::size_t kBlockPairs = 16384;

// The bytes a block buffer starts with at most; a block needing more grows its buffer once
// (buffers are kept for the next blocks).
constexpr std::size_t kMaxInitialBuffer = std::size_t(64) << 20;

char* put(char* p, const std::string& s) {
  // No terminator is written, and the caller must already have room for the bytes.
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

template <std::size_t N>
char* put(char* p, const char (&s)[N]) {
  // N - 1 leaves out the literal's terminating zero.
  std::memcpy(p, s, N - 1);
  return p + N - 1;
}

// Right-aligns the `e - p` bytes written at p in `width` (moved right by the padding they
// lack); returns the end.
char* rightAligned(char* p, char* e, std::size_t width) {
  const std::size_t len = (std::size_t)(e - p);
  if (len >= width) return e;
  // For example, "1.5" in width 9 moves 6 places right behind 6 blanks; text as long as the width
  // or longer is left as it is.
  std::memmove(p + (width - len), p, len);
  std::memset(p, ' ', width - len);
  return p + width;
}

// A text cell padded to `width`: left-aligned names, then the two blanks between columns.
std::string paddedText(const std::string& text, std::size_t width) {
  std::string s = text;
  // Text longer than the width is kept whole.
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::size_t longest(const std::vector<std::string>& texts) {
  // 0 for no texts.
  std::size_t w = 0;
  for (const std::string& t : texts) w = std::max(w, t.size());
  return w;
}

// A block of formatted rows, its buffer kept from block to block.
struct ByteBlock {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0, capacity = 0;
  // Room for `more` bytes past what is written.
  char* room(std::size_t more) {
    if (size + more > capacity) {
      // Growth at least doubles: capacity 100, size 90 and more 50 give max(140, 200) = 200. The
      // written bytes are copied over, so any pointer returned earlier is no longer valid.
      const std::size_t grown = std::max(size + more, 2 * capacity);
      std::unique_ptr<char[]> bigger(new char[grown]);
      if (size) std::memcpy(bigger.get(), bytes.get(), size);
      bytes = std::move(bigger);
      capacity = grown;
    }
    return bytes.get() + size;
  }
};

}  // namespace

namespace detail {

PairRowBytes::PairRowBytes(const std::vector<std::string>& labels, const PairTableOptions& options)
    : format_(options.format), square_(options.square), specified_(options.specified) {
  const std::size_t n = labels.size();
  const std::size_t w = (std::size_t)pairLabelWidth(labels);
  refs_.resize(n);
  models_.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const EscapedName name(labels[k]);
    // Each label gets its prefix for both roles. A model's prefix carries its separator; a
    // reference's carries one only in the long layout, where a model follows it; square JSON needs
    // neither.
    switch (format_) {
      case OutputFormat::text:
        refs_[k] = paddedText(name.text, w);
        models_[k] = paddedText(name.text, w) + "  ";
        if (!square_) refs_[k] += "  ";
        break;
      case OutputFormat::csv:
        refs_[k] = name.csv;
        models_[k] = name.csv + ',';
        if (!square_) refs_[k] += ',';
        break;
      case OutputFormat::json:
        if (!square_) {
          // A long JSON line is one object, opened here and closed by end_.
          refs_[k] = "{\"ref\": " + name.json + ", \"model\": ";
          models_[k] = name.json + ", " + jsonString(options.valueName) + ": ";
        }
        break;
    }
  }
  // The row bound sums the widest pieces plus 8 bytes of slack; a number takes at most
  // kMaxNumberChars or its column width, whichever is more.
  std::size_t bound = longest(refs_) + 8;
  if (square_) {
    widths_.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      // Text columns are at least 9 wide or as wide as their label, while CSV and JSON pad
      // nothing.
      widths_[j] = format_ == OutputFormat::text ? std::max<std::size_t>(9, labels[j].size()) : 0;
      bound += 2 + std::max(widths_[j], kMaxNumberChars);
    }
  } else {
    const bool text = format_ == OutputFormat::text;
    valueWidth_ = text ? std::max<std::size_t>(9, options.valueName.size()) : 0;
    pairsWidth_ = text ? 5 : 0;
    mid_ = text ? "  " : format_ == OutputFormat::csv ? "," : ", \"pairs\": ";
    end_ = format_ == OutputFormat::json ? "}\n" : "\n";
    // The long layout writes n lines for one reference, so every piece counts n times.
    bound += n * (longest(models_) + std::max(valueWidth_, kMaxNumberChars) + mid_.size() +
                  std::max(pairsWidth_, kMaxNumberChars) + end_.size() + longest(refs_));
  }
  // rows() must never write more than this for one reference, since the caller reserves exactly
  // this much room before each call.
  rowBound_ = bound;
}

char* PairRowBytes::value(char* p, double v, std::size_t width) const {
  const bool none = std::isnan(v);
  // With specified_, the value is written as its float rounding; one that is finite as a double
  // but not as a float is written as missing.
  const float f = (float)v;
  switch (format_) {
    case OutputFormat::csv:
      // NaN is an empty field in CSV, null in JSON and "-" in text.
      if (none) return p;
      if (specified_) return std::isfinite(f) ? writeShortest(p, f) : p;
      return std::isfinite(v) ? writeShortest(p, v) : p;
    case OutputFormat::json:
      if (none) return put(p, "null");
      if (specified_) return std::isfinite(f) ? writeShortest(p, f) : put(p, "null");
      return writeJsonNumber(p, v);
    default:
      return rightAligned(p, none ? put(p, "-") : writeDefault(p, specified_ ? (double)f : v), width);
  }
}

char* PairRowBytes::rows(char* p, std::size_t i, const double* values, const uint32_t* pairs, bool firstRow) const {
  const std::size_t n = models_.size();
  if (square_) {
    if (format_ == OutputFormat::json) {
      // Square JSON gives one array per reference, with a comma before every array but the first
      // of the table.
      p = put(p, firstRow ? "\n  [" : ",\n  [");
      for (std::size_t j = 0; j < n; ++j) {
        if (j) p = put(p, ", ");
        p = value(p, values[j], 0);
      }
      *p++ = ']';
      return p;
    }
    // Square text and CSV: the reference label, then each value after its separator.
    p = put(p, refs_[i]);
    const bool text = format_ == OutputFormat::text;
    for (std::size_t j = 0; j < n; ++j) {
      p = text ? put(p, "  ") : put(p, ",");
      p = value(p, values[j], widths_[j]);
    }
    *p++ = '\n';
    return p;
  }
  // Long layout: one line per model for reference i.
  for (std::size_t j = 0; j < n; ++j) {
    p = put(p, refs_[i]);
    p = put(p, models_[j]);
    p = value(p, values[j], valueWidth_);
    p = put(p, mid_);
    // The pair count is right-aligned in pairsWidth_ before the line end.
    p = put(rightAligned(p, writeInteger(p, (int64_t)pairs[j]), pairsWidth_), end_);
  }
  return p;
}

}  // namespace detail
PairTableGaps writePairTable(const PairMatrix& matrix, const std::vector<std::string>& labels, std::size_t first,
                             std::size_t last, int threads, const PairTableOptions& options, std::ostream& out,
                             const std::function<void(uint64_t)>& progress) {
  const std::size_t n = matrix.size();
  const bool jsonSquare = options.square && options.format == OutputFormat::json;
  std::string head;
  // Square JSON opens one object: the labels, the first row's index, then the array of rows under
  // the value name.
  if (jsonSquare) {
    head += "{\"structures\": [";
    for (std::size_t j = 0; j < n; ++j) {
      if (j) head += ", ";
      appendJsonString(head, labels[j]);
    }
    head += "], \"first_row\": ";
    appendInteger(head, (int64_t)first);
    head += ", ";
    appendJsonString(head, options.valueName);
    head += ": [";
  } else {
    std::vector<Column> cols;
    if (options.square) {
      cols.push_back({"ref", kInAll, pairLabelWidth(labels), true});
      for (const std::string& l : labels) cols.push_back({l, kInAll, 9, false});
    } else {
      cols = pairLongColumns(labels, options.valueName);
    }
    // Every other layout starts with the column heading from RowFormat.
    RowFormat(options.format, std::move(cols), JsonRows::lines).appendStart(head, options.header);
  }
  out.write(head.data(), (std::streamsize)head.size());

  PairTableGaps gaps;
  // With no rows or no structures nothing is computed, but the head and any JSON tail are still
  // written.
  if (first < last && n > 0) {
    const detail::PairRowBytes rows(labels, options);
    // About kBlockPairs pairs per block, at least one row: n = 1000 gives 17 rows, and n = 50000
    // gives 1.
    const std::size_t perBlock = std::max<std::size_t>(1, (kBlockPairs + n - 1) / n);
    const std::size_t blocks = (last - first + perBlock - 1) / perBlock;
    const std::size_t workers = (std::size_t)std::max(1, threads);
    // At most 2 blocks per worker are formatted ahead of the writing.
    const std::size_t window = 2 * workers;
    // Each worker computes into buffers of its own and each slot of the window formats into a
    // buffer of its own, all sized by the first block and kept, so that no block allocates.
    struct Worker {
      std::vector<double> values;
      std::vector<uint32_t> pairs;
    };
    struct Slot {
      ByteBlock text;
      PairTableGaps gaps;
      std::size_t rows = 0;
    };
    std::vector<Worker> work(workers);
    // Block b formats into slot b % slots.size().
    std::vector<Slot> slots(std::min(window, blocks));
    const std::size_t initial = std::min(kMaxInitialBuffer, perBlock * rows.rowBound());
    uint64_t done = 0;
    detail::orderedPipeline(
        blocks, (int)workers, window,
        [&](std::size_t b, std::size_t w) {
          Worker& k = work[w];
          Slot& slot = slots[b % slots.size()];
          const std::size_t r0 = first + b * perBlock, r1 = std::min(last, r0 + perBlock);
          // A worker's buffers are sized on first use for a full block and kept.
          if (k.values.empty()) {
            k.values.resize(perBlock * n);
            k.pairs.resize(perBlock * n);
          }
          // One thread per block, since the pipeline's workers already run blocks side by side.
          matrix.computeBlock(r0, r1, 0, n, 1, k.values.data(), k.pairs.data());
          slot.text.size = 0;
          if (slot.text.capacity == 0) slot.text.room(initial);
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
            // Room for one row's bound is reserved before each row, and the size then follows the
            // end that rows() returns.
            char* p = slot.text.room(rows.rowBound());
            // i == first tells square JSON to leave out the comma before the table's first array.
            slot.text.size = (std::size_t)(rows.rows(p, i, row, pairs, i == first) - slot.text.bytes.get());
          }
        },
        [&](std::size_t b) {
          Slot& slot = slots[b % slots.size()];
          out.write(slot.text.bytes.get(), (std::streamsize)slot.text.size);
          if (slot.gaps.missing) {
            // The first slot with a gap supplies the position; later slots add only their count.
            if (gaps.missing == 0) gaps = slot.gaps;
            else gaps.missing += slot.gaps.missing;
          }
          // Progress is the running total of pairs written.
          done += (uint64_t)slot.rows * n;
          if (progress) progress(done);
          return true;
        });
  }
  if (jsonSquare) {
    // With rows written the closing bracket goes on a new line.
    const char* tail = last > first ? "\n]}\n" : "]}\n";
    out.write(tail, (std::streamsize)std::char_traits<char>::length(tail));
  }
  return gaps;
}

}  // namespace vornask
