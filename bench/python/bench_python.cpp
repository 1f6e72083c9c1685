// Benchmarks of the Python package from an embedded interpreter: reading against gemmi, bulk
// coordinates, spline interpolation against the C++ loop, and Map.simulate on one and two threads.
#include <benchmark/benchmark.h>
#include <pybind11/embed.h>
#include <pybind11/numpy.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "density/bspline.hpp"

namespace py = pybind11;

namespace {

// The 600,000-atom file of scripts/bench-tool (made here when missing).
const char kBigPdb[] = "/tmp/vornask_big1.pdb";

// The dict is allocated with new and never deleted, so no destructor touches Python at process
// exit; main clears it while the interpreter is still alive.
py::dict& scope() {
  static py::dict* d = new py::dict(py::module_::import("__main__").attr("__dict__"));
  return *d;
}

// Runs Python statements in the benchmark's scope; `code` is compiled once by the caller.
void run(const py::object& code) {
  // exec is looked up once and kept, so each timed call only runs the code object.
  static py::object exec = py::module_::import("builtins").attr("exec");
  exec(code, scope());
}
// Benchmarks compile their statement before the timing loop, so parsing is not timed.
py::object compiled(const char* src) {
  return py::module_::import("builtins").attr("compile")(src, "<bench>", "exec");
}

// Builds every name the benchmarks use (big_path, big_bytes, big, spline, points, maps, models,
// simulate_pair_threads) in the shared scope; it must run before any benchmark.
void setUp() {
  struct stat st;
  if (::stat(kBigPdb, &st) != 0) {
    // Asks the VORNASK_MAKE_BIG_PDB command for two 600,000-atom files and aborts the process if
    // that command fails.
    const std::string cmd = std::string(VORNASK_MAKE_BIG_PDB) + " " + kBigPdb + " /tmp/vornask_big2.pdb 600000";
    if (std::system(cmd.c_str()) != 0) std::abort();
  }
  // Putting VORNASK_PYTHON_DIR first on sys.path makes `import vornask` load the package from that
  // directory ahead of any installed copy.
  py::module_::import("sys").attr("path").attr("insert")(0, VORNASK_PYTHON_DIR);
  // The script shifts the small model so its smallest coordinate is 6 on each axis and makes the
  // box 12 larger than the extent, e.g. an extent of 40 gives a 52 A box with a 52-point grid, so
  // 1 A voxels; models[1] is a copy, so the two simulations never share a model.
  py::exec(R"(
import threading
import numpy as np
import vornask
big_path = ")" + std::string(kBigPdb) + R"("
big_bytes = __import__("os").path.getsize(big_path)
big = vornask.read_structure(big_path)
rng = np.random.default_rng(1)
grid = rng.normal(size=(64, 64, 64))
spline = vornask.SplineInterpolator(grid)
points = rng.uniform(-8, 72, size=(1000000, 3))

# Two separate maps and models for Map.simulate: the first 6,000 atoms of the big file, moved
# into a box of 1 A voxels.
with open(big_path) as f:
    lines = [next(f) for _ in range(6000)]
with open("/tmp/vornask_bench_6000.pdb", "w") as f:
    f.writelines(lines)
small = vornask.read_structure("/tmp/vornask_bench_6000.pdb")
xyz = small.coordinates(atoms="all")
small.set_coordinates(xyz - xyz.min(axis=0) + 6)
box = tuple(float(v) for v in xyz.max(axis=0) - xyz.min(axis=0) + 12)
maps = [vornask.Map.from_cell(cell=box, cell_grid=tuple(int(v) for v in box), resolution=3.0) for _ in range(2)]
models = [small, small.copy()]

def simulate_pair_threads():
    threads = [threading.Thread(target=m.simulate, args=(x,)) for m, x in zip(maps, models)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
)",
           scope());
}

void BM_read_structure_vornask(benchmark::State& state) {
  const py::object code = compiled("m = vornask.read_structure(big_path)");
  for (auto _ : state) run(code);
  // big_bytes is the file size from os.path.getsize, so the rate is file bytes read per second.
  state.SetBytesProcessed(state.iterations() * scope()["big_bytes"].cast<int64_t>());
}
BENCHMARK(BM_read_structure_vornask)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_read_structure_gemmi(benchmark::State& state) {
  // Importing gemmi here keeps the import out of the timed loop.
  py::exec("import gemmi", scope());
  const py::object code = compiled("g = gemmi.read_structure(big_path)");
  for (auto _ : state) run(code);
  state.SetBytesProcessed(state.iterations() * scope()["big_bytes"].cast<int64_t>());
}
BENCHMARK(BM_read_structure_gemmi)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_coordinates_all(benchmark::State& state) {
  const py::object code = compiled("c = big.coordinates(atoms='all')");
  for (auto _ : state) run(code);
  // 600000 matches the atom count given to the file generator in setUp.
  state.SetItemsProcessed(state.iterations() * 600000);
}
BENCHMARK(BM_coordinates_all)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_coordinates_ca(benchmark::State& state) {
  const py::object code = compiled("c = big.coordinates(atoms='ca')");
  for (auto _ : state) run(code);
}
BENCHMARK(BM_coordinates_ca)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_atom_table(benchmark::State& state) {
  const py::object code = compiled("t = big.atom_table()");
  for (auto _ : state) run(code);
}
BENCHMARK(BM_atom_table)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_density_view(benchmark::State& state) {
  const py::object code = compiled("d = maps[0].density");
  for (auto _ : state) run(code);
}
BENCHMARK(BM_density_view)->Unit(benchmark::kMicrosecond);

void BM_interp_python_1e6(benchmark::State& state) {
  const py::object code = compiled("v = spline.interp(points)");
  for (auto _ : state) run(code);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_interp_python_1e6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same evaluation as a plain C++ loop over the same coefficients and points.
void BM_interp_cpp_1e6(benchmark::State& state) {
  // The coefficients and points are copied into plain vectors, so the loop reads only C++ memory.
  const auto c = py::array_t<double, py::array::c_style>::ensure(scope()["spline"].attr("coefficients"));
  std::vector<double> coeffs(c.data(), c.data() + c.size());
  const auto pts = py::array_t<double, py::array::c_style>::ensure(scope()["points"]);
  const std::vector<double> p(pts.data(), pts.data() + pts.size());
  std::vector<double> out(p.size() / 3);
  // These must match the 64^3 grid that setUp passes to SplineInterpolator.
  int dims[3] = {64, 64, 64};
  for (auto _ : state) {
    double x[3];
    for (std::size_t i = 0; i < out.size(); ++i) {
      x[0] = p[3 * i];
      x[1] = p[3 * i + 1];
      x[2] = p[3 * i + 2];
      out[i] = vornask::SplineInterp::interp3(coeffs.data(), dims, x);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // 1000000 matches the number of points that setUp draws.
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_interp_cpp_1e6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_simulate_two_maps_one_after_the_other(benchmark::State& state) {
  // Runs both simulations on one thread, as the baseline for the two-thread case below.
  const py::object code = compiled("maps[0].simulate(models[0]); maps[1].simulate(models[1])");
  for (auto _ : state) run(code);
}
BENCHMARK(BM_simulate_two_maps_one_after_the_other)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_simulate_two_maps_two_threads(benchmark::State& state) {
  // Each thread runs one map's simulate on its own model; the run ends only after both threads are
  // joined.
  const py::object code = compiled("simulate_pair_threads()");
  for (auto _ : state) run(code);
}
BENCHMARK(BM_simulate_two_maps_two_threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The interpreter must exist before setUp and stay alive until every benchmark and the scope
// clearing are done.
int main(int argc, char** argv) {
  py::scoped_interpreter interpreter;
  try {
    // A Python error raised during set-up arrives here as a C++ exception and ends the program
    // with status 1.
    setUp();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_python: set-up failed: %s\n", e.what());
    return 1;
  }
  // Arguments are parsed only after set-up, so the big file and the Python objects are made even
  // when no benchmark is selected.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Release the Python objects before the interpreter goes.
  scope().clear();
  return 0;
}
