// Fourier transforms give the same bits with 1, 2 and 3 threads, alone and from several threads at once.
#include "transforms/fourier.hpp"

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/threads.hpp"
#include "support/lcg.hpp"

using namespace vornask;

namespace {

using cplx = std::complex<double>;

// Restores one thread when a test ends, whatever it asserted.
struct OneThreadAfter {
  ~OneThreadAfter() { setThreads(1); }
};

template <class A>
bool sameBits(const A& a, const A& b) {
  return a.u1() == b.u1() && a.size() == b.size() &&
         (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

template <class A>
void fillComplex(A& a, std::uint32_t seed) {
  vk_test::Lcg64 g(seed);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = cplx(g.uniform() - 0.5, g.uniform() - 0.5);
}

template <class A>
void fillFloat(A& a, std::uint32_t seed) {
  vk_test::Lcg32 g(seed);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = g.uniformFloat() - 0.5f;
}

// Every variant of one rank on inputs of sizes n, as one list of results.
template <int R>
struct Results {
  FArray<cplx, R> forward, inverse, inPlace, fromFloat, fromDouble;
  FArray<double, R> realDouble;
  FArray<float, R> realFloat;

  bool operator==(const Results& o) const {
    return sameBits(forward, o.forward) && sameBits(inverse, o.inverse) &&
           sameBits(inPlace, o.inPlace) && sameBits(fromFloat, o.fromFloat) &&
           sameBits(fromDouble, o.fromDouble) && sameBits(realDouble, o.realDouble) &&
           sameBits(realFloat, o.realFloat);
  }
};

// Runs every variant of one rank; fwd and inv call that rank's forward and inverse transform.
template <int R, class Fwd, class Inv>
Results<R> runVariants(const std::array<int, R>& n, Fwd fwd, Inv inv) {
  FArray<cplx, R> c;
  FArray<float, R> f;
  FArray<double, R> d;
  std::apply([&](auto... k) { c.dimension(k...), f.dimension(k...), d.dimension(k...); }, n);
  fillComplex(c, 11 + R);
  fillFloat(f, 21 + R);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = (double)f[i] * 3.0 - 0.25;
  Results<R> r;
  r.inPlace = c;
  fwd(c, r.forward);
  inv(c, r.inverse);
  if (R == 2)
    fwd(r.inPlace, r.inPlace);
  else
    inv(r.inPlace, r.inPlace);
  fwd(f, r.fromFloat);
  fwd(d, r.fromDouble);
  inv(c, r.realDouble);
  inv(c, r.realFloat);
  return r;
}

Results<1> run1(int n) {
  return runVariants<1>({n}, [](const auto& i, auto& o) { fourier::fft(i, o); },
                        [](const auto& i, auto& o) { fourier::ifft(i, o); });
}

Results<2> run2(int n1, int n2) {
  return runVariants<2>({n1, n2}, [](const auto& i, auto& o) { fourier::fft2(i, o); },
                        [](const auto& i, auto& o) { fourier::ifft2(i, o); });
}

Results<3> run3(int n1, int n2, int n3) {
  Results<3> r = runVariants<3>({n1, n2, n3}, [](const auto& i, auto& o) { fourier::fft3(i, o); },
                                [](const auto& i, auto& o) { fourier::ifft3(i, o); });
  FArray3D<cplx> c(n1, n2, n3), dyn;
  fillComplex(c, 14);
  fourier::fft3_dynamic(c, dyn);
  EXPECT_TRUE(sameBits(dyn, r.forward));
  return r;
}

// Sizes: powers of two, odd and prime sizes, shapes with one long axis, grids of one line
// (threaded plans of one-dimensional problems take other algorithms) and the 2-D shape on
// which the threaded in-place plan differs from the serial one; small ones stay on one thread.
TEST(FourierThreads, SameBitsForEveryThreadCount) {
  OneThreadAfter restore;
  struct Shape {
    int n1, n2, n3;
    int rank;
  };
  const Shape shapes[] = {
      {16384, 1, 1, 1},   {65537, 1, 1, 1},   {131072, 1, 1, 1}, {1009, 1, 1, 1},
      {256, 256, 1, 2},   {500, 1009, 1, 2},  {4096, 2, 1, 2},   {37, 41, 1, 2},  {1, 20000, 1, 2},
      {128, 128, 128, 3}, {37, 41, 43, 3},    {96, 90, 80, 3},   {128, 5, 128, 3},
      {16384, 1, 1, 3},   {1, 1, 65536, 3},   {7, 11, 13, 3},    {2, 3, 4, 3},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.n1) + "x" + std::to_string(s.n2) + "x" + std::to_string(s.n3));
    setThreads(1);
    const auto one1 = s.rank == 1 ? run1(s.n1) : Results<1>();
    const auto one2 = s.rank == 2 ? run2(s.n1, s.n2) : Results<2>();
    const auto one3 = s.rank == 3 ? run3(s.n1, s.n2, s.n3) : Results<3>();
    for (int t : {2, 3}) {
      setThreads(t);
      SCOPED_TRACE("threads " + std::to_string(t));
      if (s.rank == 1) {
        EXPECT_TRUE(run1(s.n1) == one1);
      } else if (s.rank == 2) {
        EXPECT_TRUE(run2(s.n1, s.n2) == one2);
      } else {
        EXPECT_TRUE(run3(s.n1, s.n2, s.n3) == one3);
      }
    }
  }
}

// Several callers at once, each with two inner threads, plan and transform their own grids.
TEST(FourierThreads, ConcurrentCallersWithInnerThreads) {
  OneThreadAfter restore;
  const int shapes[3][3] = {{64, 64, 64}, {60, 72, 48}, {81, 50, 40}};
  std::vector<Results<3>> expected;
  setThreads(1);
  for (const auto& s : shapes) expected.push_back(run3(s[0], s[1], s[2]));
  setThreads(2);
  std::vector<Results<3>> got(3);
  std::vector<std::thread> callers;
  for (int k = 0; k < 3; ++k)
    callers.emplace_back([&, k] { got[k] = run3(shapes[k][0], shapes[k][1], shapes[k][2]); });
  for (auto& c : callers) c.join();
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(got[k] == expected[k]) << "caller " << k;
}

}  // namespace
