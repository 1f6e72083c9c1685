// The overlap score of atoms with a map's B-spline interpolant and the local rigid-body fit.
#include "rigid_body_fit.hpp"

#include <algorithm>
#include <cmath>

#include "../core/threads.hpp"
#include "../density/bspline.hpp"

namespace vornask {

MapInterpolant::MapInterpolant(const ElectronDensity& map) {
  extent_[0] = map.density.u1();
  extent_[1] = map.density.u2();
  extent_[2] = map.density.u3();
  periodic_ = extent_[0] == map.cellGrid[0] && extent_[1] == map.cellGrid[1] && extent_[2] == map.cellGrid[2];
  dims_[0] = extent_[2];
  dims_[1] = extent_[1];
  dims_[2] = extent_[0];
  for (int i = 0; i < 3; ++i) {
    cellGrid_[i] = map.cellGrid[i];
    origin_[i] = map.gridOrigin[i];
    for (int j = 0; j < 3; ++j) toGrid_[i][j] = (double)map.cellGrid[i] * (double)map.cartToFrac[i][j];
  }
  spline_coeffs(map.density, coeffs_);
}

bool MapInterpolant::insideBox(const Vec3d& x) const {
  const Vec3d u = rotate(toGrid_, x);
  for (int d = 0; d < 3; ++d)
    if (!(u[d] - origin_[d] >= 0.0 && u[d] - origin_[d] <= cellGrid_[d] - 1.0)) return false;
  return true;
}

double MapInterpolant::value(const Vec3d& x, Vec3d* gradient) const {
  Vec3d u = rotate(toGrid_, x);
  for (int d = 0; d < 3; ++d) u[d] -= origin_[d];
  if (!periodic_)
    for (int d = 0; d < 3; ++d)
      if (!(u[d] >= 0.0 && u[d] <= extent_[d] - 1.0)) {
        if (gradient) *gradient = Vec3d{0, 0, 0};
        return 0.0;
      }
  double X[3] = {u[2], u[1], u[0]};
  double* c = const_cast<double*>(coeffs_.data());
  int* dims = const_cast<int*>(dims_);
  if (gradient) {
    double g[3];
    SplineInterp::grad3(g, c, dims, X);
    // Per grid step along (z, y, x); the chain rule through toGrid gives per A.
    const double gu[3] = {g[2], g[1], g[0]};
    for (int j = 0; j < 3; ++j) (*gradient)[j] = toGrid_[0][j] * gu[0] + toGrid_[1][j] * gu[1] + toGrid_[2][j] * gu[2];
  }
  return SplineInterp::interp3(c, dims, X);
}

Vec3d bodyCentroid(const RigidBody& body) {
  Vec3d c{0, 0, 0};
  if (body.xyz.empty()) return c;
  for (const Vec3d& x : body.xyz)
    for (int i = 0; i < 3; ++i) c[i] += x[i];
  for (int i = 0; i < 3; ++i) c[i] /= (double)body.xyz.size();
  return c;
}

namespace {

Vec3d crossProduct(const Vec3d& a, const Vec3d& b) {
  return Vec3d{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Per-atom terms of the score, reused from one evaluation to the next.
struct AtomTerms {
  std::vector<double> value;  // weight * m
  std::vector<Vec3d> force;   // weight * grad m
  std::vector<Vec3d> arm;     // R (x - c)
};

double evaluate(const MapInterpolant& map, const RigidBody& body, const Vec3d& centre,
                const std::array<double, 6>& p, std::array<double, 6>* gradient, AtomTerms& terms) {
  const std::size_t n = body.xyz.size();
  terms.value.resize(n);
  terms.force.resize(n);
  terms.arm.resize(n);
  const Vec3d w{p[0], p[1], p[2]};
  const Mat3d R = rotationFromVector(w);
  detail::parallelFor(
      n,
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t a = begin; a < end; ++a) {
          Vec3d r{body.xyz[a][0] - centre[0], body.xyz[a][1] - centre[1], body.xyz[a][2] - centre[2]};
          r = rotate(R, r);
          const Vec3d y{r[0] + centre[0] + p[3], r[1] + centre[1] + p[4], r[2] + centre[2] + p[5]};
          Vec3d g;
          const double m = map.value(y, gradient ? &g : nullptr);
          terms.value[a] = body.weight[a] * m;
          if (gradient) {
            for (int i = 0; i < 3; ++i) g[i] *= body.weight[a];
            terms.force[a] = g;
            terms.arm[a] = r;
          }
        }
      },
      512);
  double S = 0.0;
  Vec3d F{0, 0, 0}, T{0, 0, 0};
  for (std::size_t a = 0; a < n; ++a) {
    S += terms.value[a];
    if (!gradient) continue;
    const Vec3d t = crossProduct(terms.arm[a], terms.force[a]);
    for (int i = 0; i < 3; ++i) {
      F[i] += terms.force[a][i];
      T[i] += t[i];
    }
  }
  if (gradient) {
    // A change e of w turns the body by J(w) e on the left of R(w): dS/dw = J^T torque.
    const Mat3d J = rotationVectorJacobian(w);
    for (int j = 0; j < 3; ++j) {
      (*gradient)[j] = J[0][j] * T[0] + J[1][j] * T[1] + J[2][j] * T[2];
      (*gradient)[3 + j] = F[j];
    }
  }
  return S;
}

}  // namespace

double rigidOverlap(const MapInterpolant& map, const RigidBody& body, const Vec3d& centre,
                    const std::array<double, 6>& params, std::array<double, 6>* gradient) {
  AtomTerms terms;
  return evaluate(map, body, centre, params, gradient, terms);
}

namespace {

using Vec6 = std::array<double, 6>;
using Mat6 = std::array<Vec6, 6>;

double dot6(const Vec6& a, const Vec6& b) {
  double s = 0;
  for (int i = 0; i < 6; ++i) s += a[i] * b[i];
  return s;
}

Mat6 scaledIdentity(double s) {
  Mat6 H{};
  for (int i = 0; i < 6; ++i) H[i][i] = s;
  return H;
}

// The minimisation works on u = (L w, t): f(u) = -S, so that a unit change of any parameter
// moves the atoms by about 1 A.
class Objective {
 public:
  Objective(const MapInterpolant& map, const RigidBody& body, const Vec3d& centre, double L)
      : map_(map), body_(body), centre_(centre), L_(L) {}

