// Column-major grid arrays FArray1D..FArray4D with 1-based index ranges.
#pragma once

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace vornask {

// FArray<T, R> is an R-index array (R = 1..4) of a trivially copyable element type T
// (float, double, std::complex<double>). Use it through the names
//   FArray1D<T>, FArray2D<T>, FArray3D<T>, FArray4D<T>.
//
// Index ranges: every axis runs from 1 to its upper bound n (n = 0: empty axis). There are no
// other lower bounds.
//
// Storage: one contiguous block in column-major order, the first index varying fastest:
//   a(i, j, k) == a[(i-1) + u1*((j-1) + u2*(k-1))]
// The block is at least 64-byte aligned, so FFT engines see the same alignment for every array.
// Blocks of 4 MiB or more are aligned to 2 MiB and, on Linux, marked for transparent huge pages:
// first touching a large fresh grid then costs a few faults instead of one per 4 KiB page.
//
// Members
//   FArray3D<T> a;                 undimensioned: u1() == u2() == u3() == 0, size() == 0
//   FArray3D<T> a(n1, n2, n3);     dimensioned, contents undefined until set
//   a.dimension(n1, n2, n3)        re-dimension to 1..n1 x 1..n2 x 1..n3. Contents are undefined
//                                  afterwards. When the element count does not change the storage
//                                  is kept (no reallocation), otherwise it is replaced.
//                                  A negative size is taken as 0. A size above INT_MAX, or an
//                                  element count beyond the address space, fails like any
//                                  allocation (std::bad_alloc).
//   a(i, j, k)                     element with 1-based indices (one index per axis)
//   a[l]                           element at 0-based linear position l, 0 <= l < size()
//   a.data()                       pointer to the storage (nullptr when size() == 0)
//   a.u1() .. a.u4()               upper bound of each axis (only the axes the array has),
//                                  0 when undimensioned
//   a.size()                       number of elements (product of the upper bounds)
//   a = value                      assigns value to every element
//   a = b                          deep copy; re-dimensions a to b's ranges
//   a = std::move(b)               takes b's storage; b is left undimensioned
//   a.clear()                      empties a: every upper bound 0, storage released
//
// The number of indices is checked at compile time; index ranges are checked only in debug
// builds (NDEBUG not defined), through assert. The storage functions live in farray.cpp.
namespace detail {
// A block of `bytes` bytes (bytes > 0); `align` receives the alignment it was made with, which
// releaseBlock needs back. Fails with std::bad_alloc like operator new.
void* allocateBlock(std::size_t bytes, std::size_t& align);
void releaseBlock(void* p, std::size_t align) noexcept;
}  // namespace detail

template <class T, int R>
class FArray {
  static_assert(R >= 1 && R <= 4, "FArray has 1 to 4 indices");
  static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                "FArray holds plain numeric values");

 public:
  using value_type = T;
  static constexpr int rank = R;

  FArray() = default;

  template <class... I,
            class = std::enable_if_t<sizeof...(I) == R && (std::is_integral<I>::value && ...)>>
  explicit FArray(I... n) {
    dimension(n...);
  }

  FArray(const FArray& o) { copyFrom(o); }
  FArray(FArray&& o) noexcept { takeFrom(o); }

  FArray& operator=(const FArray& o) {
    if (this != &o) copyFrom(o);
    return *this;
  }
  FArray& operator=(FArray&& o) noexcept {
    if (this != &o) {
      release();
      takeFrom(o);
    }
    return *this;
  }
  FArray& operator=(const T& value) {
    std::fill_n(data_.get(), size_, value);
    return *this;
  }

  ~FArray() = default;

  template <class... I>
  void dimension(I... n) {
    static_assert(sizeof...(I) == R, "dimension() takes one size per index");
    static_assert((std::is_integral<I>::value && ...), "sizes are integers");
    const int sizes[R] = {clampSize(n)...};
    std::size_t total = 1;
    for (int d = 0; d < R; ++d) total = sizes[d] == 0 ? 0 : total;
    for (int d = 0; d < R && total != 0; ++d) {
      const std::size_t n_d = static_cast<std::size_t>(sizes[d]);
      if (total > kMaxElements / n_d) throw std::bad_alloc();
      total *= n_d;
    }
    if (total != size_) allocate(total);
    for (int d = 0; d < R; ++d) n_[d] = sizes[d];
  }

  template <class... I>
  T& operator()(I... i) {
    return data_[offset(i...)];
  }
  template <class... I>
  const T& operator()(I... i) const {
    return data_[offset(i...)];
  }

  T& operator[](std::size_t l) {
    assert(l < size_ && "FArray linear index out of range");
    return data_[l];
  }
  const T& operator[](std::size_t l) const {
    assert(l < size_ && "FArray linear index out of range");
    return data_[l];
  }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }

  std::size_t size() const { return size_; }

  int u1() const { return n_[0]; }
  int u2() const {
    static_assert(R >= 2, "u2() needs a second index");
    return n_[R >= 2 ? 1 : 0];
  }
  int u3() const {
    static_assert(R >= 3, "u3() needs a third index");
    return n_[R >= 3 ? 2 : 0];
  }
  int u4() const {
    static_assert(R >= 4, "u4() needs a fourth index");
    return n_[R >= 4 ? 3 : 0];
  }

  void clear() {
    release();
    for (int d = 0; d < R; ++d) n_[d] = 0;
  }

 private:
  struct BlockRelease {
    std::size_t align = 0;
    void operator()(T* p) const { detail::releaseBlock(p, align); }
  };
  static constexpr std::size_t kMaxElements = static_cast<std::size_t>(-1) / sizeof(T);

  // A negative size is an empty axis; one beyond int cannot be indexed and fails as too large.
  template <class I>
  static int clampSize(I n) {
    if constexpr (std::is_signed<I>::value) {
      if (n < 0) return 0;
    }
    if (static_cast<unsigned long long>(n) > static_cast<unsigned long long>(INT_MAX))
      throw std::bad_alloc();
    return static_cast<int>(n);
  }

  template <class... I>
  std::size_t offset(I... i) const {
    static_assert(sizeof...(I) == R, "one index per axis");
    static_assert((std::is_integral<I>::value && ...), "indices are integers");
    const long long idx[R] = {static_cast<long long>(i)...};
    std::size_t off = 0;
    for (int d = R - 1; d >= 0; --d) {
      assert(idx[d] >= 1 && idx[d] <= n_[d] && "FArray index out of range");
      off = off * static_cast<std::size_t>(n_[d]) + static_cast<std::size_t>(idx[d] - 1);
    }
    return off;
  }

  void allocate(std::size_t total) {
    release();
    if (total == 0) return;
    std::size_t align = 0;
    void* p = detail::allocateBlock(total * sizeof(T), align);
    data_ = std::unique_ptr<T[], BlockRelease>(static_cast<T*>(p), BlockRelease{align});
    size_ = total;
  }

  void release() {
    data_.reset();
    size_ = 0;
  }

  void copyFrom(const FArray& o) {
    if (o.size_ != size_) allocate(o.size_);
    for (int d = 0; d < R; ++d) n_[d] = o.n_[d];
    std::copy_n(o.data_.get(), o.size_, data_.get());
  }

  void takeFrom(FArray& o) {
    data_ = std::move(o.data_);
    size_ = o.size_;
    for (int d = 0; d < R; ++d) {
      n_[d] = o.n_[d];
      o.n_[d] = 0;
    }
    o.size_ = 0;
  }

  std::unique_ptr<T[], BlockRelease> data_;
  std::size_t size_ = 0;
  int n_[R] = {};
};

template <class T>
using FArray1D = FArray<T, 1>;
template <class T>
using FArray2D = FArray<T, 2>;
template <class T>
using FArray3D = FArray<T, 3>;
template <class T>
using FArray4D = FArray<T, 4>;

}  // namespace vornask
