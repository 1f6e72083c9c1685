// Fitting a model into a density map as a rigid body: local fit, global search, chain bodies.
#include "map_fit.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>

#include "../chemistry/scattering.hpp"
#include "../core/threads.hpp"
#include "../density/resampling.hpp"
#include "rigid_body_fit.hpp"
#include "rotation_grid.hpp"
#include "scan_density.hpp"
#include "translation_scan.hpp"

namespace vornask {

namespace {

// Converts the rotation angle of a fitted pose from radians to degrees in refinePose.
constexpr double kPi = 3.141592653589793;
// The same threshold picks scan candidates and thins the refined poses in fitModelToMap.
constexpr double kDistinctRmsd = 3.0;  // A: poses closer than this (CA RMSD) are one
// Global search: at least this many distinct poses of the scan are refined, so that the true
// pose is among them when the nearest grid rotation puts a wrong one a little ahead in the scan.
constexpr int kRefinedPoses = 12;

// The model's atoms in model order, as the fit and the model density see them.
struct FitAtoms {
  // Coordinates widened to double; an atom with fewer than three coordinates has the missing ones
  // as 0.
  std::vector<Vec3d> xyz;
  std::vector<double> weight;   // get_A(name2eltx(name)).weight
  std::vector<double> width;    // get_A(...).width, A^2
  std::vector<std::string> elt;  // element keys
  std::vector<float> B;
  // bodyOf and rmsdOfChain select a chain's atoms by this index, so it follows the order of
  // model.chains.
  std::vector<std::size_t> chain;  // index of the atom's chain in the model
  std::vector<Vec3d> caXyz;        // the alpha carbons (all atoms when there is none)
};

// Walks chains, residues and atoms in model order. poseOf walks the same order, so entry k of
// every vector here belongs to the k-th atom it visits.
FitAtoms gatherAtoms(const Model& model, const std::vector<std::string>& elements) {
  FitAtoms a;
  std::size_t count = 0;
  for (const Chain& c : model.chains)
    for (const Residue& r : c.residues) count += r.atoms.size();
  // The given keys are used only when there is exactly one per atom. Any other count, including
  // none, falls back to the element from each atom name.
  const bool given = elements.size() == count;
  std::map<std::string, OneGaussianScattering> table;  // one lookup (and one unknown-element note) per key
  for (std::size_t c = 0; c < model.chains.size(); ++c)
    for (const Residue& r : model.chains[c].residues)
      for (const Atom& atom : r.atoms) {
        // a.xyz.size() is the running atom index, since exactly one coordinate is pushed per atom
        // visited.
        const std::string key = given ? elements[a.xyz.size()] : name2eltx(atom.name);
        auto it = table.find(key);
        if (it == table.end()) it = table.emplace(key, get_A(key, true)).first;
        Vec3d x{0, 0, 0};
        for (std::size_t i = 0; i < 3 && i < atom.xyz.size(); ++i) x[i] = atom.xyz[i];
        a.xyz.push_back(x);
        a.weight.push_back((double)it->second.weight);
        a.width.push_back((double)it->second.width);
        a.elt.push_back(key);
        a.B.push_back(atom.B);
        a.chain.push_back(c);
        // Only the exact four-character name " CA " counts. caXyz feeds pointMoments and so the CA
        // RMSD that separates poses.
        if (atom.name == " CA ") a.caXyz.push_back(x);
      }
  if (a.caXyz.empty()) a.caXyz = a.xyz;
  return a;
}

// Atoms with fewer than three coordinates stay where they are; moved coordinates are stored back
// as float.
void moveAtoms(std::vector<Atom>& atoms, const RigidMotion& t) {
  for (Atom& atom : atoms) {
    if (atom.xyz.size() < 3) continue;
    const Vec3d y = transformPoint(t, Vec3d{atom.xyz[0], atom.xyz[1], atom.xyz[2]});
    for (int i = 0; i < 3; ++i) atom.xyz[i] = (float)y[i];
  }
}

// The model with chain c moved by transforms[c].
Model movedModel(const Model& model, const std::vector<RigidMotion>& transforms) {
  // Works on a copy; transforms needs one entry per chain, indexed like model.chains.
  Model m = model;
  for (std::size_t c = 0; c < m.chains.size(); ++c)
    for (Residue& r : m.chains[c].residues) {
      moveAtoms(r.atoms, transforms[c]);
      // heavyatoms is moved with the same transform so both atom lists of a residue stay in one
      // pose.
      moveAtoms(r.heavyatoms, transforms[c]);
    }
  return m;
}

// The atoms of a model as calcRhoC and matchpose take them.
std::vector<poseCoord> poseOf(const Model& model, const FitAtoms& atoms) {
  std::vector<poseCoord> pose;
  pose.reserve(atoms.xyz.size());
  // k advances in the order gatherAtoms used, so atoms.elt[k] is this atom's key. The model passed
  // must have the same atoms as the one gathered, as the moved copies here do.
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
  // Blur 0, B factors capped at 600 A^2 and no forced mask radius; getRSCC then correlates over
  // the mask calcRhoC produced.
  map.calcRhoC(pose, 0.0f, rhoC, mask, 0.0f, 600.0f, 0.0f);
  rscc = map.getRSCC(rhoC, mask);
  match = map.matchpose({pose});
}

// Pairs atoms by chain, residue and atom index, so b must have a's layout. n counts atoms, not
// coordinates: two atoms with one moved by 3 A give sqrt(9 / 2) = 2.12 A.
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

// The atoms placed at pose t with their scattering weights. wholeModel takes every atom, otherwise
// only those of chain.
RigidBody bodyOf(const FitAtoms& atoms, const RigidMotion& t, std::size_t chain, bool wholeModel) {
  RigidBody b;
  for (std::size_t k = 0; k < atoms.xyz.size(); ++k) {
    if (!wholeModel && atoms.chain[k] != chain) continue;
    b.xyz.push_back(transformPoint(t, atoms.xyz[k]));
    b.weight.push_back(atoms.weight[k]);
  }
  return b;
}

// Distance of each of the chain's atoms from its own input position under t; a chain with no atoms
// gives 0.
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
  // Every chain gets the same start transform so that the before scores describe the pose the fit
  // begins from.
  const Model startModel = movedModel(model, std::vector<RigidMotion>(model.chains.size(), start));
  agreement(map, poseOf(startModel, atoms), p.rsccBefore, p.matchposeBefore);

