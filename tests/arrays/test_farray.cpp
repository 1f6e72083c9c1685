// Grid arrays: dimensioning, 1-based and linear access, copies, moves and storage alignment.
#include "arrays/farray.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <new>
#include <utility>

using namespace vornask;

namespace {

using cplx = std::complex<double>;

TEST(FArray, UndimensionedAndClearedArraysReportZeroBounds) {
  FArray4D<double> a;
  EXPECT_EQ(a.u1(), 0);
  EXPECT_EQ(a.u2(), 0);
  EXPECT_EQ(a.u3(), 0);
  EXPECT_EQ(a.u4(), 0);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.data(), nullptr);

  a.dimension(2, 3, 4, 5);
  EXPECT_EQ(a.size(), 120u);
  a.clear();
  EXPECT_EQ(a.u1(), 0);
  EXPECT_EQ(a.u4(), 0);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.data(), nullptr);
  a = 3.0;  // filling an empty array touches nothing
  EXPECT_EQ(a.size(), 0u);
}

// Every element's 1-based (i, j, k, l) maps onto the linear position with the first index fastest.
TEST(FArray, ElementAccessIsColumnMajorOverContiguousStorage) {
  FArray1D<float> a1(5);
  for (int i = 1; i <= 5; ++i) a1(i) = float(i);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a1[i], float(i + 1));

  FArray2D<double> a2(3, 4);
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 3; ++i) a2(i, j) = 10 * i + j;
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(a2[(i - 1) + 3 * (j - 1)], 10 * i + j);

  FArray3D<cplx> a3(2, 3, 4);
  for (std::size_t l = 0; l < a3.size(); ++l) a3[l] = cplx(double(l), -double(l));
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 2; ++i) {
        const double l = (i - 1) + 2 * ((j - 1) + 3 * (k - 1));
        EXPECT_EQ(a3(i, j, k), cplx(l, -l));
      }
  EXPECT_EQ(&a3(1, 1, 1), a3.data());
  EXPECT_EQ(&a3(2, 3, 4), a3.data() + 23);

  FArray4D<double> a4(2, 3, 4, 5);
  EXPECT_EQ(a4.u1(), 2);
  EXPECT_EQ(a4.u2(), 3);
  EXPECT_EQ(a4.u3(), 4);
  EXPECT_EQ(a4.u4(), 5);
  EXPECT_EQ(a4.size(), 120u);
  EXPECT_EQ(&a4(2, 1, 1, 1) - a4.data(), 1);
  EXPECT_EQ(&a4(1, 2, 1, 1) - a4.data(), 2);
  EXPECT_EQ(&a4(1, 1, 2, 1) - a4.data(), 6);
  EXPECT_EQ(&a4(1, 1, 1, 2) - a4.data(), 24);
  EXPECT_EQ(&a4(2, 3, 4, 5) - a4.data(), 119);

  const FArray2D<double>& c2 = a2;
  EXPECT_EQ(c2(3, 4), 34.0);
  EXPECT_EQ(c2[11], 34.0);
  EXPECT_EQ(c2.data(), a2.data());
}

TEST(FArray, StorageIsAlignedForVectorEngines) {
  FArray3D<cplx> a(3, 5, 7);
  FArray1D<float> b(1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % 64, 0u);

  // Large grids sit on 2 MiB boundaries; their blocks survive copies and moves between sizes
  // (each block is released with the alignment it was made with).
  FArray3D<cplx> big(128, 128, 32);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big.data()) % (std::size_t(2) << 20), 0u);
  for (std::size_t l = 0; l < big.size(); ++l) big[l] = cplx(double(l), 1.0);
  FArray3D<cplx> copy = big;
  EXPECT_EQ(copy(128, 128, 32), cplx(double(big.size() - 1), 1.0));
  copy = a;
  EXPECT_EQ(copy.size(), 105u);
  a = std::move(big);
  EXPECT_EQ(a(1, 1, 2), cplx(128.0 * 128.0, 1.0));
  big = copy;
  EXPECT_EQ(big.size(), 105u);
}

TEST(FArray, RedimensioningChangesRangesAndKeepsStorageOfSameCount) {
  FArray3D<float> a;
  a.dimension(2, 3, 4);
  a = 1.0f;
  const float* before = a.data();
  a.dimension(4, 3, 2);  // same element count: storage is reused
  EXPECT_EQ(a.data(), before);
  EXPECT_EQ(a.u1(), 4);
  EXPECT_EQ(a.u2(), 3);
  EXPECT_EQ(a.u3(), 2);
  a(4, 3, 2) = 5.0f;
  EXPECT_EQ(a[23], 5.0f);

  a.dimension(7, 1, 3);
  EXPECT_EQ(a.size(), 21u);
  EXPECT_EQ(a.u1(), 7);
  a(7, 1, 3) = 2.0f;
  EXPECT_EQ(a[20], 2.0f);

  // A zero or negative size makes the array empty but keeps the other bounds.
  a.dimension(5, 0, 2);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.u1(), 5);
  EXPECT_EQ(a.u2(), 0);
  EXPECT_EQ(a.u3(), 2);
  a.dimension(-3, 4, 4);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.u1(), 0);

  // Size types other than int are accepted.
  a.dimension(std::size_t(2), 2L, short(2));
  EXPECT_EQ(a.size(), 8u);
}

