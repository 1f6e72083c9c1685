// Float-vector algebra: points, normalisation, angles and small matrices over std::vector<float>.
#pragma once

#include <vector>

namespace vornask {

// A point or vector is a list of floats (x, y, z first); a matrix or a list of points is a list of
// such lists, rows outermost. The 3-component functions read and write elements 0..2 only and never
// resize: the caller supplies at least three elements. The _univ forms loop over all elements; the
// vector that drives the loop is named for each one. Messages go to standard output.

// out = a x b.
void crossproduct(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out);
// a . b over three components.
float innerproduct(const std::vector<float>& a, const std::vector<float>& b);
// Sum of a[i] * b[i] over a.size(); 0 for an empty a.
float innerproduct_univ(const std::vector<float>& a, const std::vector<float>& b);
// out = a + b.
void vectorsum(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out);
// out[i] = a[i] + b[i] over out.size().
void vectorsum_univ(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out);
// out = a - b.
void subtract(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out);
// out[i] = a[i] - b[i] over out.size().
void subtract_univ(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& out);
// out = k * v (three components).
void multi(float k, std::vector<float>& v, std::vector<float>& out);
// out[i] = v[i] * k over v.size().
void multi_univ(float k, std::vector<float>& v, std::vector<float>& out);
// v = k * v in place (three components).
void multi(float k, std::vector<float>& v);
// v[i] = v[i] * k in place over v.size().
void multi_univ(float k, std::vector<float>& v);

// Lengths and distances.
float vectorlength(const std::vector<float>& v);        // sqrt(v0^2 + v1^2 + v2^2)
float vectorlength_univ(const std::vector<float>& v);   // over v.size(); 0 when empty
float vectorlength2(const std::vector<float>& v);       // squared length, three components
float vectorlength2_univ(const std::vector<float>& v);  // squared length over v.size(); 0 when empty
float square_len(std::vector<float> v);                 // squared length over v.size(); 0 when empty
float Points2Distance2(const std::vector<float>& p, const std::vector<float>& q);  // squared distance
float Points2Distance(const std::vector<float>& p, const std::vector<float>& q);   // distance
// Squared distance of p and q over three components (no square root, whatever the name says).
float dist(std::vector<float> p, std::vector<float> q);
// sqrt(sum (p[i] - q[i])^2) over p.size(); 0 when p is empty.
float Distance_point(std::vector<float> p, std::vector<float> q);
// Compares the internal geometry of two four-point sets: with dXk = |X0 - Xk| for k = 1..3,
// returns sqrt(sum_k (dAk - dBk)^2). Each set needs at least four points of three components.
float Distance_pointx(std::vector<std::vector<float>> A, std::vector<std::vector<float>> B);
// Does nothing.
void Distance_pointy(std::vector<std::vector<float>> A, std::vector<std::vector<float>> B);

// Degrees and radians with the single-precision pi 3.1415927: x * pi / 180 and x * 180 / pi,
// multiplied first and divided second.
float deg2rad(float x);
float rad2deg(float x);

// Writes every element followed by a tab, then a newline with a flush.
void ShowMyvector(const std::vector<float>& v);

// Normalisation; each returns true when it wrote its output. The norm, norm_univ and *_warnless
// forms of norm compare the squared length with 1e-4; norm2 and norm2_warnless compare the length.
// norm: three components; on failure prints "Error in norm()! length~=0!\n" and both vectors, out
// untouched.
bool norm(const std::vector<float>& v, std::vector<float>& out);
// Over v.size() (out at least as long); fails on an empty v, printing the norm message only.
bool norm_univ(const std::vector<float>& v, std::vector<float>& out);
bool norm_warnless(std::vector<float>& v);       // three components, in place, silent
bool norm_univ_warnless(std::vector<float>& v);  // over v.size(), in place, silent
// out[i] = v[i] / length; out must have v's size ("Error in norm() " and both vectors otherwise).
bool norm2(const std::vector<float>& v, std::vector<float>& out);
bool norm2_warnless(std::vector<float>& v);  // v[i] *= 1 / length, silent

// Angle at p2 between p1 and p3, radians in [0, pi], by the law of cosines. A cosine beyond
// +-1.0001 prints "Error, float Points2Angle()\n" and ends the process with status 1; inside that
// band it is clamped to +-1.
float Points2Angle(const std::vector<float>& p1, const std::vector<float>& p2, const std::vector<float>& p3);
// Torsion p1-p2-p3-p4 about p2-p3, radians in [-pi, pi]. A degenerate normal prints the norm
// message, the vectors and "Error in Points2Dihedral 1\n" (or 2) and returns 6.2831855; a cosine
// beyond +-1.0001 prints "Error, float Points2Dihedral()\n" and ends the process with status 1.
float Points2Dihedral(const std::vector<float>& p1, const std::vector<float>& p2, const std::vector<float>& p3,
                      const std::vector<float>& p4);

// Matrices (rows outermost).
// Replaces M by rows x cols zeros (no rows when rows <= 0, empty rows when cols <= 0).
void SetMatrix(std::vector<std::vector<float>>& M, int rows, int cols);
// C[i][j] = sum_{k<n} A[i][k] * B[k][j] for i < m, j < p, summed from 0 in order k = 0, 1, ...;
// C must already hold at least m rows of p elements.
void MatrixTimesMatrix(const std::vector<std::vector<float>>& A, const std::vector<std::vector<float>>& B,
                       std::vector<std::vector<float>>& C, int m, int n, int p);
// Outer product M[i][j] = b[j] * a[i]; "Error in TransVectorTimesVector()" and false when the sizes
// differ.
bool TransVectorTimesVector(const std::vector<float>& a, const std::vector<float>& b,
                            std::vector<std::vector<float>>& M);
// out = M v, out resized to M.size(); "Error in MatrixTimesTransVector()" and false when v's size
// differs from the length of row 0 (or M has no row). out may be v itself.
bool MatrixTimesTransVector(const std::vector<std::vector<float>>& M, const std::vector<float>& v,
                            std::vector<float>& out);
// out[i][j] = A[i][j] * k; out must already have A's shape.
void RealTimesMatrix(float k, const std::vector<std::vector<float>>& A, std::vector<std::vector<float>>& out);
// C = B + A; "Error size! MatrixAddMatrix()" and false when the row counts or row-0 lengths differ.
bool MatrixAddMatrix(const std::vector<std::vector<float>>& A, const std::vector<std::vector<float>>& B,
                     std::vector<std::vector<float>>& C);

}  // namespace vornask