  // The local fit starts from atoms already at start and returns a motion from there. Composing it
  // after start gives the transform from the input model.
  const LocalFit whole = fitRigidBody(field, bodyOf(atoms, start, 0, true), options.maxIterations);
  p.transform = compose(whole.transform, start);
  p.overlap = whole.overlap;
  p.iterations = whole.iterations;
  p.converged = whole.converged;
  // Chains without a fit of their own, including those skipped below for having no atoms, keep the
  // whole-model transform.
  std::vector<RigidMotion> perChain(model.chains.size(), p.transform);
  if (options.bodies == FitBodies::chain) {
    // With chain bodies, the reported overlap is the sum of the chains' own overlaps rather than
    // the whole model's.
    p.overlap = 0;
    for (std::size_t c = 0; c < model.chains.size(); ++c) {
      // Each chain starts from the whole-model fit and its own motion is composed on top, so
      // b.transform again maps the input chain to its fitted place.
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
      // The pose counts as converged only if the whole-model fit and every chain fit converged.
      p.converged = p.converged && own.converged;
      p.bodies.push_back(std::move(b));
    }
  }
  p.model = movedModel(model, perChain);
  agreement(map, poseOf(p.model, atoms), p.rscc, p.matchpose);
  // Unweighted centroid of the input atoms. shift is how far p.transform carries it, ignoring
  // per-chain motions, whereas rmsdToInput compares every atom of the final model.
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
    // g is the point's grid coordinate counted from the map's origin, and k the number of whole
    // cells it lies beyond the box. With cellGrid 100, origin 0 and fractional 1.3, g is 130, k is
    // 1, and the point moves back by one cell vector.
    const double g = (double)map.cellGrid[i] * f - map.gridOrigin[i];
    k[i] = std::floor(g / map.cellGrid[i]);
  }
  const Vec3d d = cartesianOf(map, k);
  return Vec3d{x[0] - d[0], x[1] - d[1], x[2] - d[2]};
}

struct Candidate {
  // Every rotation of the scan overwrites this, since the batches cover all rotation pairs.
  double score = -2;
  RigidMotion transform;
};

// The smallest size of at least n whose prime factors are 2, 3 and 5 (the fast transforms).
int fastSize(int n) {
  // Tries sizes upward from n (at least 1) until only the factors 2, 3 and 5 remain; 97 gives 100
  // = 2^2 5^2.
  for (int m = std::max(n, 1);; ++m) {
    int r = m;
    for (int f : {2, 3, 5})
      while (r % f == 0) r /= f;
    if (r == 1) return m;
  }
}

