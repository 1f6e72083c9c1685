// Fourier transforms of 1-, 2- and 3-index arrays: known spectra, round trips, output dimensioning.
#include "transforms/fourier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "support/lcg.hpp"

using namespace vornask;

namespace {

using cplx = std::complex<double>;
const double kTwoPi = 6.283185307179586476925286766559;

// Direct O(N^2) transform of a column-major block of sizes n (first fastest); sign -1 forward,
// +1 inverse (then divided by the point count). Phases are reduced modulo each size before the
// angle is formed, so the reference itself is accurate to a few ulps.
std::vector<cplx> directDft(const std::vector<cplx>& x, const std::vector<int>& n, int sign) {
  // total is the product of the sizes, so {3, 5, 7} gives 105; a zero-size axis gives 0, which
  // leaves out empty and skips both loops.
  std::size_t total = 1;
  for (int s : n) total *= s;
  std::vector<cplx> out(total);
  std::vector<int> k(n.size()), j(n.size());
  // Splits the linear output index into per-axis indices with the first axis fastest: for sizes
  // {3, 5}, kl = 7 gives k = {1, 2}.
  for (std::size_t kl = 0; kl < total; ++kl) {
    std::size_t r = kl;
    for (std::size_t d = 0; d < n.size(); ++d) {
      k[d] = int(r % n[d]);
      r /= n[d];
    }
    cplx sum(0.0, 0.0);
    for (std::size_t jl = 0; jl < total; ++jl) {
      std::size_t q = jl;
      double turns = 0.0;  // sum of the per-axis fractions of a full turn
      for (std::size_t d = 0; d < n.size(); ++d) {
        j[d] = int(q % n[d]);
        q /= n[d];
        // The product j*k is formed in 64 bits and reduced modulo the axis size before dividing,
        // so each axis adds less than one turn and the angle never grows large: n = 17, j = k = 16
        // gives 256 % 17 = 1, that is 1/17 of a turn.
        turns += double((std::int64_t(j[d]) * k[d]) % n[d]) / n[d];
      }
      const double a = sign * kTwoPi * turns;
      sum += x[jl] * cplx(std::cos(a), std::sin(a));
    }
    // Only the inverse is divided by the point count, so an impulse of 4 at index 0 of a 4-point
    // inverse gives 1 in every bin.
    out[kl] = sign > 0 ? sum / double(total) : sum;
  }
  return out;
}

// Deterministic values in [-1, 1) from a 64-bit linear congruential sequence.
struct Values {
  // Every Values starts from the same seed, so a given size draws the same sequence for each input
  // type.
  vk_test::Lcg64 rng{0x9E3779B97F4A7C15ull};
  double next() { return rng.uniform() * 2.0 - 1.0; }
};

// Declared only: an array type without one of the rank overloads below would resolve to this and
// fail to link.
template <class Arr>
void dimensionAs(Arr& a, const std::vector<int>& n);
template <class T>
void dimensionAs(FArray1D<T>& a, const std::vector<int>& n) { a.dimension(n[0]); }
template <class T>
void dimensionAs(FArray2D<T>& a, const std::vector<int>& n) { a.dimension(n[0], n[1]); }
template <class T>
void dimensionAs(FArray3D<T>& a, const std::vector<int>& n) { a.dimension(n[0], n[1], n[2]); }

// Reads back the upper bound of each axis so the output shape can be compared directly with the
// requested sizes list.
template <class T>
std::vector<int> sizesOf(const FArray1D<T>& a) { return {a.u1()}; }
template <class T>
std::vector<int> sizesOf(const FArray2D<T>& a) { return {a.u1(), a.u2()}; }
template <class T>
std::vector<int> sizesOf(const FArray3D<T>& a) { return {a.u1(), a.u2(), a.u3()}; }

// Declared only; each input type the checks use has its own specialisation.
template <class T>
T draw(Values& v);
template <>
cplx draw<cplx>(Values& v) {
  // The real part is drawn into a named local first because the evaluation order of function
  // arguments is unspecified, so cplx(v.next(), v.next()) could swap the parts between compilers.
  const double re = v.next();
  return cplx(re, v.next());
}
template <>
double draw<double>(Values& v) { return v.next(); }
// Narrowed from the same double sequence, so float inputs are the double inputs rounded.
template <>
float draw<float>(Values& v) { return float(v.next()); }

// Real values become complex with a zero imaginary part for the reference; for complex values the
// non-template overload below is an exact match and is chosen over this template.
template <class T>
cplx widen(T x) { return cplx(double(x), 0.0); }
cplx widen(cplx x) { return x; }

// Forward transform of every input type against the direct sum, to 1e-10 of the largest value.
template <class T, int R, class Fn>
void checkForward(const std::vector<int>& n, Fn fn) {
  // Labels failures with the sizes, for example "sizes 5 x 17"; later axes are read only when the
  // rank has them.
  SCOPED_TRACE(::testing::Message() << "sizes " << n[0] << (R > 1 ? " x " + std::to_string(n[1]) : "")
                                    << (R > 2 ? " x " + std::to_string(n[2]) : ""));
  FArray<T, R> in;
  dimensionAs(in, n);
  Values v;
  // x holds the input widened to complex in the same linear order, which directDft reads as
  // column-major with the first axis fastest.
  std::vector<cplx> x(in.size());
  for (std::size_t l = 0; l < in.size(); ++l) {
    in[l] = draw<T>(v);
    x[l] = widen(in[l]);
  }
  // Copied so the input can be checked afterwards for exact equality.
  const FArray<T, R> before(in);
  FArray<cplx, R> out;
  // Only the first R entries are used, so the output starts as 4, 4x9 or 4x9x2; the shape
  // assertion then shows that the transform re-dimensions it.
  dimensionAs(out, {4, 9, 2});  // held another shape before
  fn(in, out);
  ASSERT_EQ(sizesOf(out), n);
  const std::vector<cplx> ref = directDft(x, n, -1);
  // The tolerance is relative to the largest spectral magnitude, so bins near zero are judged
  // against the size of the whole spectrum rather than their own.
  double scale = 0.0;
  for (const cplx& r : ref) scale = std::max(scale, std::abs(r));
  for (std::size_t l = 0; l < ref.size(); ++l)
    ASSERT_LE(std::abs(out[l] - ref[l]), 1e-10 * scale) << "at " << l;
  for (std::size_t l = 0; l < in.size(); ++l) ASSERT_EQ(in[l], before[l]) << "input changed";
}

// Inverse transform into every output type: complex outputs against the direct sum; real outputs
// against its real part (the input is not a symmetric spectrum, so the imaginary part is not 0),
// float outputs allowing their rounding.
template <class T, int R, class Fn>
void checkInverse(const std::vector<int>& n, Fn fn) {
  FArray<cplx, R> in;
  dimensionAs(in, n);
  Values v;
  // Another state, so the inverse inputs differ from those of the forward checks.
  v.rng.state = 12345;
  std::vector<cplx> x(in.size());
  for (std::size_t l = 0; l < in.size(); ++l) x[l] = in[l] = draw<cplx>(v);
  const FArray<cplx, R> before(in);
  FArray<T, R> out;
  // Starts at one point on each axis, smaller than every size tested except the single-point ones,
  // so the output has to grow.
  dimensionAs(out, {1, 1, 1});
  fn(in, out);
  ASSERT_EQ(sizesOf(out), n);
  const std::vector<cplx> ref = directDft(x, n, +1);
  double scale = 0.0;
  for (const cplx& r : ref) scale = std::max(scale, std::abs(r));
  // Only float has this size among the output types, as complex<double> is 16 bytes and double 8.
  const bool isFloat = sizeof(T) == sizeof(float);
  for (std::size_t l = 0; l < ref.size(); ++l) {
    // A real output is compared with the real part of the reference alone, so the transform is
    // expected to drop the imaginary part.
    const cplx want = std::is_same<T, cplx>::value ? ref[l] : cplx(ref[l].real(), 0.0);
    // Float outputs also get 2^-24 of the wanted value, about one rounding step of float; a wanted
    // 0.5 adds about 3e-8.
    const double tol = 1e-10 * scale + (isFloat ? std::abs(want.real()) * 0x1p-24 : 0.0);
    ASSERT_LE(std::abs(widen(out[l]) - want), tol) << "at " << l;
  }
  for (std::size_t l = 0; l < in.size(); ++l) ASSERT_EQ(in[l], before[l]) << "input changed";
}

// Sizes with odd and prime factors, a prime length and axes of one point.
const std::vector<std::vector<int>> kSizes1 = {{17}, {105}, {1}, {8}};
const std::vector<std::vector<int>> kSizes2 = {{5, 17}, {6, 7}, {1, 11}, {13, 1}};
const std::vector<std::vector<int>> kSizes3 = {{3, 5, 7}, {2, 1, 17}, {7, 3, 1}, {1, 1, 1}, {4, 6, 5}};

TEST(Fourier, OneDimensionalTransformsMatchTheDirectSum) {
  for (const auto& n : kSizes1) {
    checkForward<cplx, 1>(n, [](auto& i, auto& o) { fourier::fft(i, o); });
    checkForward<double, 1>(n, [](auto& i, auto& o) { fourier::fft(i, o); });
    checkForward<float, 1>(n, [](auto& i, auto& o) { fourier::fft(i, o); });
    checkInverse<cplx, 1>(n, [](auto& i, auto& o) { fourier::ifft(i, o); });
    checkInverse<double, 1>(n, [](auto& i, auto& o) { fourier::ifft(i, o); });
    checkInverse<float, 1>(n, [](auto& i, auto& o) { fourier::ifft(i, o); });
  }
}

TEST(Fourier, TwoDimensionalTransformsMatchTheDirectSum) {
  for (const auto& n : kSizes2) {
    checkForward<cplx, 2>(n, [](auto& i, auto& o) { fourier::fft2(i, o); });
    checkForward<double, 2>(n, [](auto& i, auto& o) { fourier::fft2(i, o); });
    checkForward<float, 2>(n, [](auto& i, auto& o) { fourier::fft2(i, o); });
    checkInverse<cplx, 2>(n, [](auto& i, auto& o) { fourier::ifft2(i, o); });
    checkInverse<double, 2>(n, [](auto& i, auto& o) { fourier::ifft2(i, o); });
    checkInverse<float, 2>(n, [](auto& i, auto& o) { fourier::ifft2(i, o); });
  }
}

TEST(Fourier, ThreeDimensionalTransformsMatchTheDirectSum) {
  for (const auto& n : kSizes3) {
    checkForward<cplx, 3>(n, [](auto& i, auto& o) { fourier::fft3(i, o); });
    checkForward<double, 3>(n, [](auto& i, auto& o) { fourier::fft3(i, o); });
    checkForward<float, 3>(n, [](auto& i, auto& o) { fourier::fft3(i, o); });
    // The dynamic variant is checked only with complex input and output.
    checkForward<cplx, 3>(n, [](auto& i, auto& o) { fourier::fft3_dynamic(i, o); });
    checkInverse<cplx, 3>(n, [](auto& i, auto& o) { fourier::ifft3(i, o); });
    checkInverse<double, 3>(n, [](auto& i, auto& o) { fourier::ifft3(i, o); });
    checkInverse<float, 3>(n, [](auto& i, auto& o) { fourier::ifft3(i, o); });
    checkInverse<cplx, 3>(n, [](auto& i, auto& o) { fourier::ifft3_dynamic(i, o); });
  }
}

// Fills through the 0-based linear index, while the tests read the result with the 1-based out(k).
FArray1D<cplx> vec(std::vector<cplx> v) {
  FArray1D<cplx> a(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) a[i] = v[i];
  return a;
}

TEST(Fourier, OneDimensionalImpulses) {
  const cplx I(0.0, 1.0);
  struct Case {
    bool inverse;
    std::vector<cplx> in, want;
  };
  // An impulse at 0 gives all ones; one at index 1 gives e^(-2 pi i k/4) = 1, -i, -1, i; the
  // inverse uses e^(+2 pi i k/4) and divides by 4, so 4 at index 1 gives 1, i, -1, -i.
  const Case cases[] = {
      {false, {1, 0, 0, 0}, {1, 1, 1, 1}},
      {false, {0, 1, 0, 0}, {1, -I, -1, I}},
      {true, {4, 0, 0, 0}, {1, 1, 1, 1}},
      {true, {0, 4, 0, 0}, {1, I, -1, -I}},
  };
  for (const Case& c : cases) {
    FArray1D<cplx> out;
    if (c.inverse)
      fourier::ifft(vec(c.in), out);
    else
      fourier::fft(vec(c.in), out);
    ASSERT_EQ(out.u1(), 4);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_NEAR(out(k).real(), c.want[k - 1].real(), 1e-15) << (c.inverse ? "ifft " : "fft ") << k;
      EXPECT_NEAR(out(k).imag(), c.want[k - 1].imag(), 1e-15) << (c.inverse ? "ifft " : "fft ") << k;
    }
  }
}

