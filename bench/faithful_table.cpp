// Reading the atom table of a large PDB file: with the reader's rules (readPdbAtomTable) and as
// the file records it (readFaithfulTable, default options). The file is VORNASK_BENCH_PDB
// (default /tmp/vornask_big1.pdb, made by scripts/bench-tool or bench/tools/make_big_pdb).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "structure/atom_table.hpp"
#include "structure/faithful_reading.hpp"

using namespace vornask;

namespace {

// When VORNASK_BENCH_PDB is set, its value replaces the default path, so the same binary can time
// any file.
std::string inputPath() {
  const char* v = std::getenv("VORNASK_BENCH_PDB");
  return v ? v : "/tmp/vornask_big1.pdb";
}

// Only checks that the file exists, before any timing; a missing file skips the benchmark with a
// hint rather than timing reads that fail.
bool haveInput(benchmark::State& state, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    state.SetBytesProcessed(0);
    return true;
  }
  state.SkipWithError(("no input file " + path + " (run scripts/bench-tool once)").c_str());
  return false;
}

// Throughput is counted as the file's size per iteration: 40 iterations of a 16 MB file count as
// 640 MB. The atom count comes from the table of the last read.
void finish(benchmark::State& state, const std::string& path, std::size_t atoms) {
  struct stat st;
  ::stat(path.c_str(), &st);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * st.st_size);
  state.counters["atoms"] = static_cast<double>(atoms);
}

void BM_ReaderRulesTable(benchmark::State& state) {
  const std::string path = inputPath();
  if (!haveInput(state, path)) return;
  // One table serves every iteration, so each read after the first goes into a table that has
  // already been filled once.
  AtomTable t;
  for (auto _ : state) {
    if (!readPdbAtomTable(path.c_str(), t)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(t.xyz.data());
  }
  finish(state, path, t.atomCount());
}

void BM_FaithfulTable(benchmark::State& state) {
  const std::string path = inputPath();
  if (!haveInput(state, path)) return;
  AtomTable t;
  std::string reason;
  for (auto _ : state) {
    // On failure, the reader's own reason becomes the skip message.
    if (!readFaithfulTable(path.c_str(), ReadOptions(), t, reason)) state.SkipWithError(reason.c_str());
    benchmark::DoNotOptimize(t.xyz.data());
  }
  finish(state, path, t.atomCount());
}

}  // namespace

// Each benchmark runs for at least two seconds, so a file that is slow to read is still read
// several times.
BENCHMARK(BM_ReaderRulesTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FaithfulTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
