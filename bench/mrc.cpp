// Map loading and resampling: readMRCandResize against one bulk read of the same file, and
// resize of a 128^3 map to a 1.5x finer grid with its peak memory, and a gzip-compressed map read
// with and without checking its stream to the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "density/mrc_reader.hpp"
#include "density/resampling.hpp"
#include "structure/inflating_stream.hpp"

using namespace vornask;

namespace {

const int kN = 256;

// Writes an n^3 whole-cell map (1 A voxels) in the given byte order, once per process.
std::string mapFile(bool bigEndian) {
  // The 64 MiB test maps go to the temporary directory, not wherever the benchmark is started.
  const std::string path = (std::filesystem::temp_directory_path() / (bigEndian ? "vornask_bench_mrc_be.mrc" : "vornask_bench_mrc_le.mrc")).string();
  static bool written[2] = {false, false};
  if (written[bigEndian]) return path;
  ElectronDensity ed;
  ed.density.dimension(kN, kN, kN);
  for (std::size_t i = 0; i < ed.density.size(); ++i) ed.density[i] = std::sin(0.001f * (float)i);
  ed.cellGrid = {kN, kN, kN};
  ed.cellDim = {(float)kN, (float)kN, (float)kN};
  ed.cellAngles = {90, 90, 90};
  ed.writeMRC(path);
  if (bigEndian) {
    // Reverse every 32-bit word of the little-endian file (the map word is bytes, keep it).
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    for (std::size_t off = 0; off + 4 <= bytes.size(); off += 4) {
      if (off == 208 || off == 212) continue;
      std::swap(bytes[off], bytes[off + 3]);
      std::swap(bytes[off + 1], bytes[off + 2]);
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
  }
  written[bigEndian] = true;
  return path;
}

struct QuietStdout {
  std::streambuf* old;
  QuietStdout() : old(std::cout.rdbuf(nullptr)) {}
  ~QuietStdout() {
    std::cout.rdbuf(old);
    std::cout.clear();
  }
};

// Baseline: the whole file into memory with one read. Arg 1: into one buffer kept across
// iterations (no page faults after the first); arg 0: into memory allocated afresh each time.
void BM_BulkRead(benchmark::State& state) {
  const bool reuse = state.range(0) != 0;
  const std::string path = mapFile(false);
  int64_t size = 0;
  std::unique_ptr<char[]> kept;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    size = (int64_t)in.tellg();
    in.seekg(0);
    std::unique_ptr<char[]> fresh;
    if (reuse && !kept) kept.reset(new char[(std::size_t)size]);
    if (!reuse) fresh.reset(new char[(std::size_t)size]);
    char* buf = reuse ? kept.get() : fresh.get();
    in.read(buf, (std::streamsize)size);
    benchmark::DoNotOptimize(buf);
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.SetLabel(reuse ? "kept buffer" : "fresh buffer");
}
BENCHMARK(BM_BulkRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// readMRCandResize without resampling. Args: big-endian?, object kept across iterations?
// (a kept object re-uses its map storage, as the kept buffer of the baseline does).
void BM_ReadMRC(benchmark::State& state) {
  const bool big = state.range(0) != 0;
  const bool reuse = state.range(1) != 0;
  const std::string path = mapFile(big);
  ElectronDensity kept;
  for (auto _ : state) {
    ElectronDensity fresh;
    ElectronDensity& ed = reuse ? kept : fresh;
    bool ok;
    {
      QuietStdout quiet;
      ok = ed.readMRCandResize(path, 0.0f, 0.0f);
    }
    if (!ok || ed.density.size() != (std::size_t)kN * kN * kN) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(ed.density.data());
  }
  state.SetBytesProcessed(state.iterations() * 4 * (int64_t)kN * kN * kN);
  state.SetLabel(std::string(big ? "big-endian" : "little-endian") +
                 (reuse ? ", kept object" : ", fresh object"));
}
BENCHMARK(BM_ReadMRC)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// Peak resident memory since the last reset, in MiB (Linux).
double peakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_Resize128To192(benchmark::State& state) {
  const int n = 128;
  ElectronDensity base;
  base.density.dimension(n, n, n);
  for (std::size_t i = 0; i < base.density.size(); ++i) base.density[i] = std::cos(0.01f * (float)i);
  base.cellGrid = {n, n, n};
  base.cellDim = {(float)n, (float)n, (float)n};
  base.cellAngles = {90, 90, 90};
  double before = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ElectronDensity ed = base;
    resetPeak();
    before = peakMiB();
    state.ResumeTiming();
    {
      QuietStdout quiet;
      ed.resize(1.0f / 1.5f);
    }
    state.PauseTiming();
    peak = peakMiB();
    if (ed.density.u1() != 192) state.SkipWithError("unexpected grid");
    state.ResumeTiming();
  }
  state.counters["peak_MiB"] = peak;
  state.counters["peak_over_start_MiB"] = peak - before;
}
BENCHMARK(BM_Resize128To192)->Unit(benchmark::kMillisecond)->Iterations(3);

// A gzip-compressed copy of the little-endian map (by the gzip program), once per process.
std::string gzipMapFile() {
  const std::string plain = mapFile(false);
  const std::string path = plain.substr(0, plain.size() - 4) + "_gzip.mrc";
  static bool written = false;
  if (written) return path + ".gz";
  std::filesystem::copy_file(plain, path, std::filesystem::copy_options::overwrite_existing);
  if (std::system(("gzip -f -6 '" + path + "'").c_str()) != 0) std::cerr << "gzip failed\n";
  written = true;
  return path + ".gz";
}

// Reading a gzip-compressed map: the whole load, which decompresses the rest of the stream after
// the data and checks its CRC and length (arg 1), against the same decompression and load left
// where the data end (arg 0); the difference is the cost of checking the file to its end.
void BM_GzipMapRead(benchmark::State& state) {
  const bool checked = state.range(0) != 0;
  const std::string path = gzipMapFile();
  QuietStdout quiet;
  bool ok = true;
  for (auto _ : state) {
    ElectronDensity map;
    if (checked) {
      ok = map.readMRCandResize(path, 0.0f, 0.0f) && ok;
    } else {
      detail::InflatingStreamBuf inflated(path, std::uint64_t(1) << 33);
      std::istream in(&inflated);
      ok = map.readMRCandResize(in, path, 0.0f, 0.0f) && ok;
    }
    benchmark::DoNotOptimize(map.density.data());
  }
  if (!ok) state.SkipWithError("the map did not load");
}
BENCHMARK(BM_GzipMapRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);


}  // namespace

BENCHMARK_MAIN();
