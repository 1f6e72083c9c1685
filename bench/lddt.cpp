// Speed of lDDT (all heavy atoms, per residue) on one chain of about 6,000 atoms: twelve copies of
// the 1A8O fixture against twelve of its 1 Å noise copy, 30 Å apart (the pair of
// bench/lddt_pair.py, which bench/lddt_openstructure.py times OpenStructure on).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "compare/lddt.hpp"
#include "structure/atom_table.hpp"

using namespace vornask;

namespace {

constexpr int kCopies = 12;

// The copies of a fixture's ATOM lines as one chain A, shifted and numbered on as lddt_pair.py does.
std::string tiled(const std::string& path) {
  // rfind at position 0 is a prefix test: only lines that start with ATOM are kept.
  std::ifstream in(path);
  std::vector<std::string> atoms;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM", 0) == 0) atoms.push_back(line);
  std::string out;
  char buf[16];
  for (int copy = 0; copy < kCopies; ++copy) {
    // Copy k goes to x 30*(k%3), y 30*((k/3)%2) and z 30*(k/6); copy 7 lands at (30, 0, 30), and
    // the twelve copies fill a 3 by 2 by 2 block.
    const double shift[3] = {30.0 * (copy % 3), 30.0 * ((copy / 3) % 2), 30.0 * (copy / 6)};
    for (const std::string& l : atoms) {
      // Columns 0 to 20 are kept and columns 21 to 25 (chain and residue number) are rewritten.
      // Columns 26 to 29 are kept, the three coordinate fields are replaced, and everything from
      // column 54 on is kept.
      out += l.substr(0, 21);
      // Residue 151 of copy 2 becomes 2*100 + 151 - 150 = 201, in chain A.
      std::snprintf(buf, sizeof buf, "A%4d", copy * 100 + std::stoi(l.substr(22, 4)) - 150);
      out += buf;
      out += l.substr(26, 4);
      for (int k = 0; k < 3; ++k) {
        // The 8.3 format keeps each coordinate within its 8-character field.
        std::snprintf(buf, sizeof buf, "%8.3f", std::stod(l.substr(30 + 8 * k, 8)) + shift[k]);
        out += buf;
      }
      out += l.substr(54);
      out += '\n';
    }
  }
  return out + "END\n";
}

struct Pair {
  AtomTable ref, model;
  std::vector<std::pair<uint32_t, uint32_t>> residuePairs;
  bool ok = false;
};

AtomTable readTiled(const std::string& fixture, const char* tag) {
  const std::string here = __FILE__;
  const std::string dir = here.substr(0, here.find_last_of('/') + 1) + "../tests/data/compare/";
  // The process id and the tag give the reference file, the model file and concurrent runs
  // different names.
  const std::string scratch = (std::filesystem::temp_directory_path() /
                               ("vornask_bench_lddt_" + std::to_string(getpid()) + tag + ".pdb"))
                                  .string();
  // The temporary stream is flushed and closed at the end of this statement, before the file is
  // read back.
  std::ofstream(scratch) << tiled(dir + fixture);
  AtomTable t;
  std::string reason;
  // A failed read only prints the reason; pair() then notices it through the residue counts.
  if (!readAtomTable(scratch.c_str(), t, reason)) std::fprintf(stderr, "%s: %s\n", scratch.c_str(), reason.c_str());
  std::remove(scratch.c_str());
  return t;
}

Pair& pair() {
  static Pair p = [] {
    Pair s;
    s.ref = readTiled("1A8O_ref.pdb", "ref");
    s.model = readTiled("1A8O_noise.pdb", "model");
    // Residues are paired by index, r with r, which relies on both files being tiled in the same
    // order. When the counts differ or are zero, no pairs are made and ok stays false.
    s.ok = s.ref.residueCount() > 0 && s.ref.residueCount() == s.model.residueCount();
    for (uint32_t r = 0; s.ok && r < s.ref.residueCount(); ++r) s.residuePairs.emplace_back(r, r);
    return s;
  }();
  return p;
}

void runLddt(benchmark::State& state, bool caOnly) {
  Pair& p = pair();
  if (!p.ok) {
    state.SkipWithError("the lDDT fixtures could not be read");
    return;
  }
  LddtOptions options;
  options.caOnly = caOnly;
  LddtResult r;
  // r lives outside the loop so that the last result feeds the counters.
  for (auto _ : state) {
    r = computeLddt(p.ref, p.model, p.residuePairs, options);
    benchmark::DoNotOptimize(r.global);
  }
  state.counters["atoms"] = static_cast<double>(p.ref.atomCount());
  state.counters["residues"] = static_cast<double>(p.ref.residueCount());
  state.counters["global_lddt"] = r.global;
}

void BM_LddtAllAtoms(benchmark::State& state) { runLddt(state, false); }
void BM_LddtCaOnly(benchmark::State& state) { runLddt(state, true); }

}  // namespace

BENCHMARK(BM_LddtAllAtoms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LddtCaOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
