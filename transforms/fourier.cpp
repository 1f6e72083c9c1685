// Array Fourier transforms over FFTW (double precision, one estimated plan per call).
#include "fourier.hpp"

#include <fftw3.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "../core/cancellation.hpp"
#include "../core/messages.hpp"
#include "../core/threads.hpp"

namespace vornask {

// Each call plans the transform afresh for its sizes and releases the plan before returning.
// A real-input forward call widens its input straight into `out` and transforms it there (no
// temporary grid); a real-output inverse call holds one temporary complex grid besides its
// input and output.
namespace fourier {
namespace {

using cplx = std::complex<double>;

template <class T>
std::array<int, 1> extents(const FArray1D<T>& a) {
  return {a.u1()};
}
template <class T>
std::array<int, 2> extents(const FArray2D<T>& a) {
  return {a.u1(), a.u2()};
}
template <class T>
std::array<int, 3> extents(const FArray3D<T>& a) {
  return {a.u1(), a.u2(), a.u3()};
}

template <class T>
void dimensionTo(FArray1D<T>& a, const std::array<int, 1>& n) {
  a.dimension(n[0]);
}
template <class T>
void dimensionTo(FArray2D<T>& a, const std::array<int, 2>& n) {
  a.dimension(n[0], n[1]);
}
template <class T>
void dimensionTo(FArray3D<T>& a, const std::array<int, 3>& n) {
  a.dimension(n[0], n[1], n[2]);
}

// FFTW's planner keeps process-wide state: plans are made and destroyed one at a time.
std::mutex& plannerMutex() {
  static std::mutex m;
  return m;
}

// Grids below this many points run on one thread: starting threads costs more than it saves.
const std::size_t kThreadedPoints = std::size_t(1) << 14;
// Element loops (widening, scaling) are split in runs of at least this many values.
const std::size_t kElementGrain = std::size_t(1) << 16;

// One node of a printed FFTW plan: its own text and its sub-plans.
struct PlanNode {
  std::string head;
  std::vector<PlanNode> children;
};

// Parses the parenthesised form fftw_sprint_plan gives, from position i (at a '(').
bool parsePlan(const std::string& s, std::size_t& i, PlanNode& node) {
  if (i >= s.size() || s[i] != '(') return false;
  ++i;
  while (i < s.size() && s[i] != ')') {
    if (s[i] == '(') {
      node.children.emplace_back();
      if (!parsePlan(s, i, node.children.back())) return false;
    } else if (s[i] == ' ' || s[i] == '\n' || s[i] == '\t') {
      if (!node.head.empty() && node.head.back() != ' ') node.head += ' ';
      ++i;
    } else {
      node.head += s[i++];
    }
  }
  if (i >= s.size()) return false;
  ++i;
  while (!node.head.empty() && node.head.back() == ' ') node.head.pop_back();
  return true;
}

// The plan with what does not change the arithmetic taken out: vector counts ("-x128") and
// vector loops, which only call their sub-plan at other offsets. A threaded vector loop
// stands for its sub-plans when they are all the same; otherwise it is kept, and no serial
// plan matches it.
std::string canonical(const PlanNode& node) {
  std::string head;
  for (std::size_t k = 0; k < node.head.size(); ++k) {
    if (node.head[k] == '-' && k + 2 < node.head.size() && node.head[k + 1] == 'x' &&
        node.head[k + 2] >= '0' && node.head[k + 2] <= '9') {
      k += 2;
      while (k + 1 < node.head.size() && node.head[k + 1] >= '0' && node.head[k + 1] <= '9') ++k;
      continue;
    }
    head += node.head[k];
  }
  std::vector<std::string> kids;
  for (const PlanNode& c : node.children) kids.push_back(canonical(c));
  const bool loop = head.find("vrank>=1") != std::string::npos;
  if (loop && !kids.empty()) {
    bool same = true;
    for (const std::string& k : kids) same = same && k == kids[0];
    if (same) return kids[0];
  }
  std::string out = "(" + head;
  for (const std::string& k : kids) out += " " + k;
  return out + ")";
}

std::string canonicalPlan(fftw_plan plan) {
  std::unique_ptr<char, void (*)(void*)> text(fftw_sprint_plan(plan), std::free);
  if (!text) return std::string();
  const std::string s(text.get());
  std::size_t i = s.find('(');
  PlanNode root;
  if (i == std::string::npos || !parsePlan(s, i, root)) return std::string();
  return canonical(root);
}

// Plans the transform on one thread; with threads() > 1 on a large grid it also plans it on
// that many threads and keeps that plan only when it does the one-thread plan's arithmetic
// with its loops shared out among threads (same sub-plans, same order per line), so that the
// results are the same bits. FFTW's threaded plans of one-dimensional or some in-place
// problems take other algorithms; those run on one thread. Call with the planner lock held.
fftw_plan planDft(int rank, const int* dims, fftw_complex* src, fftw_complex* dst, int sign,
                  std::size_t points) {
  static bool threadsReady = false;
  if (!threadsReady) threadsReady = fftw_init_threads() != 0;
  if (threadsReady) fftw_plan_with_nthreads(1);
  fftw_plan serial = fftw_plan_dft(rank, dims, src, dst, sign, FFTW_ESTIMATE);
  const int n = threads();
  if (serial == nullptr || !threadsReady || n <= 1 || points < kThreadedPoints) return serial;
  fftw_plan_with_nthreads(n);
  fftw_plan shared = fftw_plan_dft(rank, dims, src, dst, sign, FFTW_ESTIMATE);
  fftw_plan_with_nthreads(1);
  if (shared == nullptr) return serial;
  const std::string one = canonicalPlan(serial);
  if (!one.empty() && one == canonicalPlan(shared)) {
    fftw_destroy_plan(serial);
    return shared;
  }
  fftw_destroy_plan(shared);
  return serial;
}

// Unnormalised transform of `in` into `out` (re-dimensioned to the sizes of `in`). The engine
// lists sizes slowest first, so the first index is its last, contiguous axis. An out-of-place
// complex plan made with FFTW_ESTIMATE leaves its input untouched; when `in` is `out` the
// storage is kept by the re-dimensioning and the plan is in place.
template <int R>
void transform(const FArray<cplx, R>& in, FArray<cplx, R>& out, int sign) {
  const std::array<int, R> n = extents(in);
  dimensionTo(out, n);
  if (out.size() == 0) return;
  checkCancelled();  // before the plan: a transform itself runs to its end
  int dims[R];
  for (int d = 0; d < R; ++d) dims[d] = n[R - 1 - d];
  fftw_complex* src = reinterpret_cast<fftw_complex*>(const_cast<cplx*>(in.data()));
  fftw_complex* dst = reinterpret_cast<fftw_complex*>(out.data());
  fftw_plan plan;
  {
    std::lock_guard<std::mutex> lock(plannerMutex());
    plan = planDft(R, dims, src, dst, sign, out.size());
  }
  if (plan == nullptr) {
    detail::Message(MessageLevel::error) << "Error, no Fourier transform plan for a grid of " << out.size() << " points." << '\n';
    out = cplx(0.0, 0.0);
    return;
  }
  fftw_execute(plan);  // executing a plan is safe alongside other threads' transforms
  std::lock_guard<std::mutex> lock(plannerMutex());
  fftw_destroy_plan(plan);
}

// body(begin, end) over [0, count) in ordered runs on the library's threads; each element is
// computed on its own, so the split does not change any value.
template <class Body>
void forElements(std::size_t count, Body&& body) {
  vornask::detail::parallelFor(count, body, kElementGrain);
}

template <int R>
void forward(const FArray<cplx, R>& in, FArray<cplx, R>& out) {
  transform(in, out, FFTW_FORWARD);
}

template <int R>
void inverse(const FArray<cplx, R>& in, FArray<cplx, R>& out) {
  transform(in, out, FFTW_BACKWARD);
  // Dividing a complex value by a real one divides both parts; done over the parts as a flat
  // run of doubles (the layout std::complex guarantees) so that the loop vectorises.
  const double count = static_cast<double>(out.size());
  double* v = reinterpret_cast<double*>(out.data());
  forElements(2 * out.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t l = b; l < e; ++l) v[l] /= count;
  });
}

// Real input: widened straight into `out`, which is then transformed in place. No temporary
// grid is needed, and the result is the complex transform of the widened values.
template <class Real, int R>
void forwardReal(const FArray<Real, R>& in, FArray<cplx, R>& out) {
  dimensionTo(out, extents(in));
  const Real* src = in.data();
  cplx* dst = out.data();
  forElements(in.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t l = b; l < e; ++l) dst[l] = cplx(static_cast<double>(src[l]), 0.0);
  });
  forward(out, out);
}