// The peak's position along one axis to a fraction of a voxel: the vertex of the parabola
// through the peak and its two neighbours (periodic), within half a voxel.
double peakOffset(double below, double at, double above) {
  // curve is negative only at a strict maximum; otherwise the peak stays on its voxel. below 0.5,
  // at 1 and above 0.7 give curve -0.8 and offset 0.5 (-0.2) / (-0.8) = 0.125, toward the higher
  // neighbour.
  const double curve = below - 2 * at + above;
  if (!(curve < 0)) return 0.0;
  return std::max(-0.5, std::min(0.5, 0.5 * (below - above) / curve));
}

// The grid of the scan and the map's values on it: a map covering its cell is Fourier
// resampled to the fast sizes nearest above `spacing` A per voxel where its own grid is finer;
// otherwise the map's own grid and values.
ScanGrid scanGridOf(const ElectronDensity& map, double spacing, FArray3D<float>& values) {
  ScanGrid grid;
  // Resampling is done only when the map's grid spans its whole cell, which makes the map
  // periodic.
  const bool covers = map.density.u1() == map.cellGrid[0] && map.density.u2() == map.cellGrid[1] &&
                      map.density.u3() == map.cellGrid[2];
  const int own[3] = {map.density.u1(), map.density.u2(), map.density.u3()};
  std::vector<int> dims(3);
  bool coarser = covers;
  for (int d = 0; d < 3; ++d) {
    // The 1e-9 keeps an exact ratio from rounding up. A 100 A cell at 1.5 A gives ceil(66.67) =
    // 67, raised by fastSize to 72.
    dims[d] = fastSize((int)std::ceil((double)map.cellDim[d] / spacing - 1e-9));
    // Resampling must shrink or keep every axis; a single axis that would grow keeps the map's own
    // grid.
    coarser = coarser && dims[d] <= own[d];
  }
  if (!coarser) {
    for (int d = 0; d < 3; ++d) {
      grid.extent[d] = own[d];
      grid.cellGrid[d] = map.cellGrid[d];
      grid.origin[d] = map.gridOrigin[d];
    }
    values = map.density;
    return grid;
  }
  FArray3D<double> resampled;
  resample(map.density, resampled, dims);
  values.dimension(dims[0], dims[1], dims[2]);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = (float)resampled[i];
  for (int d = 0; d < 3; ++d) {
    grid.extent[d] = grid.cellGrid[d] = dims[d];
    // The origin is scaled to the new grid: origin -10 on a 144-voxel cell becomes -5 on 72
    // voxels.
    grid.origin[d] = (double)dims[d] * map.gridOrigin[d] / map.cellGrid[d];
  }
  return grid;
}

Vec3d gridPointToCartesian(const ElectronDensity& map, const ScanGrid& grid, const double index[3]) {
  Vec3d f;
  // Grid units from the cell's origin divided by the cell's grid give fractional coordinates.
  for (int d = 0; d < 3; ++d) f[d] = (grid.origin[d] + index[d]) / grid.cellGrid[d];
  return cartesianOf(map, f);
}