TEST(Fourier, ImpulseOnTheFirstAxisOfAThreeDimensionalGrid) {
  FArray3D<cplx> in(2, 3, 4);
  in = cplx(0.0, 0.0);
  // Impulse at the second point of the first axis only: the spectrum is e^(-i pi k1) with k1
  // counted from 0, that is +1 at k1 = 1 and -1 at k1 = 2, whatever k2 and k3 are.
  in(2, 1, 1) = 1.0;
  FArray3D<cplx> out;
  fourier::fft3(in, out);
  for (int k3 = 1; k3 <= 4; ++k3)
    for (int k2 = 1; k2 <= 3; ++k2)
      for (int k1 = 1; k1 <= 2; ++k1) {
        EXPECT_NEAR(out(k1, k2, k3).real(), k1 == 1 ? 1.0 : -1.0, 1e-15);
        EXPECT_NEAR(out(k1, k2, k3).imag(), 0.0, 1e-15);
      }
}

TEST(Fourier, RealRoundTripsReturnTheInput) {
  // Float grid through the complex spectrum and back, then the double and lower ranks.
  Values v;
  FArray3D<float> f(6, 10, 9);
  // Values scaled to [-100, 100) so the float round trip is checked at larger magnitudes;
  // ASSERT_FLOAT_EQ allows 4 ulps.
  for (std::size_t l = 0; l < f.size(); ++l) f[l] = float(v.next() * 100.0);
  FArray3D<cplx> spectrum;
  FArray3D<float> back;
  fourier::fft3(f, spectrum);
  fourier::ifft3(spectrum, back);
  ASSERT_EQ(sizesOf(back), sizesOf(f));
  for (std::size_t l = 0; l < f.size(); ++l) ASSERT_FLOAT_EQ(back[l], f[l]) << l;

  FArray3D<double> d(5, 4, 3);
  for (std::size_t l = 0; l < d.size(); ++l) d[l] = v.next();
  FArray3D<double> dback;
  // spectrum is reused and must be re-dimensioned from 6x10x9 to 5x4x3.
  fourier::fft3(d, spectrum);
  fourier::ifft3(spectrum, dback);
  for (std::size_t l = 0; l < d.size(); ++l) ASSERT_NEAR(dback[l], d[l], 1e-14) << l;

  FArray2D<float> f2(7, 3);
  for (std::size_t l = 0; l < f2.size(); ++l) f2[l] = float(v.next());
  FArray2D<cplx> s2;
  FArray2D<float> b2;
  fourier::fft2(f2, s2);
  fourier::ifft2(s2, b2);
  for (std::size_t l = 0; l < f2.size(); ++l) ASSERT_FLOAT_EQ(b2[l], f2[l]) << l;

  FArray1D<float> f1(11);
  for (std::size_t l = 0; l < f1.size(); ++l) f1[l] = float(v.next());
  FArray1D<cplx> s1;
  FArray1D<float> b1;
  fourier::fft(f1, s1);
  fourier::ifft(s1, b1);
  for (std::size_t l = 0; l < f1.size(); ++l) ASSERT_FLOAT_EQ(b1[l], f1[l]) << l;
}

