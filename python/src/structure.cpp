// Structures in Python: reading, the Model over its atom table, Chain/Residue/Atom views, writing.
#include <algorithm>
#include <cstring>

#include "core/utf8.hpp"
#include "model_handle.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/cif_writer.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/structure_file.hpp"

namespace vornask::python {

std::shared_ptr<const Model> ModelData::model() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!model_) {
    auto m = std::make_shared<Model>();
    appendModel(table, *m);
    model_ = std::move(m);
  }
  return model_;
}

void ModelData::setModel(std::shared_ptr<const Model> m) {
  std::lock_guard<std::mutex> lock(mutex_);
  model_ = std::move(m);
}

void ModelData::changed() {
  std::lock_guard<std::mutex> lock(mutex_);
  model_.reset();
}

std::shared_ptr<const Model> libraryModel(const PyModel& m) {
  py::gil_scoped_release release;
  return m.d->model();
}

namespace {

// Views into a Model's table; each keeps the table alive.
struct PyChain {
  std::shared_ptr<ModelData> d;
  std::size_t c;
};
struct PyResidue {
  std::shared_ptr<ModelData> d;
  std::size_t r;
};
struct PyAtom {
  std::shared_ptr<ModelData> d;
  std::size_t i;
};

std::string charField(char c) { return c ? std::string(1, c) : std::string(); }

std::string fixedField(const char* p, std::size_t width) {
  std::size_t n = 0;
  while (n < width && p[n]) ++n;
  return std::string(p, n);
}

// A residue name without its blanks ("DA" for " DA"), padded with '\0' to three characters.
void strippedName(const char* p, char* out) {
  std::size_t b = 0, e = 3;
  while (e > 0 && (p[e - 1] == ' ' || p[e - 1] == '\0')) --e;
  while (b < e && p[b] == ' ') ++b;
  std::memset(out, 0, 3);
  std::memcpy(out, p + b, e - b);
}

std::string residueName(const AtomTable& t, std::size_t r) {
  char n[3];
  strippedName(&t.resName[3 * r], n);
  return fixedField(n, 3);
}

// Reads a structure file into the table; OSError on failure. Hydrogens are kept only on
// request, which the PDB reader's readpdbstructure rules serve.
void readInto(ModelData& d, const std::string& path, bool keepHydrogens) {
  int err;
  bool ok;
  std::string reason;
  {
    py::gil_scoped_release release;
    ErrorCapture capture;
    err = openError(path);
    if (err == 0 && keepHydrogens) {
      const StructureFileKind kind = detectStructureFile(path);
      if (kind.format == StructureFormat::mmcif) {
        ok = false;
        reason = "keep_hydrogens reads PDB files only";
      } else {
        ok = readPdbAtomTable(path.c_str(), d.table, false);
        reason = capture.reason("the file could not be read to its end");
        if (ok && d.table.atomCount() == 0) {
          ok = false;
          reason = "not a PDB or mmCIF file (no ATOM records)";
        }
      }
    } else if (err == 0) {
      ok = readAtomTable(path.c_str(), d.table, reason);
    }
  }
  if (err) throwOSError(path, err, "");
  if (!ok) throwOSError(path, 0, reason);
  d.source = path;
}

AtomSelection selection(const std::string& atoms) {
  AtomSelection sel;
  if (!parseAtomSelection(atoms, sel))
    throw py::value_error("atoms must be \"ca\", \"backbone\", \"heavy\" or \"all\", not \"" + atoms + "\"");
  return sel;
}

// A per-atom (or per-residue) text column as a numpy unicode array, written directly as the
// array's UCS-4 characters (bytes taken as Latin-1; '\0' padding is what numpy strips).
py::array textColumn(const std::vector<char>& bytes, std::size_t width, std::size_t n) {
  py::array out(py::dtype("U" + std::to_string(width)), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
  uint32_t* p = static_cast<uint32_t*>(out.mutable_data());
  for (std::size_t k = 0; k < n * width; ++k) p[k] = static_cast<unsigned char>(bytes[k]);
  return out;
}

template <class T>
py::array_t<T> column(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(T));
  return a;
}

py::dict atomTable(const ModelData& d) {
  const AtomTable& t = d.table;
  const std::size_t n = t.atomCount();
  std::size_t chainWidth = 1;
  for (const std::string& id : t.chainId) chainWidth = std::max(chainWidth, id.size());
  std::vector<char> chain(n * chainWidth, '\0'), icode(n), resName(n * 3);
  std::vector<int32_t> resNum(n), chainIndex(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = t.atomResidue[i];
    const std::string& id = t.chainId[t.resChain[r]];
    std::memcpy(&chain[i * chainWidth], id.data(), id.size());
    icode[i] = t.resIcode[r];
    strippedName(&t.resName[r * 3], &resName[i * 3]);
    resNum[i] = t.resNum[r];
    chainIndex[i] = t.resChain[r];
  }
  py::dict out;
  out["chain"] = textColumn(chain, chainWidth, n);
  out["residue_number"] = column(resNum);
  out["insertion_code"] = textColumn(icode, 1, n);
  out["residue_name"] = textColumn(resName, 3, n);
  out["atom_name"] = textColumn(t.atomName, 4, n);
  out["altloc"] = textColumn(t.altloc, 1, n);
  out["serial"] = column(t.serial);
  out["b"] = column(t.b);
  out["occupancy"] = column(t.occupancy);
  out["residue_index"] = column(t.atomResidue);
  out["chain_index"] = column(chainIndex);
  return out;
}

py::dict residueTable(const ModelData& d) {
  const AtomTable& t = d.table;
  const std::size_t n = t.residueCount();
  std::size_t chainWidth = 1;
  for (const std::string& id : t.chainId) chainWidth = std::max(chainWidth, id.size());
  std::vector<char> chain(n * chainWidth, '\0'), names(3 * n);
  std::vector<int32_t> atoms(n);
  for (std::size_t r = 0; r < n; ++r) {
    strippedName(&t.resName[r * 3], &names[r * 3]);
    const std::string& id = t.chainId[t.resChain[r]];
    std::memcpy(&chain[r * chainWidth], id.data(), id.size());
    atoms[r] = static_cast<int32_t>(t.resAtomBegin[r + 1] - t.resAtomBegin[r]);
  }
  py::dict out;
  out["chain"] = textColumn(chain, chainWidth, n);
  out["residue_number"] = column(t.resNum);
  out["insertion_code"] = textColumn(t.resIcode, 1, n);
  out["residue_name"] = textColumn(names, 3, n);
  out["code"] = textColumn(t.resCode, 1, n);
  out["atom_count"] = column(atoms);
  out["chain_index"] = column(t.resChain);
  return out;
}

py::array_t<float> coordinates(const ModelData& d, const std::string& atoms) {
  const AtomSelection sel = selection(atoms);
  const std::size_t n = selectedCoordinates(d.table, sel, nullptr);
  py::array_t<float> out({static_cast<py::ssize_t>(n), py::ssize_t(3)});
  float* p = out.mutable_data();
  {
    py::gil_scoped_release release;
    selectedCoordinates(d.table, sel, p);
  }
  return out;
}

void setCoordinates(ModelData& d, const py::object& xyz) {
  auto a = points3f(xyz, "coordinates");
  if (static_cast<std::size_t>(a.shape(0)) != d.table.atomCount())
    throw py::value_error("coordinates must have one row per atom (" + std::to_string(d.table.atomCount()) +
                          "), not " + std::to_string(a.shape(0)));
  if (d.table.atomCount()) std::memcpy(d.table.xyz.data(), a.data(), d.table.xyz.size() * sizeof(float));
  d.changed();
}

template <class F>
bool succeeded(F&& f) {
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    return true;
  } else {
    return static_cast<bool>(f());
  }
}

