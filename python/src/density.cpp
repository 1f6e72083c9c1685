// Density maps in Python: reading, set-up from a cell, the grid as a numpy view, simulation, agreement.
#include <cstring>

#include "density/electron_density.hpp"
#include "density/map_origin.hpp"
#include "density/model_density.hpp"
#include "fitting/map_fit.hpp"
#include "model_handle.hpp"
#include "density/map_model_correlation.hpp"

namespace vornask::python {

namespace {

// The ElectronDensity lives on the heap, so moving a PyMap leaves the grid at the same address;
// readMap and mapFromCell return PyMap by value. Numpy views from `density` point into that grid.
struct PyMap {
  std::unique_ptr<ElectronDensity> e = std::make_unique<ElectronDensity>();
};

// apply copies the three values into the map's opt fields. It runs before the read or the set-up,
// so those see the values.
struct MapOptions {
  float atomMask, caMask, forceApix;
  void apply(ElectronDensity& e) const {
    e.optAtomMask = atomMask;
    e.optCAMask = caMask;
    e.optForceApix = forceApix;
  }
};

// openError comes first, so a missing file, a directory or a denied one raises its errno's OSError
// subclass before the reader runs. ErrorCapture keeps the reader's last error line on this thread,
// and that line becomes the OSError's reason. All exceptions are raised after the block, with the
// lock held again.
PyMap readMap(const std::string& path, float resolution, float spacing, const MapOptions& opt) {
  if (!std::isfinite(resolution) || !std::isfinite(spacing))
    throw py::value_error("resolution and spacing must be finite numbers");
  PyMap m;
  opt.apply(*m.e);
  int err;
  bool ok;
  std::string reason;
  {
    LongCall longCall;
    ErrorCapture capture;
    err = openError(path);
    // The && keeps the reader from running when the trial open failed.
    ok = err == 0 && m.e->readMRCandResize(path, resolution, spacing);
    // Read even on success, because a failed resample shows only in this text.
    reason = capture.reason("not a map the reader accepts");
  }
  if (err) throwOSError(path, err, "");
  if (!ok) throwOSError(path, 0, reason);
  // The reader keeps the map on its own grid when the resampling to `spacing` fails; a caller who
  // asked for that spacing gets an error, not a map on another grid.
  if (spacing > 1e-7f && reason.find("resize()") != std::string::npos)
    throw py::value_error("cannot resample to a spacing of " + std::to_string(spacing) + " A: " + reason);
  return m;
}

// A non-sequence and a sequence of the wrong length both raise "grid must be three integers",
// because the cast error is swallowed and only the size is checked. `!(x > 0)` rejects NaN lengths
// as well as zero or negative ones.
PyMap mapFromCell(const py::object& cell, const py::object& grid, const py::object& angles, const py::object& origin,
                  float resolution, const MapOptions& opt) {
  const std::vector<float> lengths = three(cell, "cell"), ang = three(angles, "angles"), org = three(origin, "origin");
  std::vector<int> g;
  try {
    g = grid.cast<std::vector<int>>();
  } catch (py::cast_error&) {
  }
  if (g.size() != 3) throw py::value_error("grid must be three integers");
  for (int k = 0; k < 3; ++k) {
    if (!(lengths[k] > 0)) throw py::value_error("cell lengths must be positive");
    if (g[k] < 1) throw py::value_error("grid sizes must be at least 1");
  }
  PyMap m;
  opt.apply(*m.e);
  bool ok;
  std::string reason;
  {
    // The lock is released without a Ctrl-C check (no LongCall). The last error line from
    // setupFromCell becomes the ValueError's text.
    py::gil_scoped_release release;
    ErrorCapture capture;
    ok = m.e->setupFromCell(lengths, ang, g, org, resolution);
    reason = capture.reason("the cell or grid is not valid");
  }
  if (!ok) throw py::value_error(reason);
  return m;
}

// A numpy grid of the map's shape as the library's array (copied).
FArray3D<float> gridArg(const ElectronDensity& e, const py::object& obj, const char* what) {
  auto a = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(obj);
  if (!a) {
    PyErr_Clear();
    throw py::value_error(std::string(what) + " must be an array of numbers");
  }
  const FArray3D<float>& d = e.density;
  // Numpy axes are (z, y, x), the reverse of the library's (u1, u2, u3): a map of 10 x 20 x 30
  // points along x, y, z takes arrays of shape (30, 20, 10). The array is C-contiguous in that
  // order, so its bytes copy straight into the FArray3D in the layout the `density` view shows.
  if (a.ndim() != 3 || a.shape(0) != d.u3() || a.shape(1) != d.u2() || a.shape(2) != d.u1())
    throw py::value_error(std::string(what) + " must have the map's shape (" + std::to_string(d.u3()) + ", " +
                          std::to_string(d.u2()) + ", " + std::to_string(d.u1()) + ")");
  FArray3D<float> g(d.u1(), d.u2(), d.u3());
  // An empty grid skips the copy, so a null data pointer never reaches memcpy.
  if (g.size()) std::memcpy(g.data(), a.data(), g.size() * sizeof(float));
  return g;
}

// A map needs both the loaded flag and a nonempty grid. write, simulate, rscc, rscc_per_residue,
// match_pose and fit call this first.
void needLoaded(const PyMap& m) {
  if (!m.e->isLoaded || m.e->density.size() == 0) throw py::value_error("the map holds no grid");
}

// libraryParts gives a shared_ptr, so the model's library form stays alive through the lock-free
// call. With b_add 0 the poses are used as they are. Otherwise a copy gets b_add on every B, so B
// 30 with b_add 20 becomes 50, and the model itself is unchanged. rho and mask go to numpy without
// a copy.
py::tuple simulate(const PyMap& m, const PyModel& model, float maskBlur, float fixedMaskB, float bUpperLimit,
                   float maskRadius, float bAdd) {
  needLoaded(m);
  if (!std::isfinite(bAdd)) throw py::value_error("b_add must be a finite number");
  std::shared_ptr<const TableModel> lib = libraryParts(model);
  FArray3D<float> rho, mask;
  {
    LongCall longCall;
    if (bAdd == 0.0f) {
      m.e->calcRhoC(lib->pose, maskBlur, rho, mask, fixedMaskB, bUpperLimit, maskRadius);
    } else {
      // As `vornask simulate --b-add`: the B factor added to every atom before the density.
      std::vector<poseCoord> pose = lib->pose;
      for (poseCoord& p : pose) p.B += bAdd;
      m.e->calcRhoC(pose, maskBlur, rho, mask, fixedMaskB, bUpperLimit, maskRadius);
    }
  }
  return py::make_tuple(adoptGrid(std::move(rho)), adoptGrid(std::move(mask)));
}

// One numpy column, each value read by `get` and cast to T, so every column has the length of
// `parts`.
template <class T, class F>
py::array_t<T> partColumn(const std::vector<PartCorrelation>& parts, F get) {
  py::array_t<T> a(static_cast<py::ssize_t>(parts.size()));
  T* p = a.mutable_data();
  for (std::size_t i = 0; i < parts.size(); ++i) p[i] = static_cast<T>(get(parts[i]));
  return a;
}

// A list of one string field of each part, named by a member pointer.
py::list partText(const std::vector<PartCorrelation>& parts, std::string PartCorrelation::*field) {
  py::list out;
  for (const PartCorrelation& p : parts) out.append(p.*field);
  return out;
}

// CorrelationOptions gets the B limit and the fixed mask radius, and correlateModel then runs
// without the lock. The warning about outside atoms is sent only when some atom was outside,
// through the logger with %-style arguments once the lock is back. Every column follows the order
// of c.residues, so row i of each key is the same residue.
py::dict rsccPerResidue(const PyMap& m, const PyModel& model, float bUpperLimit, float maskRadius) {
  needLoaded(m);
  std::shared_ptr<const TableModel> lib = libraryParts(model);
  CorrelationOptions opt;
  opt.BUpperLimit = bUpperLimit;
  opt.forceMask = maskRadius;
  MapModelCorrelation c;
  {
    LongCall longCall;
    correlateModel(*m.e, lib->model, lib->pose, &lib->residueNames, opt, c);
  }
  if (c.outside)
    py::module_::import("logging").attr("getLogger")("vornask").attr("warning")(
        "%d of %d atoms lie outside the map's box", c.outside, c.atoms);
  const std::vector<PartCorrelation>& r = c.residues;
  py::dict d;
  py::module_ np = py::module_::import("numpy");
  // np.array with "U" sizes the string field to the longest entry.
  d["chain"] = np.attr("array")(partText(r, &PartCorrelation::chain), "U");
  d["number"] = partColumn<int32_t>(r, [](const PartCorrelation& p) { return p.num; });
  py::list icodes;  // a blank insertion code is "", as in residue_table() and score()
  for (const PartCorrelation& p : r)
    icodes.append(p.icode.find_first_not_of(' ') == std::string::npos ? std::string() : p.icode);
  d["icode"] = np.attr("array")(icodes, "U");
  d["name"] = np.attr("array")(partText(r, &PartCorrelation::name), "U");
  d["atoms"] = partColumn<int64_t>(r, [](const PartCorrelation& p) { return p.atoms; });
  d["voxels"] = partColumn<int64_t>(r, [](const PartCorrelation& p) { return p.voxels; });
  d["rscc"] = partColumn<float>(r, [](const PartCorrelation& p) { return p.rscc; });
  return d;
}

// Copies element by element into a new 3 x 3 float64 array, in row order.
py::array_t<double> rotationArray(const Mat3d& r) {
  py::array_t<double> a({py::ssize_t(3), py::ssize_t(3)});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.mutable_at(i, j) = r[i][j];
  return a;
}

py::array_t<double> translationArray(const Vec3d& t) {
  py::array_t<double> a(py::ssize_t(3));
  for (int i = 0; i < 3; ++i) a.mutable_at(i) = t[i];
  return a;
}

// A new Python Model: the input's table with the fitted coordinates (the library Model is built
// from the table atom for atom), or, should the two ever differ in size, the fitted Model's own.
PyModel fittedModel(const PyModel& input, const Model& fitted) {
  PyModel out;
  out.d->table = input.d->table;
  out.d->source = input.d->source;
  // Counts the fitted atoms in chain, residue, atom order. When the count equals the table's, each
  // atom's coordinates replace xyz[3i] to xyz[3i+2] in that order, and every other column keeps
  // the input's values.
  std::size_t n = 0;
  for (const Chain& c : fitted.chains)
    for (const Residue& r : c.residues) n += r.atoms.size();
  if (n == out.d->table.atomCount()) {
    std::size_t i = 0;
    for (const Chain& c : fitted.chains)
      for (const Residue& r : c.residues)
        for (const Atom& a : r.atoms) {
          // k stops at the atom's own coordinate count, so a shorter xyz vector leaves the rest of
          // that atom's coordinates as they were.
          for (std::size_t k = 0; k < 3 && k < a.xyz.size(); ++k) out.d->table.xyz[3 * i + k] = a.xyz[k];
          ++i;
        }
  } else {
    atomTableFromModel(fitted, out.d->table);
  }
  // Called in either branch, once the table holds its final coordinates.
  out.d->changed();
  return out;
}

void putTransform(py::dict& d, const RigidMotion& t) {
  d["rotation"] = rotationArray(t.rotation);
  d["translation"] = translationArray(t.translation);
}

// search_score is added only for a global search. model is a new Python Model from fittedModel, so
// each pose dict holds its own moved copy and the caller's model is unchanged.
py::dict poseDict(const PyModel& input, const PoseFit& p, bool global) {
  py::dict d;
  d["body"] = "model";
  putTransform(d, p.transform);
  d["overlap"] = p.overlap;
  d["rscc_before"] = p.rsccBefore;
  d["rscc"] = p.rscc;
  d["matchpose_before"] = p.matchposeBefore;
  d["matchpose"] = p.matchpose;
  d["shift"] = p.shift;
  d["angle"] = p.angle;
  d["rmsd_to_input"] = p.rmsdToInput;
  d["iterations"] = p.iterations;
  d["converged"] = p.converged;
  if (global) d["search_score"] = p.searchScore;
  py::list bodies;
  for (const BodyFit& b : p.bodies) {
    py::dict o;
    o["body"] = fitBodyLabel(b.chain);
    o["chain"] = b.chain;
    putTransform(o, b.transform);
    o["overlap"] = b.overlap;
    o["rmsd_to_input"] = b.rmsdToInput;
    o["iterations"] = b.iterations;
    o["converged"] = b.converged;
    bodies.append(o);
  }
  d["bodies"] = bodies;
  d["model"] = py::cast(fittedModel(input, p.model));
  return d;
}

// fitOptionsOf checks search, bodies and the numbers, and fills `error` when it fails. Each atom's
// element is appended in pose order. The progress callback calls checkInterrupt between blocks of
// rotations, and checkInterrupt takes the lock itself when the fit runs without it.
py::dict fitModel(const PyMap& m, const PyModel& model, const std::string& search, double angleStep, int poses,
                  const std::string& bodies, int maxIterations) {
  needLoaded(m);
  FitOptions opt;
  std::string error;
  if (!fitOptionsOf(search, bodies, angleStep, poses, maxIterations, opt, error)) throw py::value_error(error);
  std::shared_ptr<const TableModel> lib = libraryParts(model);
  for (const poseCoord& p : lib->pose) opt.elements.push_back(p.elt);
  FitResult result;
  bool ok;
  opt.progress = [](std::size_t, std::size_t) { checkInterrupt(); };  // between blocks of rotations
  {
    LongCall longCall;
    ok = fitModelToMap(*m.e, lib->model, opt, result, error);
  }
  if (!ok) throw py::value_error(error);
  const bool global = opt.search == FitSearch::global;
  // at(0) reads the first pose; with no pose it throws instead of reading past the end. A global
  // search also lists every pose, best first, and the first entry of that list is the returned
  // dict itself.
  py::dict best = poseDict(model, result.poses.at(0), global);
  if (global) {
    py::list all;
    all.append(best);
    for (std::size_t k = 1; k < result.poses.size(); ++k) all.append(poseDict(model, result.poses[k], true));
    best["poses"] = all;
    best["rotations"] = result.rotations;
  }
  return best;
}

py::array_t<double> vec3d(const std::array<double, 3>& v) {
  py::array_t<double> a(3);
  for (int k = 0; k < 3; ++k) a.mutable_at(k) = v[k];
  return a;
}

// Copies the whole vector, whatever its length; cellDim, cellAngles and gridOrigin are read
// through it.
py::array_t<float> vec3(const std::vector<float>& v) {
  py::array_t<float> a(static_cast<py::ssize_t>(v.size()));
  std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(float));
  return a;
}

// Reads the first three entries of the first three rows.
py::array_t<float> mat3(const std::vector<std::vector<float>>& m) {
  py::array_t<float> a({py::ssize_t(3), py::ssize_t(3)});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.mutable_at(i, j) = m[i][j];
  return a;
}

}  // namespace

