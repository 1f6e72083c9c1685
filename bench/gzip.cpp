// Inflating gzip-compressed structure text: zlib in blocks (as the readers do) against
// libdeflate's whole-buffer decompression, and the line reader on plain and compressed files.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if defined(VORNASK_BENCH_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include "structure/input_file.hpp"
#include "structure/line_reader.hpp"

using namespace vornask;
using detail::LineReader;

namespace {

// PDB text like that of the tool benchmark (bench/tools/make_big_pdb), 200,000 atoms (16 MB).
const std::string& pdbText() {
  // Built once, on first use. The linear congruential step wraps in unsigned arithmetic from a
  // fixed seed, so the text is the same on every run.
  static const std::string text = [] {
    std::string t;
    const char* names[] = {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " CD ", " NE "};
    unsigned state = 12345;
    char line[128];
    for (long i = 0; i < 200000; ++i) {
      state = state * 1103515245u + 12345u;
      // Eight atoms per residue, named in turn from names.
      const long res = i / 8;
      // x and y take different bit ranges of the state and run from -100 to 99.999; z follows the
      // residue number and runs from 0 to 199.9.
      const float x = static_cast<float>((state >> 8) % 200000) / 1000.0f - 100.0f;
      const float y = static_cast<float>((state >> 4) % 200000) / 1000.0f - 100.0f;
      const float z = static_cast<float>(res % 2000) / 10.0f;
      // The serial wraps at 100,000 and the residue number runs from 1 to 9,999, so both fit their
      // fixed columns. The chain letter moves on every 9,999 residues, which gives A to C for
      // these 25,000 residues. The element is the name's second character, C for " CA ".
      std::snprintf(line, sizeof line, "ATOM  %5ld %-4s ARG %c%4ld    %8.3f%8.3f%8.3f  1.00 20.00           %c  \n",
                    (i + 1) % 100000, names[i % 8], static_cast<char>('A' + (res / 9999) % 26), res % 9999 + 1, x, y,
                    z, names[i % 8][1]);
      t += line;
    }
    return t;
  }();
  return text;
}

std::string gzipText(const std::string& data, int level) {
  z_stream zs{};
  // Window bits of 16 plus MAX_WBITS make zlib write a gzip header and trailer rather than a zlib
  // stream.
  deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound sizes the output for the whole input, so the single Z_FINISH call below can
  // complete the stream; the string is then cut to total_out.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The compressed text (gzip's default level 6).
const std::string& gz() {
  static const std::string g = gzipText(pdbText(), 6);
  return g;
}

// Writes under TMPDIR, or /tmp when TMPDIR is unset, replacing any earlier file of that name.
std::string writeScratch(const char* name, const std::string& bytes) {
  const char* dir = std::getenv("TMPDIR");
  const std::string path = std::string(dir ? dir : "/tmp") + "/vornask_bench_gzip_" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// zlib inflating from memory into a 1 MiB block, the way the readers decompress.
void BM_ZlibInflateInBlocks(benchmark::State& state) {
  const std::string& in = gz();
  std::unique_ptr<unsigned char[]> block(new unsigned char[1 << 20]);
  for (auto _ : state) {
    z_stream zs{};
    // 16 plus MAX_WBITS makes inflate expect a gzip-wrapped stream.
    inflateInit2(&zs, 16 + MAX_WBITS);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    std::size_t total = 0;
    int rc = Z_OK;
    // Each pass rewrites the same block from its start and keeps only the byte count. The loop
    // ends on Z_STREAM_END once the member is done, or on any other non-Z_OK code.
    while (rc == Z_OK) {
      zs.next_out = block.get();
      zs.avail_out = 1 << 20;
      rc = inflate(&zs, Z_NO_FLUSH);
      total += (1 << 20) - zs.avail_out;
    }
    inflateEnd(&zs);
    benchmark::DoNotOptimize(total);
  }
  // Bytes processed are uncompressed text bytes, so every benchmark in this file reports its rate
  // on the same measure.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pdbText().size()));
}
BENCHMARK(BM_ZlibInflateInBlocks)->Unit(benchmark::kMillisecond);

#if defined(VORNASK_BENCH_LIBDEFLATE)
// libdeflate needs the whole output at once: its size from the member's trailer, one buffer.
void BM_LibdeflateWholeBuffer(benchmark::State& state) {
  const std::string& in = gz();
  // The decompressor is made once and reused, so its setup is not timed.
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // The buffer is exactly the size of the text, which is known here; libdeflate needs the whole
  // output space up front.
  std::vector<char> out(pdbText().size());
  for (auto _ : state) {
    std::size_t got = 0;
    libdeflate_gzip_decompress(d, in.data(), in.size(), out.data(), out.size(), &got);
    benchmark::DoNotOptimize(got);
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pdbText().size()));
}
BENCHMARK(BM_LibdeflateWholeBuffer)->Unit(benchmark::kMillisecond);
#endif

// The line reader over a file, counting lines: plain (arg 0) or gzip-compressed (arg 1).
void BM_LineReader(benchmark::State& state) {
  // The scratch file is written before the loop, so the writing is not timed, and each argument
  // gets its own file name.
  const std::string path = state.range(0) ? writeScratch("lines.pdb.gz", gz()) : writeScratch("lines.pdb", pdbText());
  for (auto _ : state) {
    LineReader reader(path.c_str(), 4096);
    std::string_view line;
    std::size_t lines = 0;
    while (reader.next(line)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pdbText().size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_LineReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