// Real output: the unnormalised complex result goes into one temporary grid; each real part is
// divided by the point count there (the real part of z / N is Re(z) / N exactly) and stored.
// `out` is re-dimensioned first so that its old storage is released before the temporary exists.
template <class Real, int R>
void inverseReal(const FArray<cplx, R>& in, FArray<Real, R>& out) {
  dimensionTo(out, extents(in));
  FArray<cplx, R> full;
  transform(in, full, FFTW_BACKWARD);
  const double count = static_cast<double>(full.size());
  const cplx* src = full.data();
  Real* dst = out.data();
  forElements(full.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t l = b; l < e; ++l) dst[l] = static_cast<Real>(src[l].real() / count);
  });
}

}  // namespace

void fft(const FArray1D<cplx>& in, FArray1D<cplx>& out) { forward(in, out); }
void fft(const FArray1D<double>& in, FArray1D<cplx>& out) { forwardReal(in, out); }
void fft(const FArray1D<float>& in, FArray1D<cplx>& out) { forwardReal(in, out); }
void ifft(const FArray1D<cplx>& in, FArray1D<cplx>& out) { inverse(in, out); }
void ifft(const FArray1D<cplx>& in, FArray1D<double>& out) { inverseReal(in, out); }
void ifft(const FArray1D<cplx>& in, FArray1D<float>& out) { inverseReal(in, out); }