  double eval(const Vec6& u, Vec6& g) {
    std::array<double, 6> p = params(u), dS;
    const double S = evaluate(map_, body_, centre_, p, &dS, terms_);
    for (int i = 0; i < 3; ++i) g[i] = -dS[i] / L_;
    for (int i = 3; i < 6; ++i) g[i] = -dS[i];
    return -S;
  }

  std::array<double, 6> params(const Vec6& u) const {
    return {u[0] / L_, u[1] / L_, u[2] / L_, u[3], u[4], u[5]};
  }

  // The largest distance any atom moves between the poses of u and v.
  double largestMove(const Vec6& u, const Vec6& v) const {
    const Mat3d Ru = rotationFromVector({u[0] / L_, u[1] / L_, u[2] / L_});
    const Mat3d Rv = rotationFromVector({v[0] / L_, v[1] / L_, v[2] / L_});
    Mat3d D{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) D[i][j] = Rv[i][j] - Ru[i][j];
    double most = 0;
    for (const Vec3d& x : body_.xyz) {
      const Vec3d r = rotate(D, Vec3d{x[0] - centre_[0], x[1] - centre_[1], x[2] - centre_[2]});
      double d2 = 0;
      for (int i = 0; i < 3; ++i) {
        const double e = r[i] + v[3 + i] - u[3 + i];
        d2 += e * e;
      }
      most = std::max(most, d2);
    }
    return std::sqrt(most);
  }