TEST(Fourier, OutputsTakeTheInputSizesWhateverTheyHeld) {
  FArray3D<float> in(3, 5, 7);
  in = 1.0f;
  FArray3D<cplx> out(9, 9, 9);  // larger before
  fourier::fft3(in, out);
  EXPECT_EQ(sizesOf(out), (std::vector<int>{3, 5, 7}));
  // All ones over 3*5*7 = 105 points: the zero-frequency bin is 105 and every other bin is 0.
  EXPECT_NEAR(out(1, 1, 1).real(), 105.0, 1e-12);
  EXPECT_NEAR(std::abs(out(2, 1, 1)), 0.0, 1e-12);

  // 7x5x3 has the same 105 points but other ranges; the inverse must still give 3x5x7.
  FArray3D<float> real(7, 5, 3);  // same count, other ranges
  fourier::ifft3(out, real);
  EXPECT_EQ(sizesOf(real), (std::vector<int>{3, 5, 7}));
  for (std::size_t l = 0; l < real.size(); ++l) EXPECT_FLOAT_EQ(real[l], 1.0f);

  FArray1D<double> shortOut(2);  // smaller before
  FArray1D<cplx> spec(6);
  spec = cplx(0.0, 0.0);
  // Only the zero-frequency bin is set, to 6 over 6 points, so the inverse divides it by 6 and
  // gives 1 everywhere.
  spec(1) = 6.0;
  fourier::ifft(spec, shortOut);
  ASSERT_EQ(shortOut.u1(), 6);
  for (int i = 1; i <= 6; ++i) EXPECT_DOUBLE_EQ(shortOut(i), 1.0);

  FArray2D<cplx> out2(1, 30);
  FArray2D<double> in2(4, 2);
  in2 = 0.5;
  fourier::fft2(in2, out2);
  EXPECT_EQ(sizesOf(out2), (std::vector<int>{4, 2}));
  // 8 points of 0.5 give a zero-frequency bin of 4; out2 shrinks from 1x30 to 4x2.
  EXPECT_NEAR(out2(1, 1).real(), 4.0, 1e-14);
}