// Sizes that cannot be held fail like an allocation and leave the array as it was.
TEST(FArray, UnrepresentableSizesFailWithoutChangingTheArray) {
  FArray4D<float> a(2, 2, 2, 2);
  const int big = 1 << 20;
  EXPECT_THROW(a.dimension(big, big, big, big), std::bad_alloc);
  EXPECT_THROW(a.dimension(std::size_t(1) << 40, 1, 1, 1), std::bad_alloc);
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(a.u1(), 2);
  EXPECT_EQ(a.u4(), 2);
  a.dimension(big, big, 0, big);  // an empty axis makes the product 0, not an overflow
  EXPECT_EQ(a.size(), 0u);
}

TEST(FArray, ValueAssignmentFillsEveryElement) {
  FArray2D<cplx> a(3, 7);
  a = cplx(1.5, -2.0);
  for (std::size_t l = 0; l < a.size(); ++l) EXPECT_EQ(a[l], cplx(1.5, -2.0));
  FArray3D<double> b(2, 2, 2);
  b = 0;  // an integer converts to the element type
  for (std::size_t l = 0; l < b.size(); ++l) EXPECT_EQ(b[l], 0.0);
}

TEST(FArray, WholeArrayAssignmentRedimensionsTheTargetAndCopiesDeeply) {
  FArray3D<double> src(2, 3, 4);
  for (std::size_t l = 0; l < src.size(); ++l) src[l] = double(l) * 0.5;

  FArray3D<double> dst(9, 1, 1);  // other ranges and another element count
  dst = 7.0;
  dst = src;
  EXPECT_EQ(dst.u1(), 2);
  EXPECT_EQ(dst.u2(), 3);
  EXPECT_EQ(dst.u3(), 4);
  ASSERT_EQ(dst.size(), 24u);
  EXPECT_NE(dst.data(), src.data());
  for (std::size_t l = 0; l < 24; ++l) EXPECT_EQ(dst[l], double(l) * 0.5);
  src(1, 1, 1) = -1.0;
  EXPECT_EQ(dst(1, 1, 1), 0.0);

  FArray3D<double> same(4, 3, 2);  // same count, other ranges
  same = src;
  EXPECT_EQ(same.u1(), 2);
  EXPECT_EQ(same.u3(), 4);
  EXPECT_EQ(same(1, 1, 1), -1.0);

  FArray3D<double> copy(src);
  EXPECT_EQ(copy.u2(), 3);
  EXPECT_EQ(copy(2, 3, 4), 11.5);

  FArray3D<double>& alias = src;
  src = alias;  // self-assignment keeps the contents
  EXPECT_EQ(src.size(), 24u);
  EXPECT_EQ(src(2, 3, 4), 11.5);

  FArray3D<double> empty;
  dst = empty;  // assigning an empty array empties the target
  EXPECT_EQ(dst.size(), 0u);
  EXPECT_EQ(dst.u1(), 0);
}

TEST(FArray, MovingHandsOverStorageAndEmptiesTheSource) {
  FArray2D<float> a(3, 2);
  a = 4.0f;
  const float* storage = a.data();
  FArray2D<float> b(std::move(a));
  EXPECT_EQ(b.data(), storage);
  EXPECT_EQ(b.u1(), 3);
  EXPECT_EQ(b.u2(), 2);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.u1(), 0);
  EXPECT_EQ(a.u2(), 0);

  FArray2D<float> c(1, 1);
  c = std::move(b);
  EXPECT_EQ(c.data(), storage);
  EXPECT_EQ(c(3, 2), 4.0f);
  EXPECT_EQ(b.size(), 0u);
}

#ifndef NDEBUG
TEST(FArrayDeathTest, DebugBuildsCheckIndexRanges) {
  FArray3D<float> a(2, 3, 4);
  EXPECT_DEATH(a(0, 1, 1) = 1.0f, "out of range");
  EXPECT_DEATH(a(1, 4, 1) = 1.0f, "out of range");
  EXPECT_DEATH(a(1, 1, 5) = 1.0f, "out of range");
  EXPECT_DEATH(a[24] = 1.0f, "out of range");
  FArray1D<double> e;
  EXPECT_DEATH(e(1) = 1.0, "out of range");
}
#endif

}  // namespace
