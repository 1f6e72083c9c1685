// Reading one structure in its four forms (PDB, mmCIF, either gzip-compressed): the command's
// one-pass alpha-carbon read and the whole Model, per byte of (decompressed) text.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "structure/cif_writer.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/structure_file.hpp"
#include "tool/rmsd_tool.hpp"

using namespace vornask;

namespace {

// Every scratch file goes under $TMPDIR, or /tmp when it is unset, and shares one fixed prefix, so
// each run reuses and overwrites the same paths.
std::string scratch(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/vornask_bench_formats_" + name;
}

// Finds the size by seeking to the end. A file that cannot be opened counts as 0 bytes, which
// leaves the byte rates at zero instead of stopping the run.
long fileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

// Copies in 64 KiB chunks into a gzip stream at level 6 ("wb6"). If either file fails to open, the
// loop never runs, and each handle is closed only if it was opened.
void gzipFile(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  gzFile out = gzopen(to.c_str(), "wb6");
  char buf[1 << 16];
  std::size_t n;
  while (in && out && (n = std::fread(buf, 1, sizeof buf, in)) > 0) gzwrite(out, buf, static_cast<unsigned>(n));
  if (in) std::fclose(in);
  if (out) gzclose(out);
}

// 200,000 atoms as in the command's benchmark files (bench/tools/make_big_pdb), in four files.
struct Files {
  std::string pdb = scratch("s.pdb"), cif = scratch("s.cif"), pdbGz = scratch("s.pdb.gz"), cifGz = scratch("s.cif.gz");
  long pdbBytes = 0, cifBytes = 0;
  // The order matters because all other forms come from the PDB written first: the mmCIF is that
  // PDB read back and rewritten, and both gzip files compress the finished texts.
  Files() {
    std::FILE* out = std::fopen(pdb.c_str(), "wb");
    const char* names[] = {" N  ", " CA ", " C  ", " O  ", " CB ", " CG ", " CD ", " NE "};
    unsigned state = 12345;
    // There are eight atoms per residue. For example, i = 17 gives residue index 2, name " CA ",
    // serial 18, residue number 3, chain 'A' and element column 'C'.
    for (long i = 0; out && i < 200000; ++i) {
      // The fixed seed makes every run write the same coordinates: x and y fall in [-100, 100)
      // from different bits of the state, and z repeats every 2,000 residues.
      state = state * 1103515245u + 12345u;
      const long res = i / 8;
      const float x = static_cast<float>((state >> 8) % 200000) / 1000.0f - 100.0f;
      const float y = static_cast<float>((state >> 4) % 200000) / 1000.0f - 100.0f;
      const float z = static_cast<float>(res % 2000) / 10.0f;
      // Serials wrap at 100,000 to fit five columns, and residue numbers run 1-9999 with the chain
      // letter stepping after each 9,999 residues, so the 25,000 residues span chains A to C.
      std::fprintf(out, "ATOM  %5ld %-4s ARG %c%4ld    %8.3f%8.3f%8.3f  1.00 20.00           %c  \n",
                   (i + 1) % 100000, names[i % 8], static_cast<char>('A' + (res / 9999) % 26), res % 9999 + 1, x, y, z,
                   names[i % 8][1]);
    }
    if (out) std::fclose(out);
    Model m;
    readStructure(pdb, m);
    writeStructureCif(cif, m);
    gzipFile(pdb, pdbGz);
    gzipFile(cif, cifGz);
    // Only the uncompressed sizes are kept, so the gzip forms are also rated per byte of text.
    pdbBytes = fileSize(pdb);
    cifBytes = fileSize(cif);
  }
  // This runs at static destruction, after every benchmark has finished.
  ~Files() {
    for (const std::string* p : {&pdb, &cif, &pdbGz, &cifGz}) std::remove(p->c_str());
  }
  // Forms 0-3 are pdb, mmcif, pdb.gz and mmcif.gz, in the order of kForms; any other value gives
  // the mmCIF gzip path.
  const std::string& path(int form) const { return form == 0 ? pdb : form == 1 ? cif : form == 2 ? pdbGz : cifGz; }
  long textBytes(int form) const { return form % 2 == 0 ? pdbBytes : cifBytes; }
};

// The files are built on the first call, which comes before any timed loop.
const Files& files() {
  static const Files f;
  return f;
}

const char* kForms[] = {"pdb", "mmcif", "pdb.gz", "mmcif.gz"};

// The command's read of one file: residue count and alpha carbons.
void BM_CaTrace(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  const std::string& path = files().path(form);
  for (auto _ : state) {
    CaTrace t;
    if (!readCaTrace(path.c_str(), t)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(t.ca.data());
  }
  state.SetLabel(kForms[form]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * files().textBytes(form));
}
BENCHMARK(BM_CaTrace)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The whole Model.
void BM_ReadStructure(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  const std::string& path = files().path(form);
  for (auto _ : state) {
    Model m;
    if (!readStructure(path, m)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(m.chains.data());
  }
  state.SetLabel(kForms[form]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * files().textBytes(form));
}
// Only forms 0 and 1, the uncompressed texts.
BENCHMARK(BM_ReadStructure)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Writing the Model as mmCIF.
void BM_WriteStructureCif(benchmark::State& state) {
  // The model is read once outside the timing, and each iteration overwrites the same scratch
  // file.
  Model m;
  readStructure(files().pdb, m);
  const std::string out = scratch("written.cif");
  for (auto _ : state)
    if (!writeStructureCif(out, m)) state.SkipWithError("write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * files().cifBytes);
  std::remove(out.c_str());
}
BENCHMARK(BM_WriteStructureCif)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