// The Map class binds PyMap. Its methods hold the lock on entry (Quick) and release it for the
// library work.
void bindDensity(py::module_& m) {
  py::class_<PyMap>(m, "Map",
                    "A density map on a crystallographic grid (the library's ElectronDensity).\n\n"
                    "Make one with Map.read(path) or Map.from_cell(...). `density` is the map's own "
                    "grid as a writable numpy view in the axis order of mrcfile: data[z, y, x].")
      .def_static(
          "read",
          [](const FilePath& path, float resolution, float spacing, float atomMask, float caMask, float forceApix) {
            return readMap(path, resolution, spacing, MapOptions{atomMask, caMask, forceApix});
          },
          py::arg("path"), py::arg("resolution") = 0.0f, py::arg("spacing") = 0.0f, py::arg("atom_mask") = 0.0f,
          py::arg("ca_mask") = 0.0f, py::arg("force_apix") = 0.0f, Quick(),
          "Loads an MRC/CCP4 map (readMRCandResize): expanded to one unit cell, resampled to `spacing` "
          "A per voxel when spacing > 0; resolution 0 derives it from the grid. atom_mask, ca_mask "
          "and force_apix are the map's optAtomMask, optCAMask and optForceApix. OSError when the "
          "file cannot be read or is not such a map.")
      .def_static(
          "from_cell",
          [](const py::object& cell, const py::object& cellGrid, const py::object& angles,
             const py::object& originIndex, float resolution, float atomMask, float caMask) {
            return mapFromCell(cell, cellGrid, angles, originIndex, resolution, MapOptions{atomMask, caMask, 0.0f});
          },
          py::arg("cell"), py::arg("cell_grid"), py::arg("angles") = py::make_tuple(90.0f, 90.0f, 90.0f),
          py::arg("origin_index") = py::make_tuple(0.0f, 0.0f, 0.0f), py::arg("resolution") = 0.0f,
          py::arg("atom_mask") = 0.0f, py::arg("ca_mask") = 0.0f, Quick(),
          "A map of one whole unit cell with every value 0 (setupFromCell): cell lengths a, b, c in "
          "A, cell_grid the grid intervals along a, b, c (the map's points), cell angles in degrees, "
          "origin_index the grid index of the first point, and the nominal resolution (0: 3 voxel "
          "edges). ValueError for an invalid cell or grid.")
      .def_property_readonly(
          "density",
          [](py::object self) {
            // self is taken as a py::object so it can be the view's base: the array keeps the Map
            // alive while it exists, and no data is copied. An empty grid gets a new empty array
            // instead, one not tied to the map.
            PyMap& m = self.cast<PyMap&>();
            FArray3D<float>& d = m.e->density;
            const std::vector<py::ssize_t> shape = {d.u3(), d.u2(), d.u1()};
            if (d.size() == 0) return py::array_t<float>(shape);
            return py::array_t<float>(shape, d.data(), self);
          },
          "The map's values as a float32 numpy array of shape (nz, ny, nx) that shares the map's memory: "
          "changes through it are what write() writes and what rscc() correlates.")
      .def("write", [](const PyMap& m, const FilePath& file) {
            // createError runs before writeMRC, so a directory, a missing folder or a denied one
            // gives its errno at once. A failure inside the writer passes the writer's last error
            // line, from which throwWriteError reads the errno, such as ENOSPC for a full disk.
            // The lock is released without a Ctrl-C check.
            const std::string& path = file;
            needLoaded(m);
            int err;
            bool ok;
            std::string reason;
            {
              py::gil_scoped_release release;
              ErrorCapture capture;
              err = createError(path);
              ok = err == 0 && m.e->writeMRC(path);
              reason = capture.reason("the write failed");
            }
            if (err) throwWriteError(path, err, "");
            if (!ok) throwWriteError(path, 0, reason);
          }, py::arg("path"), Quick(), "Writes the map as an MRC file (writeMRC). OSError (\"cannot write ...\", with its errno) when it fails.")
      .def("simulate", &simulate, py::arg("model"), py::arg("mask_blur") = 0.0f, py::arg("fixed_mask_b") = 0.0f,
           py::arg("b_upper_limit") = 600.0f, py::arg("mask_radius") = 0.0f, py::kw_only(), py::arg("b_add") = 0.0f,
           Quick(),
           "Model density and atom mask on this map's grid (calcRhoC over the model's atoms, element "
           "keys by name2eltx); returns (rho, mask), float32 arrays of the map's shape. mask_blur: "
           "smoothing length of the mask in A (0: a 0/1 mask); fixed_mask_b: B from which every mask "
           "radius is taken (0: each atom's own); b_upper_limit: soft upper limit of B; mask_radius: "
           "one mask radius in A for every atom (0: each atom's own); b_add: a B factor in A^2 added "
           "to every atom first (vornask simulate --b-add). Runs without the interpreter lock.")
      .def(
          "rscc",
          [](const PyMap& m, const py::object& rho, const py::object& mask) {
            // Both grids are copied from numpy while the lock is held, and only getRSCC runs in
            // the LongCall. Its float is converted after longCall's destructor has taken the lock
            // back.
            needLoaded(m);
            FArray3D<float> r = gridArg(*m.e, rho, "rho");
            FArray3D<float> k = gridArg(*m.e, mask, "mask");
            LongCall longCall;
            return m.e->getRSCC(r, k);
          },
          py::arg("rho"), py::arg("mask"), Quick(),
          "Mask-weighted real-space correlation of a model density with this map (getRSCC).")
      .def("rscc_per_residue", &rsccPerResidue, py::arg("model"), py::kw_only(), py::arg("b_upper_limit") = 600.0f,
           py::arg("mask_radius") = 0.0f, Quick(),
           "Per-residue correlation as the rscc command computes it: the whole model's density "
           "(simulate with mask_blur 0) against the map over the voxels of each residue's own mask. "
           "Returns a dict of equal-length arrays, the columns of vornask rscc: chain, number, icode, "
           "name, atoms, voxels, rscc (NaN for a residue whose mask holds no voxel); the earlier "
           "keys residue_number, insertion_code, residue_name, atom_count and voxel_count still "
           "read with a DeprecationWarning. Atoms outside the map's box are reported as a warning "
           "on the logger.")
      .def(
          "match_pose",
          [](const PyMap& m, const py::object& models) {
            // Accepts one Model or any iterable of Models. Each element is cast while the lock is
            // held, so a non-Model raises before the library call. The poses are copied into one
            // vector and moved into matchpose.
            needLoaded(m);
            std::vector<std::shared_ptr<const TableModel>> libs;
            if (py::isinstance<PyModel>(models))
              libs.push_back(libraryParts(models.cast<const PyModel&>()));
            else
              for (const py::handle h : models) libs.push_back(libraryParts(h.cast<const PyModel&>()));
            LongCall longCall;
            std::vector<std::vector<poseCoord>> poses;
            for (const auto& lib : libs) poses.push_back(lib->pose);
            return m.e->matchpose(std::move(poses));
          },
          py::arg("models"), Quick(),
          "Soft-masked match score of one model or a list of models against the map (matchpose); "
          "lower is better.")
      .def("fit", &fitModel, py::arg("model"), py::arg("search") = "local", py::kw_only(),
           py::arg("angle_step") = 10.0, py::arg("poses") = 5, py::arg("bodies") = "model",
           py::arg("max_iterations") = 200, Quick(),
           "Fits the model into this map as a rigid body (fitModelToMap): search 'local' from its "
           "pose, or 'global' over a rotation grid of angle_step degrees with an FFT scan of "
           "translations, refining the best `poses` distinct poses; bodies 'chain' then fits each "
           "chain on its own. Returns a dict of the best pose: body ('model'), rotation (3x3) and "
           "translation (3) with model' = rotation model + translation, overlap, rscc_before, rscc, "
           "matchpose_before, matchpose, shift (A), angle (degrees), rmsd_to_input, iterations, "
           "converged, bodies (per chain: body, the label of vornask fit's body column such as "
           "'chain:E', chain, rotation, translation, overlap, rmsd_to_input, "
           "iterations, converged) and model (the moved Model); a global search adds poses (every "
           "pose's dict, best first), search_score and rotations. ValueError for an empty model, a "
           "map without a resolution, or (local) a model wholly outside the map. Runs without the "
           "interpreter lock.")
      .def_property_readonly("cell", [](const PyMap& m) { return vec3(m.e->cellDim); }, "Cell lengths a, b, c in A.")
      .def_property_readonly("angles", [](const PyMap& m) { return vec3(m.e->cellAngles); },
                             "Cell angles alpha, beta, gamma in degrees.")
      .def_property_readonly("extent", [](const PyMap& m) {
            const FArray3D<float>& d = m.e->density;
            // In x, y, z order, the reverse of the density array's shape.
            return py::make_tuple(d.u1(), d.u2(), d.u3());
          }, "Points of the map's grid along x, y, z (nx, ny, nz); density has the shape (nz, ny, nx).")
      .def_property_readonly("cell_grid", [](const PyMap& m) {
            return py::make_tuple(m.e->cellGrid[0], m.e->cellGrid[1], m.e->cellGrid[2]);
          }, "Grid intervals along a, b, c over one unit cell.")
      .def_property_readonly("origin", [](const PyMap& m) { return vec3d(mapOrigin(*m.e)); },
                             "Position in A of the first grid point (x, y, z), a float64 array of 3.")
      .def_property_readonly("origin_index", [](const PyMap& m) { return vec3(m.e->gridOrigin); },
                             "Grid index of the first point along a, b, c, in grid intervals (float32).")
      .def_property_readonly("voxel_size", [](const PyMap& m) {
            std::vector<float> v(3);
            // A zero cell-grid entry gives 0 instead of a division by zero; a cell of 100 with a
            // grid of 200 gives 0.5.
            for (int k = 0; k < 3; ++k) v[k] = m.e->cellGrid[k] ? m.e->cellDim[k] / m.e->cellGrid[k] : 0.0f;
            return vec3(v);
          }, "Voxel edges in A (cell length over cell grid).")
      .def_property_readonly("effective_resolution", [](const PyMap& m) { return m.e->effectiveResolution; })
      .def_property_readonly("atom_mask", [](const PyMap& m) { return m.e->atomMask; }, "Atom mask radius in A.")
      .def_property_readonly("ca_mask", [](const PyMap& m) { return m.e->caMask; }, "CA mask radius in A.")
      .def_property_readonly("grid_blur_b", [](const PyMap& m) { return m.e->gridBlurB; })
      .def_property_readonly("resolution_blur_b", [](const PyMap& m) { return m.e->resolutionBlurB; })
      .def_property_readonly("cell_volume", [](const PyMap& m) { return m.e->cellVolume; })
      .def_property_readonly("frac_to_cart", [](const PyMap& m) { return mat3(m.e->fracToCart); },
                             "Fractional to Cartesian matrix (3 x 3, rows).")
      .def_property_readonly("cart_to_frac", [](const PyMap& m) { return mat3(m.e->cartToFrac); },
                             "Cartesian to fractional matrix (3 x 3, rows).")
      .def_property_readonly("symmetry_operators", [](const PyMap& m) { return m.e->symmOps.size(); },
                             "Number of symmetry operators read with the map.")
      .def_property_readonly("max_nominal_resolution", [](const PyMap& m) { return m.e->maxNominalRes(); },
                             "Best resolution the grid can hold (maxNominalRes).")
      .def("__repr__", [](const PyMap& m) {
        const FArray3D<float>& d = m.e->density;
        // Points along x, y, z, as extent gives them.
        return "<vornask.Map " + std::to_string(d.u1()) + " x " + std::to_string(d.u2()) + " x " +
               std::to_string(d.u3()) + ">";
      });
}

}  // namespace vornask::python
