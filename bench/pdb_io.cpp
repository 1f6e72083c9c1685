// Throughput of writing a 600,000-atom model with writePDBStructure and of reading the written
// file back with readpdbstructurex. The file goes to VORNASK_BENCH_OUT (default
// /tmp/vornask_bench_pdb_io.pdb).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"
#include "tests/support/lcg.hpp"

using namespace vornask;

namespace {

// The count both stops model generation and is reported as the atoms counter: 600,000 atoms make
// 75,000 residues of eight, so 75 full chains of 1000 residues.
constexpr int kAtoms = 600000;

// With VORNASK_BENCH_OUT unset, both benchmarks write and read the same fixed file, so each run
// overwrites the last.
std::string outPath() {
  const char* v = std::getenv("VORNASK_BENCH_OUT");
  return v ? v : "/tmp/vornask_bench_pdb_io.pdb";
}

// Gets the byte length by seeking to the end and reading the position, and gives -1 when the file
// cannot be opened.
long fileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

// Residues of eight heavy atoms in chains of 1000 residues, coordinates spread over +-500 A.
const Model& bigModel() {
  // The static lambda builds the model once, on the first call, and both benchmarks share it; seed
  // 12345 gives the same coordinates in every run.
  static const Model model = [] {
    static const char* names[8] = {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " CD ", " NE "};
    static const char* codes = "ACDEFGHIKLMNPQRSTVWY";
    Model m;
    vk_test::Lcg32 rng(12345);
    auto next = [&rng] { return rng.uniformFloat() * 1000.0f - 500.0f; };
    int atoms = 0;
    // Chain ids come from c % 26, so the 27th chain is 'A' again; the atoms < kAtoms checks in
    // every loop stop generation mid-residue when kAtoms is not a multiple of eight.
    for (int c = 0; atoms < kAtoms; ++c) {
      Chain chain;
      chain.id = std::string(1, char('A' + c % 26));
      for (int r = 1; r <= 1000 && atoms < kAtoms; ++r) {
        Residue res;
        res.num = r;
        res.icode = " ";
        res.name = std::string(1, codes[r % 20]);
        for (int k = 0; k < 8 && atoms < kAtoms; ++k, ++atoms) {
          Atom a;
          a.record = "ATOM  ";
          a.name = names[k];
          a.altloc = " ";
          a.xyz = {next(), next(), next()};
          res.atoms.push_back(a);
        }
        chain.residues.push_back(res);
      }
      m.chains.push_back(chain);
    }
    return m;
  }();
  return model;
}

void BM_WritePDBStructure(benchmark::State& state) {
  const Model& m = bigModel();
  const std::string path = outPath();
  // Every iteration rewrites the whole file; the byte rate uses the size of the file left by the
  // last one.
  for (auto _ : state) writePDBStructure("unused", m, path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileSize(path));
  state.counters["atoms"] = kAtoms;
}
BENCHMARK(BM_WritePDBStructure)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBackPdbStructureX(benchmark::State& state) {
  const std::string path = outPath();
  // Writing the file first, untimed, makes this read independent of whether the write benchmark
  // ran.
  writePDBStructure("unused", bigModel(), path);
  const long bytes = fileSize(path);
  for (auto _ : state) {
    Model m;
    readpdbstructurex(path.c_str(), m);
    benchmark::DoNotOptimize(m.chains.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_ReadBackPdbStructureX)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