 private:
  const MapInterpolant& map_;
  const RigidBody& body_;
  Vec3d centre_;
  double L_;
  AtomTerms terms_;
};

}  // namespace

LocalFit fitRigidBody(const MapInterpolant& map, const RigidBody& body, int maxIterations, double tolerance) {
  LocalFit out;
  if (body.xyz.empty()) {
    out.converged = true;
    return out;
  }
  const Vec3d c = bodyCentroid(body);
  double r2 = 0;
  for (const Vec3d& x : body.xyz)
    for (int i = 0; i < 3; ++i) r2 += (x[i] - c[i]) * (x[i] - c[i]);
  const double L = std::max(1.0, std::sqrt(r2 / (double)body.xyz.size()));
  Objective f(map, body, c, L);

  Vec6 u{}, g{};
  double fu = f.eval(u, g);
  out.overlapBefore = -fu;
  const double kFirstStep = 0.1, kLongestStep = 2.0;  // A of atom motion, about
  const double gnorm0 = std::sqrt(dot6(g, g));
  bool fresh = true;  // H is a scaled identity not yet fitted to curvature
  Mat6 H = scaledIdentity(gnorm0 > 0 ? kFirstStep / gnorm0 : 1.0);
  while (!out.converged && out.iterations < maxIterations) {
    if (!(dot6(g, g) > 0)) {
      out.converged = true;  // a stationary point, or no map under the atoms
      break;
    }
    Vec6 d{};
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) d[i] -= H[i][j] * g[j];
    double slope = dot6(g, d);
    if (!(slope < 0)) {
      H = scaledIdentity(kFirstStep / std::sqrt(dot6(g, g)));
      fresh = true;
      for (int i = 0; i < 6; ++i) d[i] = -H[i][i] * g[i];
      slope = dot6(g, d);
    }
    const double len = std::sqrt(dot6(d, d));
    if (len > kLongestStep)
      for (double& x : d) x *= kLongestStep / len;
    slope = dot6(g, d);

    // Backtracking until the score rises enough (Armijo), or the step moves no atom by more
    // than the tolerance.
    // (At most 60 halvings: a score that is not a number never passes the test.)
    double alpha = 1.0;
    bool accepted = false;
    Vec6 v{}, gv{};
    double fv = 0, moved = 0;
    for (int halvings = 0; halvings <= 60; ++halvings, alpha *= 0.5) {
      for (int i = 0; i < 6; ++i) v[i] = u[i] + alpha * d[i];
      moved = f.largestMove(u, v);
      fv = f.eval(v, gv);
      if (fv <= fu + 1e-4 * alpha * slope) {
        accepted = true;
        break;
      }
      if (!(moved > tolerance)) break;
    }
    if (!accepted) {
      if (!fresh) {  // the curvature model misled the step: retry along the gradient
        H = scaledIdentity(kFirstStep / std::sqrt(dot6(g, g)));
        fresh = true;
        continue;
      }
      out.converged = true;  // no step longer than the tolerance raises the score
      break;
    }
    ++out.iterations;
    Vec6 s, y;
    for (int i = 0; i < 6; ++i) {
      s[i] = v[i] - u[i];
      y[i] = gv[i] - g[i];
    }
    const double sy = dot6(s, y);
    if (sy > 1e-12 * std::sqrt(dot6(s, s) * dot6(y, y))) {
      if (fresh) {
        H = scaledIdentity(sy / dot6(y, y));
        fresh = false;
      }
      // H <- (I - rho s y^T) H (I - rho y s^T) + rho s s^T
      const double rho = 1.0 / sy;
      Vec6 Hy{};
      for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) Hy[i] += H[i][j] * y[j];
      const double yHy = dot6(y, Hy);
      for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
          H[i][j] += -rho * (Hy[i] * s[j] + s[i] * Hy[j]) + (rho * rho * yHy + rho) * s[i] * s[j];
    }
    u = v;
    g = gv;
    fu = fv;
    if (moved <= tolerance) out.converged = true;
  }
  out.overlap = -fu;
  // x' = R (x - c) + c + t = R x + (c + t - R c)
  const std::array<double, 6> p = f.params(u);
  out.transform.rotation = rotationFromVector({p[0], p[1], p[2]});
  const Vec3d Rc = rotate(out.transform.rotation, c);
  for (int i = 0; i < 3; ++i) out.transform.translation[i] = c[i] + p[3 + i] - Rc[i];
  return out;
}

}  // namespace vornask
