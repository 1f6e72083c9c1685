// Speed of the row writer: the matrix command's long csv table (ref, model, rmsd, pairs), one
// block of 65,536 rows formatted into a byte buffer on one thread, as the command does per block;
// bytes per second is the figure (the text and json forms too, and the square csv matrix). The
// BM_Pair* cases time the matrix command's own row formatter on the same rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "compare/pair_table.hpp"
#include "core/row_output.hpp"
#include "tests/support/lcg.hpp"

using namespace vornask;

namespace {

constexpr std::size_t kFiles = 256, kRows = 65536;

// File names like a set of models, and RMSD values with every digit (doubles from a superposed
// measure), a few of them missing.
struct Data {
  std::vector<std::string> labels;
  std::vector<EscapedName> names;
  std::vector<double> values;
  std::vector<uint32_t> pairs;
};

const Data& data() {
  static const Data d = [] {
    Data d;
    vk_test::Lcg64 rng(7);
    for (std::size_t k = 0; k < kFiles; ++k) d.labels.push_back("models/run_" + std::to_string(1000 + k) + ".pdb");
    for (const std::string& l : d.labels) d.names.emplace_back(l);
    for (std::size_t k = 0; k < kRows; ++k) {
      d.values.push_back(k % 997 == 0 ? std::nan("") : 20.0 * rng.uniform());
      d.pairs.push_back(100);
    }
    return d;
  }();
  return d;
}

void longTable(benchmark::State& state, OutputFormat format) {
  const Data& d = data();
  const RowFormat layout(format,
                         {{"ref", kInAll, 24, true}, {"model", kInAll, 24, true}, {"rmsd", kInAll, 9, false},
                          {"pairs", kInAll, 0, false}},
                         JsonRows::lines);
  std::string out;
  Cell cells[4];
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    for (std::size_t k = 0; k < kRows; ++k) {
      cells[0] = Cell::name(d.names[(k / kFiles) % kFiles]);
      cells[1] = Cell::name(d.names[k % kFiles]);
      cells[2] = std::isnan(d.values[k]) ? Cell::none() : Cell::of(d.values[k]);
      cells[3] = Cell::of((int64_t)d.pairs[k]);
      layout.appendRow(out, cells, 4, 0);
    }
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
  }
  state.SetBytesProcessed((int64_t)bytes);
  state.counters["rows/s"] = benchmark::Counter((double)state.iterations() * kRows, benchmark::Counter::kIsRate);
}

void BM_LongCsv(benchmark::State& state) { longTable(state, OutputFormat::csv); }
void BM_LongText(benchmark::State& state) { longTable(state, OutputFormat::text); }
void BM_LongJson(benchmark::State& state) { longTable(state, OutputFormat::json); }

void BM_SquareCsv(benchmark::State& state) {
  const Data& d = data();
  std::vector<Column> cols = {{"ref", kInAll, 24, true}};
  for (const std::string& l : d.labels) cols.push_back({l, kInAll, 9, false});
  const RowFormat layout(OutputFormat::csv, cols, JsonRows::lines);
  std::vector<Cell> cells(kFiles + 1);
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    for (std::size_t r = 0; r < kRows / kFiles; ++r) {
      cells[0] = Cell::name(d.names[r % kFiles]);
      for (std::size_t j = 0; j < kFiles; ++j) {
        const double v = d.values[r * kFiles + j];
        cells[j + 1] = std::isnan(v) ? Cell::none() : Cell::of(v);
      }
      layout.appendRow(out, cells.data(), cells.size(), 0);
    }
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
  }
  state.SetBytesProcessed((int64_t)bytes);
}

// The pair tables' formatter: kRows / kFiles table rows of kFiles pairs (long) or values (square)
// into one buffer.
void pairRows(benchmark::State& state, OutputFormat format, bool square) {
  const Data& d = data();
  PairTableOptions o;
  o.format = format;
  o.square = square;
  const detail::PairRowBytes rows(d.labels, o);
  const std::size_t tableRows = kRows / kFiles;
  std::vector<char> out(tableRows * rows.rowBound());
  std::size_t bytes = 0;
  for (auto _ : state) {
    char* p = out.data();
    for (std::size_t r = 0; r < tableRows; ++r)
      p = rows.rows(p, r % kFiles, &d.values[r * kFiles], &d.pairs[r * kFiles], r == 0);
    benchmark::DoNotOptimize(out.data());
    bytes += (std::size_t)(p - out.data());
  }
  state.SetBytesProcessed((int64_t)bytes);
  state.counters["rows/s"] = benchmark::Counter((double)state.iterations() * kRows, benchmark::Counter::kIsRate);
}

void BM_PairLongCsv(benchmark::State& state) { pairRows(state, OutputFormat::csv, false); }
void BM_PairLongText(benchmark::State& state) { pairRows(state, OutputFormat::text, false); }
void BM_PairLongJson(benchmark::State& state) { pairRows(state, OutputFormat::json, false); }
void BM_PairSquareCsv(benchmark::State& state) { pairRows(state, OutputFormat::csv, true); }

}  // namespace

BENCHMARK(BM_PairLongCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairLongText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairLongJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairSquareCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquareCsv)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
