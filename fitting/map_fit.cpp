// Fitting a model into a density map as a rigid body: local fit, global search, chain bodies.
#include "map_fit.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "../chemistry/scattering.hpp"
#include "../core/threads.hpp"
#include "rigid_body_fit.hpp"
#include "rotation_grid.hpp"
#include "translation_scan.hpp"

namespace vornask {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDistinctRmsd = 3.0;  // A: poses closer than this (CA RMSD) are one

// The model's atoms in model order, as the fit and the model density see them.
struct FitAtoms {
  std::vector<Vec3d> xyz;
  std::vector<double> weight;   // get_A(name2eltx(name)).weight
  std::vector<std::string> elt;  // element keys
  std::vector<float> B;
  std::vector<std::size_t> chain;  // index of the atom's chain in the model
  std::vector<Vec3d> caXyz;        // the alpha carbons (all atoms when there is none)
};

FitAtoms gatherAtoms(const Model& model, const std::vector<std::string>& elements) {
  FitAtoms a;
  std::size_t count = 0;
  for (const Chain& c : model.chains)
    for (const Residue& r : c.residues) count += r.atoms.size();
  const bool given = elements.size() == count;
  std::map<std::string, double> weights;  // one lookup (and one unknown-element note) per key
  for (std::size_t c = 0; c < model.chains.size(); ++c)
    for (const Residue& r : model.chains[c].residues)
      for (const Atom& atom : r.atoms) {
        const std::string key = given ? elements[a.xyz.size()] : name2eltx(atom.name);
        auto it = weights.find(key);
        if (it == weights.end()) it = weights.emplace(key, (double)get_A(key, true).weight).first;
        Vec3d x{0, 0, 0};
        for (std::size_t i = 0; i < 3 && i < atom.xyz.size(); ++i) x[i] = atom.xyz[i];
        a.xyz.push_back(x);
        a.weight.push_back(it->second);
        a.elt.push_back(key);
        a.B.push_back(atom.B);
        a.chain.push_back(c);
        if (atom.name == " CA ") a.caXyz.push_back(x);
      }
  if (a.caXyz.empty()) a.caXyz = a.xyz;
  return a;
}

void moveAtoms(std::vector<Atom>& atoms, const RigidMotion& t) {
  for (Atom& atom : atoms) {
    if (atom.xyz.size() < 3) continue;
    const Vec3d y = transformPoint(t, Vec3d{atom.xyz[0], atom.xyz[1], atom.xyz[2]});
    for (int i = 0; i < 3; ++i) atom.xyz[i] = (float)y[i];
  }
}

// The model with chain c moved by transforms[c].
Model movedModel(const Model& model, const std::vector<RigidMotion>& transforms) {
  Model m = model;
  for (std::size_t c = 0; c < m.chains.size(); ++c)
    for (Residue& r : m.chains[c].residues) {
      moveAtoms(r.atoms, transforms[c]);
      moveAtoms(r.heavyatoms, transforms[c]);
    }
  return m;
}

// The atoms of a model as calcRhoC and matchpose take them.
std::vector<poseCoord> poseOf(const Model& model, const FitAtoms& atoms) {
  std::vector<poseCoord> pose;
  pose.reserve(atoms.xyz.size());
  std::size_t k = 0;
  for (const Chain& c : model.chains)
    for (const Residue& r : c.residues)
      for (const Atom& atom : r.atoms) {
        poseCoord p;
        p.xyz = atom.xyz;
        p.xyz.resize(3, 0.0f);
        p.B = atom.B;
        p.elt = atoms.elt[k++];
        pose.push_back(std::move(p));
      }
  return pose;
}

void agreement(const ElectronDensity& map, const std::vector<poseCoord>& pose, float& rscc, float& match) {
  FArray3D<float> rhoC, mask;
  map.calcRhoC(pose, 0.0f, rhoC, mask, 0.0f, 600.0f, 0.0f);
  rscc = map.getRSCC(rhoC, mask);
  match = map.matchpose({pose});
}

double rmsdBetween(const Model& a, const Model& b) {
  double s = 0;
  std::size_t n = 0;
  for (std::size_t c = 0; c < a.chains.size(); ++c)
    for (std::size_t r = 0; r < a.chains[c].residues.size(); ++r) {
      const std::vector<Atom>& x = a.chains[c].residues[r].atoms;
      const std::vector<Atom>& y = b.chains[c].residues[r].atoms;
      for (std::size_t k = 0; k < x.size(); ++k, ++n)
        for (std::size_t i = 0; i < 3 && i < x[k].xyz.size() && i < y[k].xyz.size(); ++i) {
          const double d = (double)x[k].xyz[i] - (double)y[k].xyz[i];
          s += d * d;
        }
    }
  return n ? std::sqrt(s / (double)n) : 0.0;
}

RigidBody bodyOf(const FitAtoms& atoms, const RigidMotion& t, std::size_t chain, bool wholeModel) {
  RigidBody b;
  for (std::size_t k = 0; k < atoms.xyz.size(); ++k) {
    if (!wholeModel && atoms.chain[k] != chain) continue;
    b.xyz.push_back(transformPoint(t, atoms.xyz[k]));
    b.weight.push_back(atoms.weight[k]);
  }
  return b;
}

double rmsdOfChain(const FitAtoms& atoms, std::size_t chain, const RigidMotion& t) {
  double s = 0;
  std::size_t n = 0;
  for (std::size_t k = 0; k < atoms.xyz.size(); ++k) {
    if (atoms.chain[k] != chain) continue;
    const Vec3d y = transformPoint(t, atoms.xyz[k]);
    for (int i = 0; i < 3; ++i) s += (y[i] - atoms.xyz[k][i]) * (y[i] - atoms.xyz[k][i]);
    ++n;
  }
  return n ? std::sqrt(s / (double)n) : 0.0;
}

// The local fit from the pose `start` (a transform of the input model), then the chains.
PoseFit refinePose(const ElectronDensity& map, const MapInterpolant& field, const Model& model,
                   const FitAtoms& atoms, const RigidMotion& start, const FitOptions& options) {
  PoseFit p;
  const Model startModel = movedModel(model, std::vector<RigidMotion>(model.chains.size(), start));
  agreement(map, poseOf(startModel, atoms), p.rsccBefore, p.matchposeBefore);

  const LocalFit whole = fitRigidBody(field, bodyOf(atoms, start, 0, true), options.maxIterations);
  p.transform = compose(whole.transform, start);
  p.overlap = whole.overlap;
  p.iterations = whole.iterations;
  p.converged = whole.converged;
  std::vector<RigidMotion> perChain(model.chains.size(), p.transform);
  if (options.bodies == FitBodies::chain) {
    p.overlap = 0;
    for (std::size_t c = 0; c < model.chains.size(); ++c) {
      const RigidBody body = bodyOf(atoms, p.transform, c, false);
      if (body.xyz.empty()) continue;
      const LocalFit own = fitRigidBody(field, body, options.maxIterations);
      BodyFit b;
      b.chain = model.chains[c].id;
      b.transform = compose(own.transform, p.transform);
      b.overlap = own.overlap;
      b.iterations = own.iterations;
      b.converged = own.converged;
      b.rmsdToInput = rmsdOfChain(atoms, c, b.transform);
      perChain[c] = b.transform;
      p.overlap += own.overlap;
      p.converged = p.converged && own.converged;
      p.bodies.push_back(std::move(b));
    }
  }
  p.model = movedModel(model, perChain);
  agreement(map, poseOf(p.model, atoms), p.rscc, p.matchpose);
  const Vec3d c0 = bodyCentroid(RigidBody{atoms.xyz, {}});
  const Vec3d c1 = transformPoint(p.transform, c0);
  p.shift = std::sqrt((c1[0] - c0[0]) * (c1[0] - c0[0]) + (c1[1] - c0[1]) * (c1[1] - c0[1]) +
                      (c1[2] - c0[2]) * (c1[2] - c0[2]));
  p.angle = rotationAngle(p.transform.rotation) * 180.0 / kPi;
  p.rmsdToInput = rmsdBetween(model, p.model);
  return p;
}

Vec3d cartesianOf(const ElectronDensity& map, const Vec3d& frac) {
  Vec3d x{0, 0, 0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) x[i] += (double)map.fracToCart[i][j] * frac[j];
  return x;
}

// Moves a point by whole cell vectors into the map's box (a map covering its cell).
Vec3d intoBox(const ElectronDensity& map, const Vec3d& x) {
  Vec3d k{0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    double f = 0;
    for (int j = 0; j < 3; ++j) f += (double)map.cartToFrac[i][j] * x[j];
    const double g = (double)map.cellGrid[i] * f - map.gridOrigin[i];
    k[i] = std::floor(g / map.cellGrid[i]);
  }
  const Vec3d d = cartesianOf(map, k);
  return Vec3d{x[0] - d[0], x[1] - d[1], x[2] - d[2]};
}

struct Candidate {
  double score = -2;
  RigidMotion transform;
};

// For every rotation of the grid, the best translation of the translational scan.
std::vector<Candidate> scanRotations(const ElectronDensity& map, const FitAtoms& atoms, const FitOptions& options,
                                     FitResult& result) {
  const bool covers = map.density.u1() == map.cellGrid[0] && map.density.u2() == map.cellGrid[1] &&
                      map.density.u3() == map.cellGrid[2];
  ElectronDensity scan = map;
  double finest = 1e30;
  for (int d = 0; d < 3; ++d) {
    const Vec3d e = cartesianOf(map, Vec3d{d == 0 ? 1.0 : 0.0, d == 1 ? 1.0 : 0.0, d == 2 ? 1.0 : 0.0});
    finest = std::min(finest, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) / map.cellGrid[d]);
  }
  const double spacing = options.scanSpacing > 0 ? options.scanSpacing : map.effectiveResolution / 2.0;
  if (covers && finest < spacing * 0.999) scan.resize((float)spacing);
  result.scanGrid[0] = scan.density.u1();
  result.scanGrid[1] = scan.density.u2();
  result.scanGrid[2] = scan.density.u3();
  const TranslationScan scanner(scan.density);

