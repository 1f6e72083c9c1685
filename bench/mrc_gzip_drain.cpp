// Reading a gzip-compressed MRC map: the whole load (the rest of the stream decompressed and its
// CRC and length checked after the data) against the same load stopped once the data are read.
// The difference is the cost of checking the compressed file to its end. Cases: a map whose data
// end the stream, and one followed by 32 MiB of extra bytes inside the stream.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "structure/inflating_stream.hpp"

using namespace vornask;

namespace {

const int kN = 128;

// A 128^3 map (8 MiB of floats), gzip-compressed by the gzip program; `extra` bytes of zeros
// after the map inside the stream. Written once per process into the temporary directory.
std::string gzipMap(std::size_t extra) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vornask_bench_drain_" + std::to_string(extra) + ".mrc")).string();
  static std::vector<std::string> done;
  for (const std::string& d : done)
    if (d == path) return path + ".gz";
  ElectronDensity ed;
  ed.density.dimension(kN, kN, kN);
  for (std::size_t i = 0; i < ed.density.size(); ++i) ed.density[i] = std::sin(0.001f * (float)i);
  ed.cellGrid = {kN, kN, kN};
  ed.cellDim = {(float)kN, (float)kN, (float)kN};
  ed.cellAngles = {90, 90, 90};
  ed.writeMRC(path);
  if (extra) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const std::vector<char> zeros(extra, 0);
    out.write(zeros.data(), (std::streamsize)zeros.size());
  }
  if (std::system(("gzip -f -6 '" + path + "'").c_str()) != 0) std::cerr << "gzip failed\n";
  done.push_back(path);
  return path + ".gz";
}

struct QuietStdout {
  std::streambuf* old;
  QuietStdout() : old(std::cout.rdbuf(nullptr)) {}
  ~QuietStdout() { std::cout.rdbuf(old); }
};

const std::uint64_t kLargest = std::uint64_t(1) << 33;

void BM_GzipMapCheckedToItsEnd(benchmark::State& state) {
  const std::string path = gzipMap((std::size_t)state.range(0));
  QuietStdout quiet;
  bool ok = true;
  for (auto _ : state) {
    ElectronDensity map;
    ok = map.readMRCandResize(path, 0.0f, 0.0f) && ok;
    benchmark::DoNotOptimize(map.density.data());
  }
  if (!ok) state.SkipWithError("the map did not load");
}
BENCHMARK(BM_GzipMapCheckedToItsEnd)->Arg(0)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

// The same decompression and load, the stream left where the data end.
void BM_GzipMapStoppedAfterTheData(benchmark::State& state) {
  const std::string path = gzipMap((std::size_t)state.range(0));
  QuietStdout quiet;
  bool ok = true;
  for (auto _ : state) {
    ElectronDensity map;
    detail::InflatingStreamBuf inflated(path, kLargest);
    std::istream in(&inflated);
    ok = map.readMRCandResize(in, path, 0.0f, 0.0f) && ok;
    benchmark::DoNotOptimize(map.density.data());
  }
  if (!ok) state.SkipWithError("the map did not load");
}
BENCHMARK(BM_GzipMapStoppedAfterTheData)->Arg(0)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