TEST(Fourier, SameArrayAsInputAndOutputTransformsInPlace) {
  FArray3D<cplx> a(3, 5, 7);
  Values v;
  for (std::size_t l = 0; l < a.size(); ++l) a[l] = draw<cplx>(v);
  FArray3D<cplx> expected;
  // The expected spectrum is computed out of place before a is overwritten.
  fourier::fft3(a, expected);
  const FArray3D<cplx> original(a);
  fourier::fft3(a, a);
  for (std::size_t l = 0; l < a.size(); ++l) ASSERT_LE(std::abs(a[l] - expected[l]), 1e-12) << l;
  fourier::ifft3(a, a);
  // The in-place inverse has to restore the copy taken before the in-place forward transform.
  for (std::size_t l = 0; l < a.size(); ++l) ASSERT_NEAR(std::abs(a[l] - original[l]), 0.0, 1e-14);
}

TEST(Fourier, EmptyInputsGiveEmptyOutputsOfTheSameSizes) {
  FArray3D<float> in;
  // A zero-size middle axis: 4*0*3 = 0 points, but the zero still has to reach the output sizes.
  in.dimension(4, 0, 3);
  FArray3D<cplx> out(2, 2, 2);
  fourier::fft3(in, out);
  EXPECT_EQ(out.size(), 0u);
  EXPECT_EQ(sizesOf(out), (std::vector<int>{4, 0, 3}));
  FArray3D<double> real(5, 5, 5);
  fourier::ifft3(out, real);
  EXPECT_EQ(real.size(), 0u);
  EXPECT_EQ(sizesOf(real), (std::vector<int>{4, 0, 3}));

  FArray1D<cplx> none, out1(3);
  // A default-constructed array has no points, and the output of 3 must shrink to 0.
  fourier::ifft(none, out1);
  EXPECT_EQ(out1.u1(), 0);
  FArray2D<float> none2;
  FArray2D<cplx> out2(2, 2);
  fourier::fft2(none2, out2);
  EXPECT_EQ(out2.size(), 0u);
}

}  // namespace