// For every rotation of the grid, the best translation of the translational scan.
std::vector<Candidate> scanRotations(const ElectronDensity& map, const FitAtoms& atoms, const FitOptions& options,
                                     FitResult& result) {
  const bool covers = map.density.u1() == map.cellGrid[0] && map.density.u2() == map.cellGrid[1] &&
                      map.density.u3() == map.cellGrid[2];
  // The default spacing is half the effective resolution, so a 6 A map is scanned on 3 A voxels or
  // finer.
  const double spacing = options.scanSpacing > 0 ? options.scanSpacing : map.effectiveResolution / 2.0;
  FArray3D<float> values;
  const ScanGrid grid = scanGridOf(map, spacing, values);
  for (int d = 0; d < 3; ++d) result.scanGrid[d] = grid.extent[d];
  const TranslationScan scanner(values);
  values.clear();
  const ScanDensity density(map, grid, atoms.weight, atoms.width);

  const std::vector<Mat3d> rotations = rotationGrid(options.angleStep);
  result.rotations = rotations.size();
  const Vec3d c = bodyCentroid(RigidBody{atoms.xyz, {}});
  const int* ext = grid.extent;
  // The box's middle voxel. Each rotated model is drawn centred there, so a peak at index i puts
  // the centroid i voxels from the middle.
  const double middle[3] = {0.5 * (ext[0] - 1), 0.5 * (ext[1] - 1), 0.5 * (ext[2] - 1)};
  const Vec3d boxCentre = gridPointToCartesian(map, grid, middle);

  std::vector<Candidate> best(rotations.size());
  // Rotations are correlated two at a time, so pairs rounds up; with an odd count the last pair
  // holds a single rotation.
  const std::size_t pairs = (rotations.size() + 1) / 2;
  const int workers = threads();
  // Each batch holds at least 16 pairs and 8 per worker; progress is reported between batches.
  const std::size_t batch = std::max<std::size_t>(16, 8 * (std::size_t)workers);
  // Per worker: its transform (planned once) and grids, reused for every rotation it scans.
  struct Worker {
    explicit Worker(const int* n) : transform(n[0], n[1], n[2]) {}
    fourier::Transform3 transform;
    FArray3D<float> rho[2];
    FArray3D<double> cc[2];
    std::vector<Vec3d> xyz;
  };
  std::vector<std::unique_ptr<Worker>> pool;
  // One Worker per thread, so no transform plan or scratch grid is shared between threads.
  for (int w = 0; w < workers; ++w) pool.emplace_back(new Worker(ext));
  for (std::size_t first = 0; first < pairs; first += batch) {
    const std::size_t last = std::min(pairs, first + batch), n = last - first;
    // One item per worker: worker w takes its own share of the batch's rotation pairs.
    detail::parallelFor(pool.size(), [&](std::size_t w0, std::size_t w1) {
     for (std::size_t w = w0; w < w1; ++w) {
      Worker& k = *pool[w];
      k.xyz.resize(atoms.xyz.size());
      // Worker w takes pairs first + n w / P up to first + n (w + 1) / P, with P the pool size. n
      // = 16 and P = 3 give 0 to 5, 5 to 10 and 10 to 16. Each rotation writes only its own entry
      // of best.
      for (std::size_t j = first + n * w / pool.size(); j < first + n * (w + 1) / pool.size(); ++j) {
        const std::size_t r0 = 2 * j, count = std::min<std::size_t>(2, rotations.size() - r0);
        for (std::size_t h = 0; h < count; ++h) {
          const Mat3d& R = rotations[r0 + h];
          for (std::size_t a = 0; a < atoms.xyz.size(); ++a) {
            // Each atom is turned about the model's centroid and moved so the centroid sits at the
            // box centre.
            const Vec3d y = rotate(R, Vec3d{atoms.xyz[a][0] - c[0], atoms.xyz[a][1] - c[1], atoms.xyz[a][2] - c[2]});
            for (int i = 0; i < 3; ++i) k.xyz[a][i] = y[i] + boxCentre[i];
          }
          density.draw(k.xyz, k.rho[h]);
        }
        // The second density and result are null when the pair holds one rotation.
        scanner.correlate(k.rho[0], count > 1 ? &k.rho[1] : nullptr, k.cc[0], count > 1 ? &k.cc[1] : nullptr,
                          k.transform);
        for (std::size_t h = 0; h < count; ++h) {
          const FArray3D<double>& cc = k.cc[h];
          // The peak's indices start at 0 while cc is read from 1, hence the +1 offsets below.
          const GridPeak peak = gridPeak(cc);
          double shift[3];
          for (int d = 0; d < 3; ++d) {
            int at[3] = {peak.index[0], peak.index[1], peak.index[2]};
            // Neighbours wrap around the box, as the correlation's translations are periodic.
            at[d] = (peak.index[d] + ext[d] - 1) % ext[d];
            const double below = cc(at[0] + 1, at[1] + 1, at[2] + 1);
            at[d] = (peak.index[d] + 1) % ext[d];
            const double above = cc(at[0] + 1, at[1] + 1, at[2] + 1);
            int i = peak.index[d];
            // With 64 voxels, index 60 becomes a shift of -4.
            if (2 * i > ext[d]) i -= ext[d];  // the shortest shift
            // An axis of one or two voxels has no distinct pair of neighbours for a parabola, so
            // the shift stays whole.
            shift[d] = middle[d] + i + (ext[d] > 2 ? peakOffset(below, peak.value, above) : 0.0);
          }
          Vec3d centre = gridPointToCartesian(map, grid, shift);
          // For a map covering its cell, the placed centre is wrapped into the box by whole cell
          // vectors.
          if (covers) centre = intoBox(map, centre);
          Candidate& cand = best[r0 + h];
          cand.score = peak.value;
          cand.transform.rotation = rotations[r0 + h];
          const Vec3d Rc = rotate(rotations[r0 + h], c);
          // t = centre - R c makes R c + t = centre, so the rotated centroid lands on the peak.
          for (int i = 0; i < 3; ++i) cand.transform.translation[i] = centre[i] - Rc[i];
        }
      }
     }
    });
    // Runs after parallelFor returns, on the calling thread. 2 * last exceeds the count by one
    // when it is odd, hence the min.
    if (options.progress) options.progress(std::min(rotations.size(), 2 * last), rotations.size());
  }
  return best;
}

}  // namespace

