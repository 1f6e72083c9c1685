// Float-vector algebra over std::vector<float>.
#include "vector_algebra.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "constants.hpp"
#include "../core/messages.hpp"

namespace vornask {

namespace {

constexpr float kNormMin = 1e-4f;        // squared length (norm family) or length (norm2 family)
constexpr float kCosTolerance = 1.0001f;  // cosines beyond this are an error, inside it clamped
constexpr float kDegenerateDihedral = 2.0f * kPi;

// Clamps a cosine into [-1, 1]; false when it lies beyond the tolerance band. NaN passes unclamped.
bool clampCosine(float& x) {
  if (x > 1.0f && x < kCosTolerance) {
    x = 1.0f;
  } else if (x < -1.0f && x > -kCosTolerance) {
    x = -1.0f;
  } else if (x > kCosTolerance || x < -kCosTolerance) {
    return false;
  }
  return true;
}

[[noreturn]] void fatal(const char* message) {
  detail::Message(MessageLevel::error) << message;
  std::exit(1);
}

}  // namespace

// All three components go into locals before out is written, so out may be a or b itself.
void crossproduct(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - b[0] * a[1];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Elements beyond index 2 are ignored in both vectors.
float innerproduct(const std::vector<float>& a, const std::vector<float>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The loop runs over a.size(), so b needs at least as many elements; any extra elements of b are
// ignored.
float innerproduct_univ(const std::vector<float>& a, const std::vector<float>& b) {
  float s = 0.0f;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Each component reads only its own index before writing it, so out may be a or b.
void vectorsum(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
  out[2] = a[2] + b[2];
}

// out.size() drives the loop and out is never resized: a and b need at least as many elements, and
// an empty out writes nothing.
void vectorsum_univ(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out) {
  for (size_t i = 0; i < out.size(); ++i) out[i] = a[i] + b[i];
}

void subtract(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

// Same sizing rule as vectorsum_univ: out's size sets the count.
void subtract_univ(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out) {
  for (size_t i = 0; i < out.size(); ++i) out[i] = a[i] - b[i];
}

void multi(float k, std::vector<float>& v, std::vector<float>& out) {
  out[0] = k * v[0];
  out[1] = k * v[1];
  out[2] = k * v[2];
}

// v.size() drives the loop and out is not resized, so out must hold at least as many elements as
// v.
void multi_univ(float k, std::vector<float>& v, std::vector<float>& out) {
  for (size_t i = 0; i < v.size(); ++i) out[i] = v[i] * k;
}

void multi(float k, std::vector<float>& v) {
  v[0] = k * v[0];
  v[1] = k * v[1];
  v[2] = k * v[2];
}

void multi_univ(float k, std::vector<float>& v) {
  for (float& x : v) x = x * k;
}

float vectorlength(const std::vector<float>& v) { return std::sqrt(vectorlength2(v)); }

float vectorlength_univ(const std::vector<float>& v) { return std::sqrt(vectorlength2_univ(v)); }

float vectorlength2(const std::vector<float>& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

float vectorlength2_univ(const std::vector<float>& v) {
  float s = 0.0f;
  for (float x : v) s += x * x;
  return s;
}

// Takes v by value, so each call copies the vector before summing the squares.
float square_len(std::vector<float> v) { return vectorlength2_univ(v); }

float Points2Distance2(const std::vector<float>& p, const std::vector<float>& q) {
  const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

float Points2Distance(const std::vector<float>& p, const std::vector<float>& q) {
  return std::sqrt(Points2Distance2(p, q));
}

float dist(std::vector<float> p, std::vector<float> q) { return Points2Distance2(p, q); }

// p.size() drives the loop, so q must be at least as long; both vectors are taken by value and
// copied.
float Distance_point(std::vector<float> p, std::vector<float> q) {
  float s = 0.0f;
  for (size_t i = 0; i < p.size(); ++i) {
    const float d = p[i] - q[i];
    s += d * d;
  }
  return std::sqrt(s);
}

// Only distances from point 0 are compared, so the result does not change when either set is moved
// or rotated as a whole. Example: distances 1, 2, 3 in A and 1, 2, 5 in B give differences 0, 0,
// -2 and a result of 2.
float Distance_pointx(std::vector<std::vector<float>> A, std::vector<std::vector<float>> B) {
  const float d1 = Points2Distance(A[0], A[1]) - Points2Distance(B[0], B[1]);
  const float d2 = Points2Distance(A[0], A[2]) - Points2Distance(B[0], B[2]);
  const float d3 = Points2Distance(A[0], A[3]) - Points2Distance(B[0], B[3]);
  return std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
}

void Distance_pointy(std::vector<std::vector<float>>, std::vector<std::vector<float>>) {}

// Example: 90 gives about 1.5707964, pi/2.
float deg2rad(float x) { return x * kPi / 180.0f; }

float rad2deg(float x) { return x * 180.0f / kPi; }

// All elements go into one info-level message, so an empty v writes only the newline.
void ShowMyvector(const std::vector<float>& v) {
  detail::Message line(MessageLevel::info);
  for (float x : v) line << x << '\t';
  line << '\n';
}

// The squared length is checked before any square root or division, so a zero vector never reaches
// the division. Example: (3, 4, 0) gives l2 = 25, inv = 0.2 and out = (0.6, 0.8, 0). out may be v
// itself, because each component reads only its own index.
bool norm(const std::vector<float>& v, std::vector<float>& out) {
  const float l2 = vectorlength2(v);
  if (l2 < kNormMin) {
    detail::Message(MessageLevel::error, detail::Channel::out, false) << "Error in norm()! length~=0!\n";
    ShowMyvector(v);
    ShowMyvector(out);
    return false;
  }
  const float inv = 1.0f / std::sqrt(l2);
  out[0] = v[0] * inv;
  out[1] = v[1] * inv;
  out[2] = v[2] * inv;
  return true;
}

// Unlike norm, the failure path prints no vectors. out is not resized, so it must be at least
// v.size() long.
bool norm_univ(const std::vector<float>& v, std::vector<float>& out) {
  const float l2 = vectorlength2_univ(v);
  if (v.empty() || l2 < kNormMin) {
    detail::Message(MessageLevel::error, detail::Channel::out, false) << "Error in norm()! length~=0!\n";
    return false;
  }
  const float inv = 1.0f / std::sqrt(l2);
  for (size_t i = 0; i < v.size(); ++i) out[i] = v[i] * inv;
  return true;
}

// Same test and arithmetic as norm, but the result goes back into v; on failure nothing is printed
// and v is left unchanged.
bool norm_warnless(std::vector<float>& v) {
  const float l2 = vectorlength2(v);
  if (l2 < kNormMin) return false;
  const float inv = 1.0f / std::sqrt(l2);
  v[0] = v[0] * inv;
  v[1] = v[1] * inv;
  v[2] = v[2] * inv;
  return true;
}

bool norm_univ_warnless(std::vector<float>& v) {
  const float l2 = vectorlength2_univ(v);
  if (v.empty() || l2 < kNormMin) return false;
  const float inv = 1.0f / std::sqrt(l2);
  for (float& x : v) x = x * inv;
  return true;
}

// The size check comes first, so a mismatch is reported even when v is empty; equal empty vectors
// pass it and then fail silently at the emptiness check.
bool norm2(const std::vector<float>& v, std::vector<float>& out) {
  if (out.size() != v.size()) {
    detail::Message(MessageLevel::error) << "Error in norm() " << '\n';
    ShowMyvector(v);
    ShowMyvector(out);
    return false;
  }
  if (v.empty()) return false;
  const float len = std::sqrt(vectorlength2_univ(v));
  // The threshold is applied to the length itself here. Example: (0.005, 0, 0) has length 0.005
  // and passes, though norm rejects it because its squared length 2.5e-5 is below 1e-4.
  if (len < kNormMin) return false;
  for (size_t i = 0; i < v.size(); ++i) out[i] = v[i] / len;
  return true;
}

// Multiplies by the reciprocal, while norm2 divides each element by the length, so the two can
// differ in the last bit for the same input.
bool norm2_warnless(std::vector<float>& v) {
  if (v.empty()) return false;
  const float len = std::sqrt(vectorlength2_univ(v));
  if (len < kNormMin) return false;
  const float inv = 1.0f / len;
  for (float& x : v) x = x * inv;
  return true;
}

// Example: p1 = (1, 0, 0), p2 = origin, p3 = (0, 1, 0) give d12 = 1, d23 = 1, d13 = 2, a cosine of
// 0 and pi/2. When p1 or p3 coincides with p2, the cosine is 0/0, which is NaN; clampCosine lets
// NaN through, so NaN is returned.
float Points2Angle(const std::vector<float>& p1, const std::vector<float>& p2, const std::vector<float>& p3) {
  const float d12 = Points2Distance2(p1, p2);
  const float d23 = Points2Distance2(p2, p3);
  const float d13 = Points2Distance2(p3, p1);
  float x = (d12 + d23 - d13) / (2.0f * std::sqrt(d12 * d23));
  if (!clampCosine(x)) fatal("Error, float Points2Angle()\n");
  return std::acos(x);
}

// b1, b2 and b3 point back along the chain (p1 - p2 and so on). nA is normal to the plane p1-p2-p3
// and nB to the plane p2-p3-p4, and the angle between the two normals is the torsion.
float Points2Dihedral(const std::vector<float>& p1, const std::vector<float>& p2, const std::vector<float>& p3,
                      const std::vector<float>& p4) {
  // Written out on plain floats (same operations as subtract, crossproduct and norm) so the
  // side-chain builders call it without allocating.
  const float b1[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  const float b2[3] = {p2[0] - p3[0], p2[1] - p3[1], p2[2] - p3[2]};
  const float b3[3] = {p3[0] - p4[0], p3[1] - p4[1], p3[2] - p4[2]};
  // This lambda writes out[0] and then reads a and b again, so out must be a separate array from
  // both inputs; every call below passes one.
  const auto cross = [](const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - b[0] * a[1];
  };
  float nA[3], nB[3], uA[3], uB[3];
  cross(b2, b1, nA);
  cross(b3, b2, nB);
  // Applies norm's squared-length check and prints its messages, then adds the which text; u is
  // written only on success.
  const auto unitOrReport = [](const float* n, float* u, const char* which) {
    const float l2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // |n| = |b1| |b2| sin(angle), so nearly collinear atoms trip this check. With both bonds 1.5
    // long, l2 < 1e-4 means |n| < 0.01, which is a sine below about 0.0044.
    if (l2 < kNormMin) {
      detail::Message(MessageLevel::error, detail::Channel::out, false) << "Error in norm()! length~=0!\n";
      ShowMyvector(std::vector<float>(n, n + 3));
      ShowMyvector(std::vector<float>(3, 0.0f));
      detail::Message(MessageLevel::error) << which << '\n';
      return false;
    }
    const float inv = 1.0f / std::sqrt(l2);
    u[0] = n[0] * inv;
    u[1] = n[1] * inv;
    u[2] = n[2] * inv;
    return true;
  };
  // The first plane is checked before the second, so when both are degenerate only message 1
  // appears.
  if (!unitOrReport(nA, uA, "Error in Points2Dihedral 1\n")) return kDegenerateDihedral;
  if (!unitOrReport(nB, uB, "Error in Points2Dihedral 2\n")) return kDegenerateDihedral;
  float x = uB[0] * uA[0] + uB[1] * uA[1] + uB[2] * uA[2];
  if (!clampCosine(x)) fatal("Error, float Points2Dihedral()\n");
  float m[3];
  // m = uB x uA lies along the p2-p3 axis, and its sign against b2 decides the sign of the
  // torsion.
  cross(uB, uA, m);
  const float a = std::acos(x);
  // A product of exactly 0 takes the negative branch. Example: p1 = (0, 1, 0), p2 = origin, p3 =
  // (1, 0, 0), p4 = (1, -1, 0) give nA = (0, 0, -1), nB = (0, 0, 1), a cosine of -1 and m = 0, so
  // this exact trans case returns -pi, not pi.
  return m[0] * b2[0] + m[1] * b2[1] + m[2] * b2[2] > 0.0f ? a : -a;
}

// assign discards all previous rows, so no old values survive; a negative row or column count is
// treated as 0.
void SetMatrix(std::vector<std::vector<float>>& M, int rows, int cols) {
  M.assign(rows > 0 ? static_cast<size_t>(rows) : 0, std::vector<float>(cols > 0 ? static_cast<size_t>(cols) : 0, 0.0f));
}

// Sizes come from m, n and p, never from the vectors: A needs m rows of n elements and B needs n
// rows of p. C must be a different matrix from A and B, because its entries are written while rows
// of A and B are still being read. Example: with A the 2 x 2 identity, C ends equal to B.
void MatrixTimesMatrix(const std::vector<std::vector<float>>& A, const std::vector<std::vector<float>>& B,
                       std::vector<std::vector<float>>& C, int m, int n, int p) {
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < p; ++j) {
      float s = 0.0f;
      for (int k = 0; k < n; ++k) s += A[i][k] * B[k][j];
      C[i][j] = s;
    }
  }
}

// Example: a = (1, 2) and b = (3, 4) give M = [[3, 4], [6, 8]]. M is rebuilt by SetMatrix, so its
// old shape does not matter; two empty vectors give an empty M and true.
bool TransVectorTimesVector(const std::vector<float>& a, const std::vector<float>& b,
                            std::vector<std::vector<float>>& M) {
  if (b.size() != a.size()) {
    detail::Message(MessageLevel::error) << "Error in TransVectorTimesVector()" << '\n';
    return false;
  }
  const int n = static_cast<int>(b.size());
  SetMatrix(M, n, n);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) M[i][j] = b[j] * a[i];
  return true;
}

bool MatrixTimesTransVector(const std::vector<std::vector<float>>& M, const std::vector<float>& v,
                            std::vector<float>& out) {
  // M.empty() is tested first, so M[0] is never read on an empty matrix.
  if (M.empty() || v.size() != M[0].size()) {
    detail::Message(MessageLevel::error) << "Error in MatrixTimesTransVector()" << '\n';
    return false;
  }
  // out may be v itself: multiply a copy so zero-filling out does not clear the input.
  if (&out == &v) {
    const std::vector<float> copy(v);
    return MatrixTimesTransVector(M, copy, out);
  }
  // Zero-filling first lets each row accumulate with +=. Only row 0 was checked, so longer or
  // shorter rows rely on the clamp below.
  out.assign(M.size(), 0.0f);
  for (size_t i = 0; i < M.size(); ++i) {
    const std::vector<float>& row = M[i];
    const size_t cols = row.size() < v.size() ? row.size() : v.size();  // a ragged row never reads past v
    for (size_t j = 0; j < cols; ++j) out[i] += row[j] * v[j];
  }
  return true;
}

// Each step reads only the element it writes, so out may be A itself; out is not resized.
void RealTimesMatrix(float k, const std::vector<std::vector<float>>& A, std::vector<std::vector<float>>& out) {
  for (size_t i = 0; i < A.size(); ++i)
    for (size_t j = 0; j < A[i].size(); ++j) out[i][j] = A[i][j] * k;
}

// Only the length of row 0 is compared, while later rows are walked by A[i].size(), so those rows
// of B and C must be at least as long. Three empty matrices pass and write nothing.
bool MatrixAddMatrix(const std::vector<std::vector<float>>& A, const std::vector<std::vector<float>>& B,
                     std::vector<std::vector<float>>& C) {
  if (A.size() != B.size() || A.size() != C.size() ||
      (!A.empty() && (B[0].size() != A[0].size() || C[0].size() != A[0].size()))) {
    detail::Message(MessageLevel::error) << "Error size! MatrixAddMatrix()" << '\n';
    return false;
  }
  for (size_t i = 0; i < A.size(); ++i)
    for (size_t j = 0; j < A[i].size(); ++j) C[i][j] = B[i][j] + A[i][j];
  return true;
}

}  // namespace vornask
