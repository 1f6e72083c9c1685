// Reading one large PDB file on 1 and 2 threads: the faithful table (what vornask.read_structure
// reads), readStructure's Model and the reader-rules table, plain and gzip-compressed. The file is
// VORNASK_BENCH_BIG_PDB (default /tmp/vornask_replicated.pdb, made by
// bench/make_replicated_pdb.py); its .gz form is VORNASK_BENCH_BIG_PDB with ".gz" appended.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "core/threads.hpp"
#include "structure/atom_table.hpp"
#include "structure/faithful_reading.hpp"
#include "structure/structure_file.hpp"

using namespace vornask;

namespace {

std::string inputPath(bool gz) {
  const char* v = std::getenv("VORNASK_BENCH_BIG_PDB");
  return std::string(v ? v : "/tmp/vornask_replicated.pdb") + (gz ? ".gz" : "");
}

// Runs `read` on the file with state.range(0) threads, range(1) 1 for the compressed file.
template <class Read>
void measure(benchmark::State& state, Read&& read) {
  const std::string path = inputPath(state.range(1) != 0);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    state.SkipWithError(("no input file " + path + " (run bench/make_replicated_pdb.py)").c_str());
    return;
  }
  setThreads(static_cast<int>(state.range(0)));
  std::size_t atoms = 0;
  for (auto _ : state) {
    atoms = read(path);
    if (atoms == 0) state.SkipWithError("read failed");
  }
  setThreads(1);
  state.counters["atoms"] = static_cast<double>(atoms);
}

void BM_FaithfulTable(benchmark::State& state) {
  AtomTable t;
  std::string reason;
  measure(state, [&](const std::string& path) -> std::size_t {
    return readFaithfulTable(path.c_str(), ReadOptions(), t, reason) ? t.atomCount() : 0;
  });
}

void BM_ReadStructureModel(benchmark::State& state) {
  measure(state, [&](const std::string& path) -> std::size_t {
    Model m;
    if (!readStructure(path, m)) return 0;
    std::size_t n = 0;
    for (const Chain& c : m.chains)
      for (const Residue& r : c.residues) n += r.atoms.size();
    return n;
  });
}

void BM_ReaderRulesTable(benchmark::State& state) {
  AtomTable t;
  std::string reason;
  measure(state, [&](const std::string& path) -> std::size_t {
    return readAtomTable(path.c_str(), t, reason) ? t.atomCount() : 0;
  });
}

// {threads, compressed}
#define VK_READ_ARGS ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_FaithfulTable)->VK_READ_ARGS;
BENCHMARK(BM_ReadStructureModel)->VK_READ_ARGS;
BENCHMARK(BM_ReaderRulesTable)->VK_READ_ARGS;

}  // namespace

BENCHMARK_MAIN();
