// Density maps in Python: reading, set-up from a cell, the grid as a numpy view, simulation, agreement.
#include <cstring>

#include "density/electron_density.hpp"
#include "density/model_density.hpp"
#include "model_handle.hpp"
#include "tool/map_model_correlation.hpp"

namespace vornask::python {

namespace {

struct PyMap {
  std::unique_ptr<ElectronDensity> e = std::make_unique<ElectronDensity>();
};

struct MapOptions {
  float atomMask, caMask, forceApix;
  void apply(ElectronDensity& e) const {
    e.optAtomMask = atomMask;
    e.optCAMask = caMask;
    e.optForceApix = forceApix;
  }
};

PyMap readMap(const std::string& path, float resolution, float spacing, const MapOptions& opt) {
  if (!std::isfinite(resolution) || !std::isfinite(spacing))
    throw py::value_error("resolution and spacing must be finite numbers");
  PyMap m;
  opt.apply(*m.e);
  int err;
  bool ok;
  std::string reason;
  {
    py::gil_scoped_release release;
    ErrorCapture capture;
    err = openError(path);
    ok = err == 0 && m.e->readMRCandResize(path, resolution, spacing);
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
  if (a.ndim() != 3 || a.shape(0) != d.u3() || a.shape(1) != d.u2() || a.shape(2) != d.u1())
    throw py::value_error(std::string(what) + " must have the map's shape (" + std::to_string(d.u3()) + ", " +
                          std::to_string(d.u2()) + ", " + std::to_string(d.u1()) + ")");
  FArray3D<float> g(d.u1(), d.u2(), d.u3());
  if (g.size()) std::memcpy(g.data(), a.data(), g.size() * sizeof(float));
  return g;
}

void needLoaded(const PyMap& m) {
  if (!m.e->isLoaded || m.e->density.size() == 0) throw py::value_error("the map holds no grid");
}

py::tuple simulate(const PyMap& m, const PyModel& model, float blur, float fixedMaskB, float bUpperLimit,
                   float forceMask) {
  needLoaded(m);
  std::shared_ptr<const Model> lib = libraryModel(model);
  FArray3D<float> rho, mask;
  {
    py::gil_scoped_release release;
    const std::vector<poseCoord> pose = modelPose(*lib);
    m.e->calcRhoC(pose, blur, rho, mask, fixedMaskB, bUpperLimit, forceMask);
  }
  return py::make_tuple(adoptGrid(std::move(rho)), adoptGrid(std::move(mask)));
}

template <class T, class F>
py::array_t<T> partColumn(const std::vector<PartCorrelation>& parts, F get) {
  py::array_t<T> a(static_cast<py::ssize_t>(parts.size()));
  T* p = a.mutable_data();
  for (std::size_t i = 0; i < parts.size(); ++i) p[i] = static_cast<T>(get(parts[i]));
  return a;
}

py::list partText(const std::vector<PartCorrelation>& parts, std::string PartCorrelation::*field) {
  py::list out;
  for (const PartCorrelation& p : parts) out.append(p.*field);
  return out;
}

py::dict rsccPerResidue(const PyMap& m, const PyModel& model, float bUpperLimit, float forceMask) {
  needLoaded(m);
  std::shared_ptr<const Model> lib = libraryModel(model);
  CorrelationOptions opt;
  opt.BUpperLimit = bUpperLimit;
  opt.forceMask = forceMask;
  MapModelCorrelation c;
  {
    py::gil_scoped_release release;
    correlateModel(*m.e, *lib, opt, c);
  }
  if (c.outside)
    py::module_::import("logging").attr("getLogger")("vornask").attr("warning")(
        "%d of %d atoms lie outside the map's box", c.outside, c.atoms);
  const std::vector<PartCorrelation>& r = c.residues;
  py::dict d;
  py::module_ np = py::module_::import("numpy");
  d["chain"] = np.attr("array")(partText(r, &PartCorrelation::chain), "U");
  d["residue_number"] = partColumn<int32_t>(r, [](const PartCorrelation& p) { return p.num; });
  d["insertion_code"] = np.attr("array")(partText(r, &PartCorrelation::icode), "U");
  d["residue_name"] = np.attr("array")(partText(r, &PartCorrelation::name), "U");
  d["atom_count"] = partColumn<int64_t>(r, [](const PartCorrelation& p) { return p.atoms; });
  d["voxel_count"] = partColumn<int64_t>(r, [](const PartCorrelation& p) { return p.voxels; });
  d["rscc"] = partColumn<float>(r, [](const PartCorrelation& p) { return p.rscc; });
  return d;
}

py::array_t<float> vec3(const std::vector<float>& v) {
  py::array_t<float> a(static_cast<py::ssize_t>(v.size()));
  std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(float));
  return a;
}

py::array_t<float> mat3(const std::vector<std::vector<float>>& m) {
  py::array_t<float> a({py::ssize_t(3), py::ssize_t(3)});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.mutable_at(i, j) = m[i][j];
  return a;
}

}  // namespace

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
          [](const py::object& cell, const py::object& grid, const py::object& angles, const py::object& origin,
             float resolution, float atomMask, float caMask) {
            return mapFromCell(cell, grid, angles, origin, resolution, MapOptions{atomMask, caMask, 0.0f});
          },
          py::arg("cell"), py::arg("grid"), py::arg("angles") = py::make_tuple(90.0f, 90.0f, 90.0f),
          py::arg("origin") = py::make_tuple(0.0f, 0.0f, 0.0f), py::arg("resolution") = 0.0f,
          py::arg("atom_mask") = 0.0f, py::arg("ca_mask") = 0.0f, Quick(),
          "A map of one whole unit cell with every value 0 (setupFromCell): cell lengths a, b, c in "
          "A, grid points along a, b, c, cell angles in degrees, the grid position of the first "
          "point, and the nominal resolution (0: 3 voxel edges). ValueError for an invalid cell or grid.")
      .def_property_readonly(
          "density",
          [](py::object self) {
            PyMap& m = self.cast<PyMap&>();
            FArray3D<float>& d = m.e->density;
            const std::vector<py::ssize_t> shape = {d.u3(), d.u2(), d.u1()};
            if (d.size() == 0) return py::array_t<float>(shape);
            return py::array_t<float>(shape, d.data(), self);
          },
          "The map's values as a float32 numpy array of shape (nz, ny, nx) that shares the map's memory: "
          "changes through it are what write() writes and what rscc() correlates.")
      .def("write", [](const PyMap& m, const FilePath& file) {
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
      .def("simulate", &simulate, py::arg("model"), py::arg("blur") = 0.0f, py::arg("fixed_mask_b") = 0.0f,
           py::arg("b_upper_limit") = 600.0f, py::arg("force_mask") = 0.0f, Quick(),
           "Model density and atom mask on this map's grid (calcRhoC over the model's atoms, element "
           "keys by name2eltx); returns (rho, mask), float32 arrays of the map's shape. blur: "
           "smoothing length of the mask in A (0: a 0/1 mask); fixed_mask_b: B from which every mask "
           "radius is taken (0: each atom's own); b_upper_limit: soft upper limit of B; force_mask: "
           "one mask radius for every atom (0: off). Runs without the interpreter lock.")
      .def(
          "rscc",
          [](const PyMap& m, const py::object& rho, const py::object& mask) {
            needLoaded(m);
            FArray3D<float> r = gridArg(*m.e, rho, "rho");
            FArray3D<float> k = gridArg(*m.e, mask, "mask");
            py::gil_scoped_release release;
            return m.e->getRSCC(r, k);
          },
          py::arg("rho"), py::arg("mask"), Quick(),
          "Mask-weighted real-space correlation of a model density with this map (getRSCC).")
      .def("rscc_per_residue", &rsccPerResidue, py::arg("model"), py::kw_only(), py::arg("b_upper_limit") = 600.0f,
           py::arg("force_mask") = 0.0f, Quick(),
           "Per-residue correlation as the rscc command computes it: the whole model's density "
           "(simulate with blur 0) against the map over the voxels of each residue's own mask. "
           "Returns a dict of equal-length arrays: chain, residue_number, insertion_code, "
           "residue_name, atom_count, voxel_count, rscc (NaN for a residue whose mask holds no "
           "voxel). Atoms outside the map's box are reported as a warning on the logger.")
      .def(
          "match_pose",
          [](const PyMap& m, const py::object& models) {
            needLoaded(m);
            std::vector<std::shared_ptr<const Model>> libs;
            if (py::isinstance<PyModel>(models))
              libs.push_back(libraryModel(models.cast<const PyModel&>()));
            else
              for (const py::handle h : models) libs.push_back(libraryModel(h.cast<const PyModel&>()));
            py::gil_scoped_release release;
            std::vector<std::vector<poseCoord>> poses;
            for (const auto& lib : libs) poses.push_back(modelPose(*lib));
            return m.e->matchpose(std::move(poses));
          },
          py::arg("models"), Quick(),
          "Soft-masked match score of one model or a list of models against the map (matchpose); "
          "lower is better.")
      .def_property_readonly("cell", [](const PyMap& m) { return vec3(m.e->cellDim); }, "Cell lengths a, b, c in A.")
      .def_property_readonly("angles", [](const PyMap& m) { return vec3(m.e->cellAngles); },
                             "Cell angles alpha, beta, gamma in degrees.")
      .def_property_readonly("grid", [](const PyMap& m) {
            const FArray3D<float>& d = m.e->density;
            return py::make_tuple(d.u1(), d.u2(), d.u3());
          }, "Points of the grid along x, y, z (nx, ny, nz).")
      .def_property_readonly("cell_grid", [](const PyMap& m) {
            return py::make_tuple(m.e->cellGrid[0], m.e->cellGrid[1], m.e->cellGrid[2]);
          }, "Grid intervals over one unit cell.")
      .def_property_readonly("origin", [](const PyMap& m) { return vec3(m.e->gridOrigin); },
                             "Grid position of the first point, in grid units.")
      .def_property_readonly("voxel_size", [](const PyMap& m) {
            std::vector<float> v(3);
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
      .def_property_readonly("symmetry_count", [](const PyMap& m) { return m.e->symmOps.size(); },
                             "Number of symmetry operators read with the map.")
      .def_property_readonly("max_nominal_resolution", [](const PyMap& m) { return m.e->maxNominalRes(); },
                             "Best resolution the grid can hold (maxNominalRes).")
      .def("__repr__", [](const PyMap& m) {
        const FArray3D<float>& d = m.e->density;
        return "<vornask.Map " + std::to_string(d.u1()) + " x " + std::to_string(d.u2()) + " x " +
               std::to_string(d.u3()) + ">";
      });
}

}  // namespace vornask::python
