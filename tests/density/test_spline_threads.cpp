// Resampling, spline coefficients and many-point spline evaluation give the same bits with 1, 2 and 3 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "core/threads.hpp"
#include "density/bspline.hpp"
#include "density/electron_density.hpp"
#include "density/resampling.hpp"
#include "support/lcg.hpp"

using namespace vornask;

namespace {

const int kThreadCounts[] = {2, 3};

// Restores one thread when a test ends, whatever it asserted.
struct OneThreadAfter {
  ~OneThreadAfter() { setThreads(1); }
};

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

template <class T>
std::vector<T> values(const FArray3D<T>& a) {
  return std::vector<T>(a.data(), a.data() + a.size());
}

const std::string kMap = std::string(VORNASK_EXAMPLES) + "/1LCD_model1_4A.mrc";

// The 4 A map of 1LCD model 1 as loaded (40^3 voxels of 1.5 A), without messages.
const FArray3D<float>& realMap() {
  static const FArray3D<float> grid = [] {
    ElectronDensity ed;
    const MessageSink old = setMessageSink(silentMessageSink());
    ed.readMRCandResize(kMap, 0.0f, 0.0f);
    setMessageSink(old);
    return ed.density;
  }();
  return grid;
}

// A load that resamples: the grid, cell grid and origin it ends with, and every message line.
struct Load {
  bool ok = false;
  std::vector<float> density;
  std::vector<int> cellGrid;
  std::vector<float> origin;
  std::vector<std::string> messages;
};

Load loadResampled(float spacing) {
  Load r;
  ElectronDensity ed;
  const MessageSink old =
      setMessageSink([&](MessageLevel, const std::string& line) { r.messages.push_back(line); });
  r.ok = ed.readMRCandResize(kMap, 0.0f, spacing);
  setMessageSink(old);
  r.density = values(ed.density);
  r.cellGrid = ed.cellGrid;
  r.origin = ed.gridOrigin;
  return r;
}

// Finer (60^3, 80^3) and coarser (30^3) grids than the map's 40^3.
TEST(SplineThreads, ResamplingOnLoadMatchesOneThread) {
  OneThreadAfter reset;
  ASSERT_EQ(realMap().size(), 64000u);
  for (float spacing : {1.0f, 0.75f, 2.0f}) {
    setThreads(1);
    const Load one = loadResampled(spacing);
    ASSERT_TRUE(one.ok);
    ASSERT_NE(one.density.size(), 64000u) << "spacing " << spacing << " kept the grid";
    for (int t : kThreadCounts) {
      SCOPED_TRACE("spacing " + std::to_string(spacing) + ", " + std::to_string(t) + " threads");
      setThreads(t);
      const Load many = loadResampled(spacing);
      EXPECT_TRUE(many.ok);
      EXPECT_TRUE(sameBits(one.density, many.density));
      EXPECT_EQ(one.cellGrid, many.cellGrid);
      EXPECT_TRUE(sameBits(one.origin, many.origin));
      EXPECT_EQ(one.messages, many.messages);
    }
  }
}

// Padding on some axes and truncation on others, an odd and a prime size, and the exact copy of
// equal sizes.
TEST(SplineThreads, ResampleMatchesOneThread) {
  OneThreadAfter reset;
  const std::vector<int> targets[] = {{64, 27, 90}, {37, 41, 43}, {40, 40, 40}};
  for (const auto& dims : targets) {
    setThreads(1);
    FArray3D<double> one;
    resample(realMap(), one, dims);
    ASSERT_EQ(one.size(), (std::size_t)dims[0] * dims[1] * dims[2]);
    for (int t : kThreadCounts) {
      setThreads(t);
      FArray3D<double> many;
      resample(realMap(), many, dims);
      EXPECT_TRUE(sameBits(values(one), values(many))) << dims[0] << "x" << dims[1] << "x" << dims[2] << ", " << t << " threads";
    }
  }
}

std::vector<double> generated(std::size_t n, std::uint32_t seed) {
  vk_test::Lcg64 g(seed);
  std::vector<double> v(n);
  for (double& x : v) x = g.uniform() * 2.0 - 1.0;
  return v;
}

std::size_t points(const std::vector<int>& dims) {
  std::size_t n = 1;
  for (int d : dims) n *= (std::size_t)d;
  return n;
}

// 3-D grids with lines shorter and longer than the 28-term start sums, a last axis too short
// for blocks of lines, lines of one sample, 128^3; 4-D grids with short and long mirror axes.
TEST(SplineThreads, CoefficientsMatchOneThread) {
  OneThreadAfter reset;
  const std::vector<int> grids[] = {{128, 128, 128}, {37, 41, 43}, {64, 50, 7}, {1, 200, 1},
                                    {90, 1, 33},     {5, 40, 33, 20}, {30, 3, 50, 1},
                                    {64, 16, 16, 16}, {1, 7, 300, 2}};
  for (const auto& dims : grids) {
    const std::vector<double> samples = generated(points(dims), 7);
    auto convert = [&](int t) {
      setThreads(t);
      std::vector<double> c = samples;
      std::vector<int> d = dims;
      const bool failed = d.size() == 3 ? SplineInterp::compute_coefficients3(c.data(), d.data())
                                        : SplineInterp::compute_coefficients4(c.data(), d.data());
      EXPECT_FALSE(failed);
      return c;
    };
    const std::vector<double> one = convert(1);
    EXPECT_FALSE(sameBits(one, samples));
    for (int t : kThreadCounts) {
      SCOPED_TRACE(std::to_string(dims.size()) + "-D grid of " + std::to_string(points(dims)) +
                   ", " + std::to_string(t) + " threads");
      EXPECT_TRUE(sameBits(one, convert(t)));
    }
  }
  // The density map through spline_coeffs, from float and from double.
  setThreads(1);
  FArray3D<double> fromFloat, fromDouble, widened(40, 40, 40);
  spline_coeffs(realMap(), fromFloat);
  for (std::size_t i = 0; i < widened.size(); ++i) widened[i] = realMap()[i];
  spline_coeffs(widened, fromDouble);
  for (int t : kThreadCounts) {
    setThreads(t);
    FArray3D<double> f, d;
    spline_coeffs(realMap(), f);
    spline_coeffs(widened, d);
    EXPECT_TRUE(sameBits(values(fromFloat), values(f))) << t << " threads";
    EXPECT_TRUE(sameBits(values(fromDouble), values(d))) << t << " threads";
  }
}

// Values and gradients at many points (inside, outside and at the edges of the grid) equal the
// single-point functions' bits for every thread count.
TEST(SplineThreads, ManyPointEvaluationMatchesSinglePoints) {
  OneThreadAfter reset;
  setThreads(1);
  FArray3D<double> c3;
  spline_coeffs(realMap(), c3);
  int dims3[3] = {40, 40, 40};
  std::vector<double> c4 = generated(6 * 20 * 18 * 16, 9);
  int dims4[4] = {6, 20, 18, 16};
  ASSERT_FALSE(SplineInterp::compute_coefficients4(c4.data(), dims4));

  const std::size_t n = 5003;
  std::vector<double> X = generated(4 * n, 3);
  for (double& x : X) x *= 60.0;
  X[0] = 0.0, X[1] = 39.0, X[2] = -1.0, X[3] = 40.0;

  std::vector<double> v3(n), g3(3 * n), v4(n), g4(4 * n);
  double* xs = X.data();
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> p3(xs + 3 * i, xs + 3 * i + 3), p4(xs + 4 * i, xs + 4 * i + 4);
    v3[i] = SplineInterp::interp3(c3.data(), dims3, p3.data());
    SplineInterp::grad3(&g3[3 * i], c3.data(), dims3, p3.data());
    v4[i] = SplineInterp::interp4(c4.data(), dims4, p4.data());
    SplineInterp::grad4(&g4[4 * i], c4.data(), dims4, p4.data());
  }
  for (int t : {1, 2, 3}) {
    setThreads(t);
    std::vector<double> w3(n), h3(3 * n), w4(n), h4(4 * n);
    SplineInterp::interp3_points(c3.data(), dims3, xs, n, w3.data());
    SplineInterp::grad3_points(c3.data(), dims3, xs, n, h3.data());
    SplineInterp::interp4_points(c4.data(), dims4, xs, n, w4.data());
    SplineInterp::grad4_points(c4.data(), dims4, xs, n, h4.data());
    EXPECT_TRUE(sameBits(v3, w3)) << t << " threads";
    EXPECT_TRUE(sameBits(g3, h3)) << t << " threads";
    EXPECT_TRUE(sameBits(v4, w4)) << t << " threads";
    EXPECT_TRUE(sameBits(g4, h4)) << t << " threads";
  }
}

}  // namespace
