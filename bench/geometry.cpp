// Speed of the inner-loop geometry routines; each also reports its heap allocations per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "geometry/point3.hpp"
#include "geometry/random.hpp"
#include "geometry/rotations.hpp"
#include "geometry/vector_algebra.hpp"
#include "tests/support/lcg.hpp"

using namespace vornask;

// Counting replacement of the global allocator (malloc-backed new paired with free-backed delete,
// which GCC cannot see through once inlined).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Every global operator new in the process bumps this, including the benchmark library's own
// allocations; reportAllocations reads how much it grew.
std::uint64_t gAllocations = 0;
}  // namespace

// Replaces the global allocator. It counts each request, then asks malloc for at least one byte so
// that a zero-size request still gets a distinct pointer. It throws std::bad_alloc when malloc
// fails, as operator new must.
void* operator new(std::size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Frees with free to match the malloc above; the sized form does the same, so sized deletes never
// reach the default allocator.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A ring of 64 backbone-like point quadruples, so successive calls see different inputs.
struct Quad {
  float a[3], b[3], c[3], d[3];
};

// A fixed seed gives every benchmark the same 64 quads, so results can be compared across runs.
std::vector<Quad> makeQuads() {
  std::vector<Quad> q(64);
  vk_test::Lcg64 rng(0x9E3779B97F4A7C15ull);
  const auto next = [&rng] { return static_cast<float>(rng.uniform() * 3.0 - 1.5); };
  for (Quad& x : q) {
    for (float* p : {x.a, x.b, x.c, x.d})
      for (int i = 0; i < 3; ++i) p[i] = next();
    // Shifting b, c and d by 1.5, 3 and 4.5 along x spreads the four points out in a row instead
    // of leaving them in one small cloud.
    x.b[0] += 1.5f;
    x.c[0] += 3.0f;
    x.d[0] += 4.5f;
  }
  return q;
}

// Allocations per call are the counter's growth over the loop divided by the iteration count:
// 2,000,000 allocations over 1,000,000 iterations give 2. Allocations the library makes during the
// loop are counted too.
void reportAllocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs/call"] =
      benchmark::Counter(static_cast<double>(gAllocations - before) / static_cast<double>(state.iterations()));
}

void BM_tor2pos22(benchmark::State& state) {
  const std::vector<Quad> q = makeQuads();
  size_t i = 0;
  float tor = -3.0f;
  const std::uint64_t before = gAllocations;
  for (auto _ : state) {
    // Masking with 63 cycles through the 64 quads without a division; this works only because 64
    // is a power of two.
    const Quad& x = q[i++ & 63];
    float dx, dy, dz;
    benchmark::DoNotOptimize(tor2pos22(x.a[0], x.a[1], x.a[2], x.b[0], x.b[1], x.b[2], x.c[0], x.c[1], x.c[2], tor,
                                       1.52f, 1.95f, &dx, &dy, &dz));
    // Summing the three outputs keeps them live, so the writes through the pointers are not
    // optimised away.
    benchmark::DoNotOptimize(dx + dy + dz);
    // The torsion steps by 0.01 per call, so successive calls differ in the torsion as well as in
    // the points.
    tor += 0.01f;
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_tor2pos22);

void BM_phi_float(benchmark::State& state) {
  const std::vector<Quad> q = makeQuads();
  size_t i = 0;
  const std::uint64_t before = gAllocations;
  for (auto _ : state) {
    const Quad& x = q[i++ & 63];
    benchmark::DoNotOptimize(
        phi(x.a[0], x.a[1], x.a[2], x.b[0], x.b[1], x.b[2], x.c[0], x.c[1], x.c[2], x.d[0], x.d[1], x.d[2]));
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_phi_float);

void BM_phi_double(benchmark::State& state) {
  const std::vector<Quad> q = makeQuads();
  size_t i = 0;
  const std::uint64_t before = gAllocations;
  for (auto _ : state) {
    const Quad& x = q[i++ & 63];
    // The same points, widened to double, time the double overload against the float one above.
    benchmark::DoNotOptimize(phi(double(x.a[0]), double(x.a[1]), double(x.a[2]), double(x.b[0]), double(x.b[1]),
                                 double(x.b[2]), double(x.c[0]), double(x.c[1]), double(x.c[2]), double(x.d[0]),
                                 double(x.d[1]), double(x.d[2])));
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_phi_double);

void BM_angv(benchmark::State& state) {
  const std::vector<Quad> q = makeQuads();
  size_t i = 0;
  const std::uint64_t before = gAllocations;
  for (auto _ : state) {
    const Quad& x = q[i++ & 63];
    benchmark::DoNotOptimize(angv(setv(x.a[0], x.a[1], x.a[2]), setv(x.d[0], x.d[1], x.d[2])));
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_angv);

void BM_Points2Dihedral(benchmark::State& state) {
  const std::vector<Quad> q = makeQuads();
  // The point vectors are built before the counter is sampled, so their allocations stay out of
  // the count; quad i occupies pts[4i] to pts[4i+3].
  std::vector<std::vector<float>> pts;
  for (const Quad& x : q)
    for (const float* p : {x.a, x.b, x.c, x.d}) pts.emplace_back(p, p + 3);
  size_t i = 0;
  const std::uint64_t before = gAllocations;
  for (auto _ : state) {
    const size_t k = (i++ & 63) * 4;
    benchmark::DoNotOptimize(Points2Dihedral(pts[k], pts[k + 1], pts[k + 2], pts[k + 3]));
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_Points2Dihedral);

void BM_MatrixTimesTransVector(benchmark::State& state) {
  const std::vector<std::vector<float>> m{{0.9f, -0.1f, 0.2f}, {0.1f, 0.95f, 0.0f}, {-0.2f, 0.0f, 0.97f}};
  // The output is sized once here, and v[0] drifts on each call so the input changes.
  std::vector<float> v{1.0f, 2.0f, 3.0f}, out(3);
  const std::uint64_t before = gAllocations;
  for (auto _ : state) {
    MatrixTimesTransVector(m, v, out);
    benchmark::DoNotOptimize(out.data());
    v[0] += 1e-3f;
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_MatrixTimesTransVector);

// One group rotation of a 1000-point list: the matrix is built once, the points are moved in place.
void BM_GroupRotation1000(benchmark::State& state) {
  std::vector<std::vector<float>> P(1000, std::vector<float>(3));
  for (size_t k = 0; k < P.size(); ++k) P[k] = {float(k % 17), float(k % 5), float(k % 11)};
  const std::vector<float> s{0.5f, 0.25f, 0.0f}, e{1.0f, 2.0f, 3.0f};
  for (auto _ : state) {
    // The points are moved in place, so each call rotates the result of the previous one rather
    // than the starting list.
    GroupRotation(s, e, 1.0f, P);
    benchmark::DoNotOptimize(P.data());
  }
  // Items are points: the iteration count times the 1000 points of the list.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GroupRotation1000);

void BM_randf0and1(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(randf0and1());
}
BENCHMARK(BM_randf0and1);

}  // namespace

BENCHMARK_MAIN();