  const std::vector<Mat3d> rotations = rotationGrid(options.angleStep);
  result.rotations = rotations.size();
  const Vec3d c = bodyCentroid(RigidBody{atoms.xyz, {}});
  Vec3d frac;
  const int ext[3] = {scan.density.u1(), scan.density.u2(), scan.density.u3()};
  for (int d = 0; d < 3; ++d) frac[d] = (scan.gridOrigin[d] + 0.5 * (ext[d] - 1)) / scan.cellGrid[d];
  const Vec3d boxCentre = cartesianOf(scan, frac);

  // Blobs at the map's resolution (B factors 0) are cut at three standard deviations: the
  // scan's model densities then cost a third of the full blobs', for a correlation that the
  // tails beyond barely change.
  const double sigma = std::sqrt(((double)map.resolutionBlurB / 4.0 + 7.10668) / (2.0 * 9.869604401089358));
  const float cutoff = (float)(3.0 * sigma);
  std::vector<Candidate> best(rotations.size());
  const std::size_t pairs = (rotations.size() + 1) / 2;
  const std::size_t batch = std::max<std::size_t>(8, 4 * (std::size_t)threads());
  for (std::size_t first = 0; first < pairs; first += batch) {
    const std::size_t last = std::min(pairs, first + batch);
    detail::parallelFor(last - first, [&](std::size_t b, std::size_t e) {
      FArray3D<float> rho[2], mask;
      FArray3D<double> cc[2];
      FArray3D<std::complex<double>> work;
      std::vector<poseCoord> pose(atoms.xyz.size());
      for (std::size_t k = 0; k < atoms.xyz.size(); ++k) {
        pose[k].elt = atoms.elt[k];
        pose[k].B = 0.0f;  // the blobs then follow the map's resolution
        pose[k].xyz.assign(3, 0.0f);
      }
      for (std::size_t j = first + b; j < first + e; ++j) {
        const std::size_t r0 = 2 * j, count = std::min<std::size_t>(2, rotations.size() - r0);
        for (std::size_t h = 0; h < count; ++h) {
          const Mat3d& R = rotations[r0 + h];
          for (std::size_t k = 0; k < atoms.xyz.size(); ++k) {
            const Vec3d y = rotate(R, Vec3d{atoms.xyz[k][0] - c[0], atoms.xyz[k][1] - c[1], atoms.xyz[k][2] - c[2]});
            for (int i = 0; i < 3; ++i) pose[k].xyz[i] = (float)(y[i] + boxCentre[i]);
          }
          scan.calcRhoC(pose, 0.0f, rho[h], mask, 0.0f, 600.0f, cutoff);
        }
        scanner.correlate(rho[0], count > 1 ? &rho[1] : nullptr, cc[0], count > 1 ? &cc[1] : nullptr, work);
        for (std::size_t h = 0; h < count; ++h) {
          const GridPeak peak = gridPeak(cc[h]);
          Vec3d f;
          for (int d = 0; d < 3; ++d) {
            int i = peak.index[d];
            if (2 * i > ext[d]) i -= ext[d];  // the shortest shift
            f[d] = (double)i / scan.cellGrid[d];
          }
          const Vec3d shift = cartesianOf(scan, f);
          Vec3d centre{boxCentre[0] + shift[0], boxCentre[1] + shift[1], boxCentre[2] + shift[2]};
          if (covers) centre = intoBox(map, centre);
          Candidate& cand = best[r0 + h];
          cand.score = peak.value;
          cand.transform.rotation = rotations[r0 + h];
          const Vec3d Rc = rotate(rotations[r0 + h], c);
          for (int i = 0; i < 3; ++i) cand.transform.translation[i] = centre[i] - Rc[i];
        }
      }
    });
    if (options.progress) options.progress(std::min(rotations.size(), 2 * last), rotations.size());
  }
  return best;
}

}  // namespace