// The unsigned char casts keep characters with the high bit set valid for isspace; " A B " becomes
// "chain:A_B".
std::string fitBodyLabel(const std::string& chain) {
  std::size_t begin = 0, end = chain.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(chain[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(chain[end - 1]))) --end;
  std::string label = "chain:";
  for (std::size_t k = begin; k < end; ++k)
    label += std::isspace(static_cast<unsigned char>(chain[k])) ? '_' : chain[k];
  return label;
}

bool fitOptionsOf(const std::string& search, const std::string& bodies, double angleStep, int poses,
                  int maxIterations, FitOptions& out, std::string& error) {
  // Checks run in order and only the first failure sets error. The negated range test also rejects
  // a NaN angle step.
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
  // result is reset first, so a failed call leaves no earlier poses behind.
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
  // The negated tests also reject NaN values; resolutionBlurB must be positive as well.
  if (!(map.effectiveResolution > 0.0f) || !(map.resolutionBlurB > 0.0f) || map.density.size() == 0) {
    error = "the map has no resolution (none given and none derivable from its grid)";
    return false;
  }
  // The interpolant is built once and shared by every local fit of this call.
  const MapInterpolant field(map);
  if (options.search == FitSearch::local) {
    // Only the local search needs an atom inside the box, since the global search places the model
    // itself.
    if (std::none_of(atoms.xyz.begin(), atoms.xyz.end(), [&](const Vec3d& x) { return field.insideBox(x); })) {
      error = "every atom of the model lies outside the map";
      return false;
    }
    // An identity start makes the fit begin at the model's own pose.
    result.poses.push_back(refinePose(map, field, model, atoms, RigidMotion(), options));
    return true;
  }

  const std::vector<Candidate> scanned = scanRotations(map, atoms, options, result);
  std::vector<std::size_t> order(scanned.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  // Highest scan score first. stable_sort keeps rotation order among equal scores, so the choice
  // below does not vary.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return scanned[a].score > scanned[b].score; });
  // CA moments of the input, which placementRmsd uses to measure the CA RMSD between two
  // placements.
  const PointMoments ca = pointMoments(atoms.caXyz);
  std::vector<const Candidate*> chosen;
  for (std::size_t k : order) {
    // Greedy in score order: a candidate is kept only if it is at least kDistinctRmsd from every
    // one kept so far, until max(kRefinedPoses, poses) are kept. With poses 5, up to 12 are
    // refined.
    if ((int)chosen.size() >= std::max(kRefinedPoses, options.poses)) break;
    const Candidate& cand = scanned[k];
    if (std::all_of(chosen.begin(), chosen.end(), [&](const Candidate* o) {
          return placementRmsd(ca, o->transform, cand.transform) >= kDistinctRmsd;
        }))
      chosen.push_back(&cand);
  }
  std::vector<PoseFit> refined;
  for (const Candidate* cand : chosen) {
    refined.push_back(refinePose(map, field, model, atoms, cand->transform, options));
    // Keeps the scan correlation that found the pose next to its refined scores.
    refined.back().searchScore = cand->score;
  }
  // Best correlation first (NaN last); a refined pose within reach of a better one is the same.
  std::stable_sort(refined.begin(), refined.end(), [](const PoseFit& a, const PoseFit& b) {
    // A NaN rscc sorts after every number; stable order keeps the refinement order among ties.
    const bool an = std::isnan(a.rscc), bn = std::isnan(b.rscc);
    if (an != bn) return bn;
    return a.rscc > b.rscc;
  });
  for (PoseFit& p : refined)
    if ((int)result.poses.size() < std::max(1, options.poses) && std::all_of(result.poses.begin(), result.poses.end(), [&](const PoseFit& o) {
          return placementRmsd(ca, o.transform, p.transform) >= kDistinctRmsd;
        }))
      result.poses.push_back(std::move(p));
  return true;
}

}  // namespace vornask
