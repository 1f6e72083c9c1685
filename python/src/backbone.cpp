// Backbones in Python: secondary structure, the backbone chain with its energies and moves, side chains.
#include <cstring>

#include "backbone/bond_angle_energy.hpp"
#include "backbone/chain_secondary_structure.hpp"
#include "backbone/model_chain.hpp"
#include "backbone/hbond_energy.hpp"
#include "backbone/moves.hpp"
#include "backbone/secondary_structure.hpp"
#include "model_handle.hpp"
#include "sidechain/rotamer.hpp"

namespace vornask::python {

namespace {

// Secondary structure of each chain as a string of H, E and C, one letter per residue.
py::list secondaryStructure(const PyModel& pm, const std::string& method) {
  // The method is checked before the model is touched: any other string, including one in a
  // different case, raises ValueError.
  if (method != "hbond" && method != "ca") throw py::value_error("method must be \"hbond\" or \"ca\", not \"" + method + "\"");
  const SecondaryStructureMethod how = method == "ca" ? SecondaryStructureMethod::ca : SecondaryStructureMethod::hbond;
  // The model is held as a shared_ptr for the whole function, so it stays alive while the
  // interpreter lock is released below.
  std::shared_ptr<const Model> model = libraryModel(pm);
  std::vector<std::pair<std::string, std::string>> out;
  {
    // Chains are processed without the interpreter lock, so only C++ objects are used inside this
    // block. The Python list is built after the release ends along with the block.
    py::gil_scoped_release release;
    for (const Chain& chain : model->chains) out.emplace_back(chain.id, chainSecondaryStructure(chain, how));
  }
  py::list result;
  // One (chain id, letters) tuple per chain, in the order of model->chains.
  for (auto& [id, s] : out) result.append(py::make_tuple(id, s));
  return result;
}

// Holds one point3f record per residue. Python holds the struct by value, so copy and extend_helix
// produce chains that are independent of this one.
struct PyBackbone {
  std::vector<point3f> chain;
};

// Builds a new (residues, 3) float array on every access, so writing into the returned array never
// changes the chain; an empty chain gives shape (0, 3).
template <class F>
py::array_t<float> pointColumn(const PyBackbone& b, F get) {
  py::array_t<float> a({static_cast<py::ssize_t>(b.chain.size()), py::ssize_t(3)});
  float* p = a.mutable_data();
  for (std::size_t i = 0; i < b.chain.size(); ++i) {
    const point3d q = get(b.chain[i]);
    p[3 * i] = q.x;
    p[3 * i + 1] = q.y;
    p[3 * i + 2] = q.z;
  }
  return a;
}

// get must return a pointer to three consecutive floats of the record. Those floats are copied row
// by row into a new array.
template <class F>
py::array_t<float> tripleColumn(const PyBackbone& b, F get) {
  py::array_t<float> a({static_cast<py::ssize_t>(b.chain.size()), py::ssize_t(3)});
  float* p = a.mutable_data();
  for (std::size_t i = 0; i < b.chain.size(); ++i) std::memcpy(p + 3 * i, get(b.chain[i]), 3 * sizeof(float));
  return a;
}

template <class F>
std::string letterColumn(const PyBackbone& b, F get) {
  std::string s;
  for (const point3f& r : b.chain) s.push_back(get(r));
  return s;
}

// Example: for a 10-residue chain, 9 is accepted, while 10 or -1 raise ValueError naming the
// argument.
int checkedIndex(const PyBackbone& b, int i, const char* what) {
  if (i < 0 || static_cast<std::size_t>(i) >= b.chain.size())
    throw py::value_error(std::string(what) + " must be a residue index of the chain");
  return i;
}

// Converts the three atom positions, builds the side chain with CalculateRotm, and returns its
// atom names, coordinates and carbonyl oxygen as a dict.
py::dict sideChain(const std::string& residue, const py::object& n, const py::object& ca, const py::object& c) {
  const std::vector<float> N = three(n, "n"), CA = three(ca, "ca"), C = three(c, "c");
  const Rotm r = CalculateRotm(residue, N, CA, C);
  py::array_t<float> xyz({static_cast<py::ssize_t>(r.scxyz.size()), py::ssize_t(3)});
  // Coordinate rows shorter than three are padded with zeros: a row (x, y) becomes (x, y, 0).
  for (std::size_t i = 0; i < r.scxyz.size(); ++i)
    for (int k = 0; k < 3; ++k) xyz.mutable_at(i, k) = k < static_cast<int>(r.scxyz[i].size()) ? r.scxyz[i][k] : 0.0f;
  py::dict d;
  d["names"] = r.scname;
  d["xyz"] = xyz;
  d["o"] = r.o;
  return d;
}

}  // namespace

void bindBackbone(py::module_& m) {
  // method is keyword-only and defaults to the hydrogen-bond assigner.
  m.def("secondary_structure", &secondaryStructure, py::arg("model"), py::kw_only(), py::arg("method") = "hbond", Quick(),
        "Secondary structure of each chain: a list of (chain id, letters) with one of H (helix), E "
        "(strand) or C (anything else) per residue.\n\nmethod: \"hbond\" the statistical assigner "
        "on N, CA and C (calcsse2), \"ca\" the CA distance window rule (make_sec).");

  py::class_<PyBackbone>(m, "BackboneChain",
                         "A protein backbone as the library's per-residue chain records (N, CA, C, O, CB, H, "
                         "HA, internal coordinates, secondary structure), for the energies and moves.")
      .def("__len__", [](const PyBackbone& b) { return b.chain.size(); })
      .def_property_readonly("ca", [](const PyBackbone& b) { return pointColumn(b, [](const point3f& r) { return r.ca; }); })
      .def_property_readonly("n", [](const PyBackbone& b) { return pointColumn(b, [](const point3f& r) { return r.n; }); })
      .def_property_readonly("c", [](const PyBackbone& b) { return pointColumn(b, [](const point3f& r) { return r.c; }); })
      .def_property_readonly("o", [](const PyBackbone& b) { return pointColumn(b, [](const point3f& r) { return r.o; }); })
      .def_property_readonly("cb", [](const PyBackbone& b) { return pointColumn(b, [](const point3f& r) { return r.cb; }); })
      .def_property_readonly("h", [](const PyBackbone& b) { return pointColumn(b, [](const point3f& r) { return r.h; }); })
      .def_property_readonly("ha", [](const PyBackbone& b) { return pointColumn(b, [](const point3f& r) { return r.ha; }); })
      .def_property_readonly("torsions", [](const PyBackbone& b) { return tripleColumn(b, [](const point3f& r) { return r.tor; }); },
                             "psi(i-1), omega(i), phi(i) in degrees, [0, 360).")
      .def_property_readonly("lengths", [](const PyBackbone& b) { return tripleColumn(b, [](const point3f& r) { return r.len; }); },
                             "C(i-1)-N(i), N(i)-CA(i), CA(i)-C(i) in A.")
      .def_property_readonly("angles", [](const PyBackbone& b) { return tripleColumn(b, [](const point3f& r) { return r.ang; }); },
                             "CA(i-1)-C(i-1)-N(i), C(i-1)-N(i)-CA(i), N(i)-CA(i)-C(i) in degrees.")
      .def_property_readonly("sequence", [](const PyBackbone& b) { return letterColumn(b, [](const point3f& r) { return r.aa; }); })
      .def_property_readonly("ss", [](const PyBackbone& b) { return letterColumn(b, [](const point3f& r) { return r.ss; }); },
                             "Assigned secondary structure letters (written by the hydrogen-bond energies).")
      .def_property(
          "ss_prediction", [](const PyBackbone& b) { return letterColumn(b, [](const point3f& r) { return r.ssPred; }); },
          [](PyBackbone& b, const std::string& s) {
            // The length must match exactly; the letters are stored without checking which letters
            // they are.
            if (s.size() != b.chain.size()) throw py::value_error("one letter per residue is needed");
            for (std::size_t i = 0; i < s.size(); ++i) b.chain[i].ssPred = s[i];
          },
          "Given secondary structure letters that weight the hydrogen-bond energies.")
      .def(
          "hbond_energy",
          [](PyBackbone& b, const std::string& method) {
            // The residue count is read while the lock is still held.
            const int n = static_cast<int>(b.chain.size());
            py::gil_scoped_release release;
            // The float result is widened to double so that all three returns share the lambda's
            // deduced return type.
            if (method == "canc") return static_cast<double>(energyhbondcanc(b.chain, n));
            if (method == "nhoc") return energyhbondnhoc2(b.chain, n);
            if (method == "placed") return energyhbondnhocPlaced(b.chain, n);
            // An unknown method is only detected after the release, so the lock is taken back
            // before the error is raised.
            py::gil_scoped_acquire acquire;
            throw py::value_error("method must be \"canc\", \"nhoc\" or \"placed\"");
          },
          py::arg("method") = "canc", Quick(),
          "Backbone hydrogen-bond energy (lower is better) and the ss letters it assigns. "
          "canc: CA helix windows and the CA/N/C pair model (energyhbondcanc); nhoc: O and H rebuilt, "
          "explicit N-H...O=C bonds (energyhbondnhoc2); placed: the same on O and H as they stand.")
      .def(
          "bond_angle_energy",
          [](PyBackbone& b) {
            float sum = 0.0f;
            // sum is filled through the reference, and the count comes back as the return value.
            const int count = Eenergybondangle(b.chain, static_cast<int>(b.chain.size()), sum);
            return py::make_tuple(count, sum);
          },
          Quick(), "(number of O=C-N angles out of range, summed deviation in degrees of every angle out of range).")
      .def(
          "place_side_atoms",
          [](PyBackbone& b) { return tor2stroh(b.chain, static_cast<int>(b.chain.size())); }, Quick(),
          "Places O, H, CB and HA of every residue from N, CA and C (tor2stroh); True when all succeeded.")
      .def(
          "measure_internal_coordinates",
          [](PyBackbone& b, int first, const py::object& last) {
            // None means the last residue, which is -1 on an empty chain. first is passed through
            // without a check.
            const int l = last.is_none() ? static_cast<int>(b.chain.size()) - 1 : last.cast<int>();
            str2torp(b.chain, static_cast<int>(b.chain.size()), first, l);
          },
          py::arg("first") = 0, py::arg("last") = py::none(), Quick(),
          "Measures lengths, angles and torsions of residues first..last (str2torp).")
      .def(
          "sweep",
          [](PyBackbone& b, int start, int end) {
            // Both indices are validated before the move runs. Only a return value of exactly 1
            // counts as success.
            checkedIndex(b, start, "start");
            checkedIndex(b, end, "end");
            return mcfragsweepLMP2(b.chain, static_cast<int>(b.chain.size()), start, end) == 1;
          },
          py::arg("start"), py::arg("end"), Quick(),
          "Random local corrections of residues start..end until every backbone distance lies in "
          "its window (mcfragsweepLMP2); True on success. Draws from the library's shared random "
          "generator, so it keeps the interpreter lock.")
      .def(
          "extend_helix",
          [](PyBackbone& b) -> py::object {
            PyBackbone trial;
            // trial starts empty and is filled by movementhel. Any result other than 1 returns
            // None and discards it.
            if (movementhel(b.chain, static_cast<int>(b.chain.size()), trial.chain) != 1) return py::none();
            // Moving trial into the cast avoids copying its residue records.
            return py::cast(std::move(trial));
          },
          Quick(),
          "Trial extension of a random helix run by one residue (movementhel): a new BackboneChain, "
          "or None when no trial was possible. This chain is left unchanged.")
      .def(
          "segments",
          [](PyBackbone& b) {
            std::vector<sssegment> seg;
            int count = 0;
            // genesse fills seg and sets count, and only the first count entries are read.
            genesse(b.chain, static_cast<int>(b.chain.size()), seg, count);
            py::list out;
            for (int i = 0; i < count; ++i) out.append(py::make_tuple(seg[i].start, seg[i].end, std::string(1, seg[i].type)));
            return out;
          },
          Quick(), "Runs of equal ss letters as (first, last, letter), last inclusive (genesse).")
      .def("copy", [](const PyBackbone& b) { return PyBackbone{b.chain}; })
      .def("__repr__", [](const PyBackbone& b) { return "<vornask.BackboneChain of " + std::to_string(b.chain.size()) + " residues>"; });

  m.def(
      "backbone_chain",
      [](const PyModel& pm) {
        // The shared_ptr keeps the model alive while backboneChain converts it into the records
        // stored in b.
        std::shared_ptr<const Model> model = libraryModel(pm);
        PyBackbone b;
        b.chain = backboneChain(*model);
        return b;
      },
      py::arg("model"), Quick(), "The model's protein backbone as a BackboneChain.");

  m.def("build_side_chain", &sideChain, py::arg("residue"), py::arg("n"), py::arg("ca"), py::arg("c"), Quick(),
        "Side chain of a residue type (one-letter code \"W\" or \" TRP\") in its standard "
        "conformation from backbone N, CA and C (CalculateRotm): {'names', 'xyz' (K, 3), 'o' (the "
        "carbonyl oxygen)}. Unknown names give glycine (no side-chain atoms).");
}

}  // namespace vornask::python