bool fitOptionsOf(const std::string& search, const std::string& bodies, double angleStep, int poses,
                  int maxIterations, FitOptions& out, std::string& error) {
  if (search != "local" && search != "global") error = "search must be local or global";
  else if (bodies != "model" && bodies != "chain") error = "bodies must be model or chain";
  else if (!(angleStep >= 0.5 && angleStep <= 180.0)) error = "angle_step must be 0.5 to 180 degrees";
  else if (poses < 1) error = "poses must be at least 1";
  else if (maxIterations < 1) error = "max_iterations must be at least 1";
  else {
    out.search = search == "global" ? FitSearch::global : FitSearch::local;
    out.bodies = bodies == "chain" ? FitBodies::chain : FitBodies::model;
    out.angleStep = angleStep;
    out.poses = poses;
    out.maxIterations = maxIterations;
    return true;
  }
  return false;
}

bool fitModelToMap(const ElectronDensity& map, const Model& model, const FitOptions& options, FitResult& result,
                   std::string& error) {
  result = FitResult();
  const FitAtoms atoms = gatherAtoms(model, options.elements);
  if (atoms.xyz.empty()) {
    error = "the model has no atoms";
    return false;
  }
  for (const Vec3d& x : atoms.xyz)
    if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2])) {
      error = "the model has atoms whose coordinates are not finite numbers";
      return false;
    }
  if (!(map.effectiveResolution > 0.0f) || !(map.resolutionBlurB > 0.0f) || map.density.size() == 0) {
    error = "the map has no resolution (none given and none derivable from its grid)";
    return false;
  }
  const MapInterpolant field(map);
  if (options.search == FitSearch::local) {
    if (std::none_of(atoms.xyz.begin(), atoms.xyz.end(), [&](const Vec3d& x) { return field.insideBox(x); })) {
      error = "every atom of the model lies outside the map";
      return false;
    }
    result.poses.push_back(refinePose(map, field, model, atoms, RigidMotion(), options));
    return true;
  }

  const std::vector<Candidate> scanned = scanRotations(map, atoms, options, result);
  std::vector<std::size_t> order(scanned.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return scanned[a].score > scanned[b].score; });
  const PointMoments ca = pointMoments(atoms.caXyz);
  std::vector<const Candidate*> chosen;
  for (std::size_t k : order) {
    if ((int)chosen.size() >= std::max(1, options.poses)) break;
    const Candidate& cand = scanned[k];
    if (std::all_of(chosen.begin(), chosen.end(), [&](const Candidate* o) {
          return placementRmsd(ca, o->transform, cand.transform) >= kDistinctRmsd;
        }))
      chosen.push_back(&cand);
  }
  std::vector<PoseFit> refined;
  for (const Candidate* cand : chosen) {
    refined.push_back(refinePose(map, field, model, atoms, cand->transform, options));
    refined.back().searchScore = cand->score;
  }
  // Best correlation first (NaN last); a refined pose within reach of a better one is the same.
  std::stable_sort(refined.begin(), refined.end(), [](const PoseFit& a, const PoseFit& b) {
    const bool an = std::isnan(a.rscc), bn = std::isnan(b.rscc);
    if (an != bn) return bn;
    return a.rscc > b.rscc;
  });
  for (PoseFit& p : refined)
    if (std::all_of(result.poses.begin(), result.poses.end(), [&](const PoseFit& o) {
          return placementRmsd(ca, o.transform, p.transform) >= kDistinctRmsd;
        }))
      result.poses.push_back(std::move(p));
  return true;
}

}  // namespace vornask