template <class Write>
void writeModel(const PyModel& m, const std::string& path, Write write) {
  std::shared_ptr<const Model> model = libraryModel(m);
  int err;
  bool ok;
  std::string reason;
  {
    py::gil_scoped_release release;
    ErrorCapture capture;
    err = createError(path);
    ok = err == 0 && succeeded([&] { return write(*model); });
    reason = capture.reason("");
    if (ok && !reason.empty()) ok = false;  // a writer without a result says so by its message
  }
  if (err) throwWriteError(path, err, "");
  if (!ok) throwWriteError(path, 0, reason);
}

}  // namespace

void bindStructure(py::module_& m) {
  py::class_<PyAtom>(m, "Atom", "One atom of a Model (a view: it reads the Model's table).")
      .def_property_readonly("name", [](const PyAtom& a) { return toValidUtf8(a.d->table.name(a.i)); },
                             "Atom name as the four PDB columns 13-16, blanks included (\" CA \").")
      .def_property_readonly("altloc", [](const PyAtom& a) { return toValidUtf8(charField(a.d->table.altloc[a.i])); },
                             "Alternate location indicator (\" \" or \"\" when none).")
      .def_property_readonly("serial", [](const PyAtom& a) { return a.d->table.serial[a.i]; })
      .def_property_readonly("b", [](const PyAtom& a) { return a.d->table.b[a.i]; }, "Temperature factor.")
      .def_property_readonly("occupancy", [](const PyAtom& a) { return a.d->table.occupancy[a.i]; })
      .def_property_readonly(
          "xyz",
          [](const PyAtom& a) {
            py::array_t<float> p(3);
            std::memcpy(p.mutable_data(), &a.d->table.xyz[3 * a.i], 3 * sizeof(float));
            return p;
          },
          "Coordinates in angstrom, a new float32 array of 3.")
      .def_property_readonly("index", [](const PyAtom& a) { return a.i; }, "Row of this atom in the Model's tables.")
      .def("__repr__", [](const PyAtom& a) {
        const float* p = &a.d->table.xyz[3 * a.i];
        return toValidUtf8("<vornask.Atom '" + std::string(a.d->table.name(a.i)) + "' at (" + std::to_string(p[0]) + ", " +
                           std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")>");
      });

  py::class_<PyResidue>(m, "Residue", "One residue of a Model: a run of atoms with one residue number.")
      .def_property_readonly("num", [](const PyResidue& r) { return r.d->table.resNum[r.r]; }, "Residue number.")
      .def_property_readonly("icode", [](const PyResidue& r) { return toValidUtf8(charField(r.d->table.resIcode[r.r])); },
                             "Insertion code.")
      .def_property_readonly("name", [](const PyResidue& r) { return toValidUtf8(residueName(r.d->table, r.r)); },
                             "Residue name of the residue's last atom record, without blanks (\"ALA\", \"DA\").")
      .def_property_readonly("code", [](const PyResidue& r) { return charField(r.d->table.resCode[r.r]); },
                             "One-letter code of a standard amino acid, \"\" otherwise (the library's "
                             "Residue name).")
      .def_property_readonly(
          "atoms",
          [](const PyResidue& r) {
            py::list out;
            for (std::size_t i = r.d->table.resAtomBegin[r.r]; i < r.d->table.resAtomBegin[r.r + 1]; ++i)
              out.append(PyAtom{r.d, i});
            return out;
          },
          "The residue's atoms in file order.")
      .def("__len__", [](const PyResidue& r) { return r.d->table.resAtomBegin[r.r + 1] - r.d->table.resAtomBegin[r.r]; })
      .def_property_readonly("index", [](const PyResidue& r) { return r.r; }, "Row of this residue in residue_table().")
      .def("__repr__", [](const PyResidue& r) {
        return toValidUtf8("<vornask.Residue " + residueName(r.d->table, r.r) + " " +
                           std::to_string(r.d->table.resNum[r.r]) + charField(r.d->table.resIcode[r.r]) + ">");
      });

  py::class_<PyChain>(m, "Chain", "One chain of a Model: a run of residues with one chain identifier.")
      .def_property_readonly("id", [](const PyChain& c) { return toValidUtf8(c.d->table.chainId[c.c]); },
                             "Chain identifier (bytes that are not UTF-8 come back as U+FFFD).")
      .def_property_readonly(
          "residues",
          [](const PyChain& c) {
            py::list out;
            for (std::size_t r = c.d->table.chainResBegin[c.c]; r < c.d->table.chainResBegin[c.c + 1]; ++r)
              out.append(PyResidue{c.d, r});
            return out;
          },
          "The chain's residues in file order.")
      .def("__len__", [](const PyChain& c) { return c.d->table.chainResBegin[c.c + 1] - c.d->table.chainResBegin[c.c]; })
      .def("__repr__", [](const PyChain& c) {
        return toValidUtf8("<vornask.Chain '" + c.d->table.chainId[c.c] + "' with " +
                           std::to_string(c.d->table.chainResBegin[c.c + 1] - c.d->table.chainResBegin[c.c]) +
                           " residues>");
      });

  py::class_<PyModel>(m, "Model",
                      "A structure: chains of residues of atoms, held as one array per atom field.\n\n"
                      "Bulk access (coordinates(), atom_table()) reads the arrays directly; the chains, "
                      "residues and atoms are built only when asked for.")
      .def_property_readonly(
          "chains",
          [](const PyModel& m) {
            py::list out;
            for (std::size_t c = 0; c < m.d->table.chainCount(); ++c) out.append(PyChain{m.d, c});
            return out;
          },
          "The chains in file order (a chain identifier that comes back later starts a new chain).")
      .def("__len__", [](const PyModel& m) { return m.d->table.chainCount(); }, "Number of chains.")
      .def_property_readonly("atom_count", [](const PyModel& m) { return m.d->table.atomCount(); })
      .def_property_readonly("residue_count", [](const PyModel& m) { return m.d->table.residueCount(); })
      .def_property_readonly("source", [](const PyModel& m) { return m.d->source; }, "File the model was read from.")
      .def(
          "coordinates", [](const PyModel& m, const std::string& atoms) { return coordinates(*m.d, atoms); },
          py::arg("atoms") = "all", Quick(),
          "Coordinates of the selected atoms in file order as one (N, 3) float32 array.\n\n"
          "atoms: \"ca\" (\" CA \"), \"backbone\" (N, CA, C, O), \"heavy\" (every atom that is not a "
          "hydrogen) or \"all\".")
      .def(
          "set_coordinates", [](PyModel& m, const py::object& xyz) { setCoordinates(*m.d, xyz); }, py::arg("xyz"),
          "Replaces the coordinates of every atom by an (atom_count, 3) array.")
      .def(
          "atom_table", [](const PyModel& m) { return atomTable(*m.d); }, Quick(),
          "The atoms as a dict of equal-length numpy arrays: chain, residue_number, insertion_code, "
          "residue_name, atom_name (four columns, blanks included), altloc, serial, b, occupancy, "
          "residue_index, chain_index.")
      .def(
          "residue_table", [](const PyModel& m) { return residueTable(*m.d); }, Quick(),
          "The residues as a dict of equal-length numpy arrays: chain, residue_number, insertion_code, "
          "residue_name, code (one letter), atom_count, chain_index.")
      .def(
          "copy",
          [](const PyModel& m) {
            PyModel c;
            c.d->table = m.d->table;
            c.d->source = m.d->source;
            return c;
          },
          "An independent copy.")
      .def(
          "write_pdb",
          [](const PyModel& m, const FilePath& path) {
            writeModel(m, path, [&](const Model& model) { return writePDBStructure(path.c_str(), model, path); });
          },
          py::arg("path"), Quick(),
           "Writes the model as PDB ATOM records (the library's writePDBStructure line format). "
           "OSError when the file cannot be written.")
      .def(
          "write_cif",
          [](const PyModel& m, const FilePath& path) {
            writeModel(m, path, [&](const Model& model) { return writeStructureCif(path, model); });
          },
          py::arg("path"), Quick(),
          "Writes the model as an mmCIF _atom_site loop (writeStructureCif): no limits on atom, "
          "residue or chain counts. OSError when the file cannot be written.")
      .def("__repr__", [](const PyModel& m) {
        return "<vornask.Model with " + std::to_string(m.d->table.chainCount()) + " chains, " +
               std::to_string(m.d->table.residueCount()) + " residues, " + std::to_string(m.d->table.atomCount()) +
               " atoms>";
      });

  m.def(
      "read_structure",
      [](const FilePath& path, bool keepHydrogens) {
        PyModel model;
        readInto(*model.d, path, keepHydrogens);
        return model;
      },
      py::arg("path"), py::arg("keep_hydrogens") = false, Quick(),
      "Reads a structure file: PDB or mmCIF, either gzip-compressed, told apart by content. The ATOM "
      "records of the first model, residues grouped by residue number, hydrogens and terminal "
      "oxygens dropped (keep_hydrogens=True keeps the hydrogens of a PDB file).\n\n"
      "Raises OSError (with the file name and the reason) when the file cannot be read or holds "
      "no structure.");
}

}  // namespace vornask::python