void fft2(const FArray2D<cplx>& in, FArray2D<cplx>& out) { forward(in, out); }
void fft2(const FArray2D<double>& in, FArray2D<cplx>& out) { forwardReal(in, out); }
void fft2(const FArray2D<float>& in, FArray2D<cplx>& out) { forwardReal(in, out); }
void ifft2(const FArray2D<cplx>& in, FArray2D<cplx>& out) { inverse(in, out); }
void ifft2(const FArray2D<cplx>& in, FArray2D<double>& out) { inverseReal(in, out); }
void ifft2(const FArray2D<cplx>& in, FArray2D<float>& out) { inverseReal(in, out); }

void fft3(const FArray3D<cplx>& in, FArray3D<cplx>& out) { forward(in, out); }
void fft3(const FArray3D<double>& in, FArray3D<cplx>& out) { forwardReal(in, out); }
void fft3(const FArray3D<float>& in, FArray3D<cplx>& out) { forwardReal(in, out); }
void ifft3(const FArray3D<cplx>& in, FArray3D<cplx>& out) { inverse(in, out); }
void ifft3(const FArray3D<cplx>& in, FArray3D<double>& out) { inverseReal(in, out); }
void ifft3(const FArray3D<cplx>& in, FArray3D<float>& out) { inverseReal(in, out); }

void fft3_dynamic(FArray3D<cplx>& in, FArray3D<cplx>& out) { forward(in, out); }
void ifft3_dynamic(FArray3D<cplx>& in, FArray3D<cplx>& out) { inverse(in, out); }

Transform3::Transform3(int n1, int n2, int n3) {
  if (n1 <= 0 || n2 <= 0 || n3 <= 0) return;
  size_ = (std::size_t)n1 * (std::size_t)n2 * (std::size_t)n3;
  data_ = reinterpret_cast<cplx*>(fftw_malloc(sizeof(fftw_complex) * size_));
  if (data_ == nullptr) {
    size_ = 0;
    return;
  }
  for (std::size_t i = 0; i < size_; ++i) data_[i] = cplx(0.0, 0.0);
  const int dims[3] = {n3, n2, n1};  // slowest first
  fftw_complex* buf = reinterpret_cast<fftw_complex*>(data_);
  std::lock_guard<std::mutex> lock(plannerMutex());  // FFTW's thread setting is left at 1
  forward_ = fftw_plan_dft(3, dims, buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
  inverse_ = fftw_plan_dft(3, dims, buf, buf, FFTW_BACKWARD, FFTW_ESTIMATE);
}

Transform3::~Transform3() {
  {
    std::lock_guard<std::mutex> lock(plannerMutex());
    if (forward_) fftw_destroy_plan(static_cast<fftw_plan>(forward_));
    if (inverse_) fftw_destroy_plan(static_cast<fftw_plan>(inverse_));
  }
  if (data_) fftw_free(data_);
}

void Transform3::forward() {
  if (valid()) fftw_execute(static_cast<fftw_plan>(forward_));
}

void Transform3::inverse() {
  if (valid()) fftw_execute(static_cast<fftw_plan>(inverse_));
}

}  // namespace fourier

}  // namespace vornask
