// Throughput of the vornask command's reading and pairing on two large generated PDB files, and
// of readpdbstructurex on the same input. The files come from make_big_pdb
// (VORNASK_BENCH_PDB1/2, default /tmp/vornask_big1.pdb and /tmp/vornask_big2.pdb).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "structure/pdb_reader.hpp"
#include "tool/rmsd_tool.hpp"

using namespace vornask;

namespace {

std::string pathFrom(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  return v ? v : fallback;
}

long fileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

void BM_ToolReadAndPair(benchmark::State& state) {
  const std::string a = pathFrom("VORNASK_BENCH_PDB1", "/tmp/vornask_big1.pdb");
  const std::string b = pathFrom("VORNASK_BENCH_PDB2", "/tmp/vornask_big2.pdb");
  const long bytes = fileSize(a) + fileSize(b);
  if (fileSize(a) < 0 || fileSize(b) < 0) {
    state.SkipWithError("run make_big_pdb /tmp/vornask_big1.pdb /tmp/vornask_big2.pdb first");
    return;
  }
  for (auto _ : state) {
    CaTrace t1, t2;
    readCaTrace(a.c_str(), t1);
    readCaTrace(b.c_str(), t2);
    benchmark::DoNotOptimize(pairedCaRmsd(t1.ca, t2.ca, t1.residues));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_ToolReadAndPair)->Unit(benchmark::kMillisecond);

void BM_ReadPdbStructureX(benchmark::State& state) {
  const std::string a = pathFrom("VORNASK_BENCH_PDB1", "/tmp/vornask_big1.pdb");
  if (fileSize(a) < 0) {
    state.SkipWithError("run make_big_pdb first");
    return;
  }
  for (auto _ : state) {
    Model m;
    readpdbstructurex(a.c_str(), m);
    benchmark::DoNotOptimize(m.chains.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileSize(a));
}
BENCHMARK(BM_ReadPdbStructureX)->Unit(benchmark::kMillisecond);

// The same read once the process keeps its freed heap: what a program that reads many files sees.
// The difference to the run above is the kernel's first touch of the ~200 MB of records.
void BM_ReadPdbStructureX_WarmHeap(benchmark::State& state) {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  {
    Model warmUp;  // one untimed read leaves its freed pages in the heap
    readpdbstructurex(pathFrom("VORNASK_BENCH_PDB1", "/tmp/vornask_big1.pdb").c_str(), warmUp);
  }
  BM_ReadPdbStructureX(state);
}
BENCHMARK(BM_ReadPdbStructureX_WarmHeap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
