// Structures in Python: reading, the Model over its atom table, Chain/Residue/Atom views, writing.
#include <algorithm>
#include <cstring>

#include "core/utf8.hpp"
#include "model_handle.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/cif_writer.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/faithful_reading.hpp"
#include "structure/structure_file.hpp"

namespace vornask::python {

// Builds the TableModel on first call and caches it. The mutex makes concurrent first calls wait
// for a single build, and the later calls return the same cached object. A caller that holds the
// returned pointer keeps that build alive even after changed() drops it from the cache.
std::shared_ptr<const TableModel> ModelData::parts() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!parts_) {
    auto p = std::make_shared<TableModel>();
    buildTableModel(table, *p);
    parts_ = std::move(p);
  }
  return parts_;
}

std::shared_ptr<const Model> ModelData::model() {
  std::shared_ptr<const TableModel> p = parts();
  // The aliasing constructor points at the Model member while sharing ownership of the whole
  // TableModel, so the Model lives as long as any holder of either pointer.
  return std::shared_ptr<const Model>(p, &p->model);
}

void ModelData::changed() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The next model() or parts() rebuilds from the current table. Pointers handed out earlier still
  // see the old build, so they do not show the change.
  parts_.reset();
}

std::shared_ptr<const Model> libraryModel(const PyModel& m) {
  LongCall longCall;  // building the library model of a big table takes a while
  return m.d->model();
}

std::shared_ptr<const TableModel> libraryParts(const PyModel& m) {
  LongCall longCall;  // building the library model of a big table takes a while
  return m.d->parts();
}

namespace {

// Views into a Model's table; each keeps the table alive.
struct PyChain {
  // A view stores an index, not a copy of the fields, so every property reads the table at the
  // time it is accessed. A view also shows later changes made through set_coordinates.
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

// A '\0' field becomes "" and any other byte becomes a one-character string. So a blank altloc
// gives " " while a missing one gives "".
std::string charField(char c) { return c ? std::string(1, c) : std::string(); }

std::string residueName(const AtomTable& t, std::size_t r) { return std::string(t.residueName(r)); }

// The options of read_structure as the library's reading options; ValueError for a bad word.
ReadOptions readOptions(int32_t model, bool hetatm, const std::string& altloc, bool hydrogens) {
  // Model 1 selects the "first" mode and any higher number selects that model by number;
  // modelNumber is stored in both cases. Zero or a negative number is a ValueError before the file
  // is touched.
  ReadOptions o;
  if (model < 1) throw py::value_error("model counts from 1, not " + std::to_string(model));
  o.models = model == 1 ? ReadOptions::Models::first : ReadOptions::Models::number;
  o.modelNumber = model;
  o.hetatm = hetatm;
  o.hydrogens = hydrogens;
  if (!parseAltlocOption(altloc, o))
    throw py::value_error("altloc must be \"first\", \"all\" or one letter, not \"" + altloc + "\"");
  return o;
}

// Reads a structure file into the table as the file records it; OSError on failure.
void readInto(ModelData& d, const std::string& path, const ReadOptions& options) {
  // err is the code from openError. The table is read only when that code is 0, so an unopenable
  // file raises OSError with the code, and a failed read raises OSError with the reader's reason.
  int err;
  bool ok = false;
  std::string reason;
  {
    LongCall longCall;
    err = openError(path);
    if (err == 0) ok = readFaithfulTable(path.c_str(), options, d.table, reason);
  }
  if (err) throwOSError(path, err, "");
  if (!ok) throwOSError(path, 0, reason);
  // Drops any model built from the table's previous contents. source is set only after a
  // successful read.
  d.changed();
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
  // Each numpy "U" character is a 4-byte code point. Every byte goes in unchanged as the code
  // point of the same value, which is its Latin-1 meaning. bytes must hold n×width entries. Worked
  // example: width 6 with "ATOM" followed by two '\0' bytes reads back as 'ATOM'.
  py::array out(py::dtype("U" + std::to_string(width)), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)});
  uint32_t* p = static_cast<uint32_t*>(out.mutable_data());
  for (std::size_t k = 0; k < n * width; ++k) p[k] = static_cast<unsigned char>(bytes[k]);
  return out;
}

template <class T>
py::array_t<T> column(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  // The copy is skipped for an empty vector, where data() need not point anywhere.
  if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(T));
  return a;
}

// A count or row-index column: int64, as every count and index of the package's tables.
template <class T>
py::array_t<int64_t> indexColumn(const std::vector<T>& v) {
  py::array_t<int64_t> a(static_cast<py::ssize_t>(v.size()));
  int64_t* p = a.mutable_data();
  // Each element is widened one at a time, so the source may be any integer type of any width.
  for (std::size_t k = 0; k < v.size(); ++k) p[k] = static_cast<int64_t>(v[k]);
  return a;
}

// The widest residue name of the table (at least 3).
std::size_t residueNameWidth(const AtomTable& t) {
  // Worked example: residue names of 2 and 3 characters give a width of 3, and adding one
  // 5-character name gives 5.
  std::size_t w = 3;
  for (const std::string& n : t.residueNames) w = std::max(w, n.size());
  return w;
}

// Per-residue and per-chain fields are repeated for each atom through atomResidue and resChain.
// The text buffers start zero-filled, so a shorter value is padded with '\0', which numpy strips.
// The chain width is the longest chain identifier, but at least 1.
py::dict atomTable(const ModelData& d) {
  const AtomTable& t = d.table;
  const std::size_t n = t.atomCount();
  std::size_t chainWidth = 1;
  for (const std::string& id : t.chainId) chainWidth = std::max(chainWidth, id.size());
  const std::size_t nameWidth = residueNameWidth(t);
  std::vector<char> chain(n * chainWidth, '\0'), icode(n), resName(n * nameWidth, '\0'), record(n * 6, '\0');
  std::vector<int32_t> resNum(n);
  std::vector<int64_t> chainIndex(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = t.atomResidue[i];
    const std::string& id = t.chainId[t.resChain[r]];
    std::memcpy(&chain[i * chainWidth], id.data(), id.size());
    icode[i] = t.resIcode[r];
    const std::string_view name = t.residueName(r);
    std::memcpy(&resName[i * nameWidth], name.data(), name.size());
    // Writes 6 bytes for "HETATM" or 4 for "ATOM"; the other 2 bytes of an ATOM row stay '\0'.
    std::memcpy(&record[i * 6], t.hetatm[i] ? "HETATM" : "ATOM", t.hetatm[i] ? 6 : 4);
    resNum[i] = t.resNum[r];
    chainIndex[i] = t.resChain[r];
  }
  py::dict out;
  out["record"] = textColumn(record, 6, n);
  out["chain"] = textColumn(chain, chainWidth, n);
  out["residue_number"] = column(resNum);
  out["residue_icode"] = textColumn(icode, 1, n);
  out["residue_name"] = textColumn(resName, nameWidth, n);
  // Atom names take 4 bytes per atom and elements 2, the same sizes modelFromState checks.
  out["name"] = textColumn(t.atomName, 4, n);
  out["altloc"] = textColumn(t.altloc, 1, n);
  out["element"] = textColumn(t.element, 2, n);
  out["charge"] = column(t.charge);
  out["serial"] = column(t.serial);
  out["b"] = column(t.b);
  out["occupancy"] = column(t.occupancy);
  out["model_number"] = column(t.model);
  out["residue_index"] = indexColumn(t.atomResidue);
  // chainIndex is already int64, so the plain copy is used instead of indexColumn.
  out["chain_index"] = column(chainIndex);
  return out;
}

py::dict residueTable(const ModelData& d) {
  const AtomTable& t = d.table;
  const std::size_t n = t.residueCount();
  std::size_t chainWidth = 1;
  for (const std::string& id : t.chainId) chainWidth = std::max(chainWidth, id.size());
  const std::size_t nameWidth = residueNameWidth(t);
  std::vector<char> chain(n * chainWidth, '\0'), names(nameWidth * n, '\0');
  std::vector<int64_t> atoms(n);
  for (std::size_t r = 0; r < n; ++r) {
    const std::string_view name = t.residueName(r);
    std::memcpy(&names[r * nameWidth], name.data(), name.size());
    const std::string& id = t.chainId[t.resChain[r]];
    std::memcpy(&chain[r * chainWidth], id.data(), id.size());
    // resAtomBegin has one more entry than there are residues, so residue r's atoms are the
    // half-open run between entries r and r+1.
    atoms[r] = static_cast<int64_t>(t.resAtomBegin[r + 1] - t.resAtomBegin[r]);
  }
  py::dict out;
  out["chain"] = textColumn(chain, chainWidth, n);
  out["number"] = column(t.resNum);
  out["icode"] = textColumn(t.resIcode, 1, n);
  out["name"] = textColumn(names, nameWidth, n);
  out["code"] = textColumn(t.resCode, 1, n);
  out["atoms"] = column(atoms);
  out["chain_index"] = indexColumn(t.resChain);
  return out;
}

// Python's index rule: negative counts from the end; IndexError outside.
std::size_t itemIndex(py::ssize_t k, std::size_t size, const char* what) {
  // Worked example with size 5: k = -1 gives 4, while k = -6 (→ -1) and k = 5 both raise
  // IndexError.
  const py::ssize_t n = static_cast<py::ssize_t>(size);
  if (k < 0) k += n;
  if (k < 0 || k >= n) throw py::index_error(std::string(what) + " index out of range");
  return static_cast<std::size_t>(k);
}

// The views of the rows [begin[k], begin[k + 1]) (a residue's atoms, a chain's residues).
template <class View>
py::list views(const std::shared_ptr<ModelData>& d, const std::vector<uint32_t>& begin, std::size_t k) {
  // begin holds run offsets. Worked example: begin {0, 5, 9} with k = 1 gives views of rows 5 to
  // 8.
  py::list out;
  for (std::size_t i = begin[k]; i < begin[k + 1]; ++i) out.append(View{d, i});
  return out;
}

// The view of item `item` (negative from the end) of those rows.
template <class View>
View view(const std::shared_ptr<ModelData>& d, const std::vector<uint32_t>& begin, std::size_t k, py::ssize_t item,
          const char* what) {
  // The item is checked against the run's length and then offset by the run's start. Worked
  // example: begin {0, 5, 9}, k = 1, item -1 → itemIndex(-1, 4) = 3 → row 8.
  return View{d, begin[k] + itemIndex(item, begin[k + 1] - begin[k], what)};
}

// Pickling: every column of the table as bytes, the strings as lists.
template <class T>
py::bytes columnBytes(const std::vector<T>& v) {
  // The bytes are the vector's memory as it is, in this machine's byte order and type sizes.
  return py::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

template <class T>
void bytesColumn(const py::handle& b, std::vector<T>& v) {
  const std::string s = b.cast<std::string>();
  if (s.size() % sizeof(T)) throw py::value_error("damaged Model state");
  v.resize(s.size() / sizeof(T));
  if (!s.empty()) std::memcpy(v.data(), s.data(), s.size());
}

// One list fixes the column order for both saving and loading. Adding, removing or reordering a
// column changes the state layout on both sides at once.
#define VK_TABLE_COLUMNS(X)                                                                                    \
  X(xyz) X(b) X(occupancy) X(serial) X(atomName) X(altloc) X(atomResidue) X(hetatm) X(element) X(charge) X(model) \
  X(resNum) X(resIcode) X(resCode) X(resName) X(resNameId) X(resChain) X(resAtomBegin) X(chainResBegin)

// The state is (1, source, columns, chain identifiers, residue names). The leading 1 is the state
// format that modelFromState requires.
py::tuple modelState(const PyModel& m) {
  const AtomTable& t = m.d->table;
  py::list columns;
#define VK_SAVE(c) columns.append(columnBytes(t.c));
  VK_TABLE_COLUMNS(VK_SAVE)
#undef VK_SAVE
  return py::make_tuple(1, m.d->source, columns, t.chainId, t.residueNames);
}

// The columns are read back in the order of VK_TABLE_COLUMNS into a fresh table. The table is then
// checked as a whole before the Model is returned, so a damaged state raises ValueError instead of
// leaving indices that the views would follow.
PyModel modelFromState(const py::tuple& state) {
  if (state.size() != 5 || state[0].cast<int>() != 1) throw py::value_error("not a vornask Model state");
  PyModel m;
  AtomTable& t = m.d->table;
  const py::list columns = state[2].cast<py::list>();
  std::size_t k = 0;
#define VK_LOAD(c) bytesColumn(columns[k++], t.c);
  VK_TABLE_COLUMNS(VK_LOAD)
#undef VK_LOAD
  t.chainId = state[3].cast<std::vector<std::string>>();
  t.residueNames = state[4].cast<std::vector<std::string>>();
  // The state must describe a table: sizes that agree and indices inside it.
  const std::size_t n = t.b.size(), nr = t.resNum.size();
  bool ok = t.xyz.size() == 3 * n && t.occupancy.size() == n && t.serial.size() == n && t.atomName.size() == 4 * n &&
            t.altloc.size() == n && t.atomResidue.size() == n && t.hetatm.size() == n && t.element.size() == 2 * n &&
            t.charge.size() == n && t.model.size() == n && t.resIcode.size() == nr && t.resCode.size() == nr &&
            t.resName.size() == 3 * nr && t.resNameId.size() == nr && t.resChain.size() == nr &&
            t.resAtomBegin.size() == nr + 1 && t.chainResBegin.size() == t.chainId.size() + 1;
  for (std::size_t r = 0; ok && r < nr; ++r)
    ok = t.resNameId[r] < t.residueNames.size() && static_cast<std::size_t>(t.resChain[r]) < t.chainId.size() &&
         t.resAtomBegin[r] <= t.resAtomBegin[r + 1];
  // The size checks earlier in the chain guarantee both offset vectors are non-empty before
  // front() and back() are reached, because && stops at the first failure.
  ok = ok && t.resAtomBegin.front() == 0 && t.resAtomBegin.back() == n && t.chainResBegin.front() == 0 &&
       t.chainResBegin.back() == nr;
  for (std::size_t i = 0; ok && i < n; ++i) ok = static_cast<std::size_t>(t.atomResidue[i]) < nr;
  for (std::size_t c = 0; ok && c + 1 < t.chainResBegin.size(); ++c) ok = t.chainResBegin[c] <= t.chainResBegin[c + 1];
  if (!ok) throw py::value_error("damaged Model state");
  // source is stored only once every check has passed.
  m.d->source = state[1].cast<std::string>();
  return m;
}

py::array_t<float> coordinates(const ModelData& d, const std::string& atoms) {
  const AtomSelection sel = selection(atoms);
  // Two passes: a null output only counts the selected atoms, so the array can be sized while the
  // lock is held. The second pass fills it with the lock released.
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
  // The row count must equal the atom count exactly; there is no selection here, so rows map to
  // atoms in table order.
  if (static_cast<std::size_t>(a.shape(0)) != d.table.atomCount())
    throw py::value_error("coordinates must have one row per atom (" + std::to_string(d.table.atomCount()) +
                          "), not " + std::to_string(a.shape(0)));
  if (d.table.atomCount()) std::memcpy(d.table.xyz.data(), a.data(), d.table.xyz.size() * sizeof(float));
  // Without this call the cached library model would keep the old coordinates for rmsd and for
  // writing.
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
  // The model is built or reused before the lock is released. The file is written only when
  // createError reports 0, and an error code raises with that code. Otherwise a failure raises
  // with the captured message as the reason.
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
      .def_property_readonly("record", [](const PyAtom& a) { return a.d->table.hetatm[a.i] ? "HETATM" : "ATOM"; },
                             "Record type: \"ATOM\" or \"HETATM\".")
      .def_property_readonly("element", [](const PyAtom& a) { return std::string(a.d->table.elementOf(a.i)); },
                             "Element symbol in upper case (\"C\", \"FE\"), from the file or inferred from the "
                             "name; \"\" when unknown.")
      .def_property_readonly("charge", [](const PyAtom& a) { return static_cast<int>(a.d->table.charge[a.i]); },
                             "Formal charge.")
      .def_property_readonly("model_number", [](const PyAtom& a) { return a.d->table.model[a.i]; },
                             "Number of the file's model the atom belongs to (as rmsd's model_number).")
      .def_property_readonly("b", [](const PyAtom& a) { return a.d->table.b[a.i]; }, "Temperature factor.")
      .def_property_readonly("occupancy", [](const PyAtom& a) { return a.d->table.occupancy[a.i]; })
      .def_property_readonly(
          "xyz",
          [](const PyAtom& a) {
            // A new array each time, so writing into it never changes the Model.
            py::array_t<float> p(3);
            std::memcpy(p.mutable_data(), &a.d->table.xyz[3 * a.i], 3 * sizeof(float));
            return p;
          },
          "Coordinates in angstrom, a new float32 array of 3.")
      .def_property_readonly("index", [](const PyAtom& a) { return a.i; }, "Row of this atom in the Model's tables.")
      .def("__repr__", [](const PyAtom& a) {
        // std::to_string prints six decimals, so x = 1.5 shows as "1.500000".
        const float* p = &a.d->table.xyz[3 * a.i];
        return toValidUtf8("<vornask.Atom '" + std::string(a.d->table.name(a.i)) + "' at (" + std::to_string(p[0]) + ", " +
                           std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")>");
      });

  // __len__, __getitem__ and __iter__ all work on the residue's run in resAtomBegin. __iter__
  // builds the full list of views first and then iterates it.
  py::class_<PyResidue>(m, "Residue",
                        "One residue of a Model: a run of atoms with one chain, residue number, insertion "
                        "code and residue name.")
      .def_property_readonly("number", [](const PyResidue& r) { return r.d->table.resNum[r.r]; }, "Residue number.")
      .def_property_readonly("icode", [](const PyResidue& r) { return toValidUtf8(charField(r.d->table.resIcode[r.r])); },
                             "Insertion code.")
      .def_property_readonly("name", [](const PyResidue& r) { return toValidUtf8(residueName(r.d->table, r.r)); },
                             "Residue name as the file gives it, in full (\"ALA\", \"DA\", \"HOH\").")
      .def_property_readonly("code", [](const PyResidue& r) { return charField(r.d->table.resCode[r.r]); },
                             "One-letter code of a standard amino acid, \"\" otherwise (the library's "
                             "Residue name).")
      .def_property_readonly(
          "atoms", [](const PyResidue& r) { return views<PyAtom>(r.d, r.d->table.resAtomBegin, r.r); },
          "The residue's atoms in file order.")
      .def("__len__", [](const PyResidue& r) { return r.d->table.resAtomBegin[r.r + 1] - r.d->table.resAtomBegin[r.r]; })
      .def("__getitem__",
           [](const PyResidue& r, py::ssize_t k) { return view<PyAtom>(r.d, r.d->table.resAtomBegin, r.r, k, "atom"); })
      .def("__iter__", [](const PyResidue& r) { return py::iter(views<PyAtom>(r.d, r.d->table.resAtomBegin, r.r)); })
      .def_property_readonly("index", [](const PyResidue& r) { return r.r; }, "Row of this residue in residue_table().")
      .def("__repr__", [](const PyResidue& r) {
        // Worked example: ALA 10 with insertion code A shows as "<vornask.Residue ALA 10A>"; a
        // '\0' insertion code adds nothing.
        return toValidUtf8("<vornask.Residue " + residueName(r.d->table, r.r) + " " +
                           std::to_string(r.d->table.resNum[r.r]) + charField(r.d->table.resIcode[r.r]) + ">");
      });

  // The Chain methods mirror Residue but use chainResBegin, so the items are residue views.
  py::class_<PyChain>(m, "Chain", "One chain of a Model: a run of residues with one chain identifier.")
      .def_property_readonly("id", [](const PyChain& c) { return toValidUtf8(c.d->table.chainId[c.c]); },
                             "Chain identifier (bytes that are not UTF-8 come back as U+FFFD).")
      .def_property_readonly(
          "residues", [](const PyChain& c) { return views<PyResidue>(c.d, c.d->table.chainResBegin, c.c); },
          "The chain's residues in file order.")
      .def("__len__", [](const PyChain& c) { return c.d->table.chainResBegin[c.c + 1] - c.d->table.chainResBegin[c.c]; })
      .def("__getitem__",
           [](const PyChain& c, py::ssize_t k) {
             return view<PyResidue>(c.d, c.d->table.chainResBegin, c.c, k, "residue");
           })
      .def("__iter__",
           [](const PyChain& c) { return py::iter(views<PyResidue>(c.d, c.d->table.chainResBegin, c.c)); })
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
            // Each access builds new views, so two reads of chains give equal-looking but distinct
            // objects.
            for (std::size_t c = 0; c < m.d->table.chainCount(); ++c) out.append(PyChain{m.d, c});
            return out;
          },
          "The chains in file order (a chain identifier that comes back later starts a new chain).")
      .def("__len__", [](const PyModel& m) { return m.d->table.chainCount(); }, "Number of chains.")
      .def("__getitem__",
           [](const PyModel& m, py::ssize_t k) { return PyChain{m.d, itemIndex(k, m.d->table.chainCount(), "chain")}; })
      .def("__iter__",
           [](const PyModel& m) {
             py::list out;
             for (std::size_t c = 0; c < m.d->table.chainCount(); ++c) out.append(PyChain{m.d, c});
             return py::iter(out);
           })
      .def(py::pickle([](const PyModel& m) { return modelState(m); },
                      [](const py::tuple& state) { return modelFromState(state); }))
      .def_property_readonly("atom_count", [](const PyModel& m) { return m.d->table.atomCount(); })
      .def_property_readonly("residue_count", [](const PyModel& m) { return m.d->table.residueCount(); })
      .def_property_readonly("source", [](const PyModel& m) { return m.d->source; }, "File the model was read from.")
      .def(
          "coordinates",
          [](const PyModel& m, const py::object& atoms) {
            // If the warnings filter turns this DeprecationWarning into an error, PyErr_WarnEx
            // returns a negative value and the exception is raised in place of the coordinates.
            if (atoms.is_none()) {
              // The measures default to alpha carbons; every atom here would pair other rows.
              if (PyErr_WarnEx(PyExc_DeprecationWarning,
                               "Model.coordinates() without atoms= gives every atom, while rmsd, superpose "
                               "and rmsd_matrix measure alpha carbons by default; pass atoms=\"all\" (or "
                               "\"ca\") to say which",
                               1) < 0)
                throw py::error_already_set();
              return coordinates(*m.d, "all");
            }
            return coordinates(*m.d, atoms.cast<std::string>());
          },
          py::arg("atoms") = py::none(), Quick(),
          "Coordinates of the selected atoms in file order as one (N, 3) float32 array.\n\n"
          "atoms: \"ca\" (\" CA \"), \"backbone\" (N, CA, C, O), \"heavy\" (every atom that is not a "
          "hydrogen) or \"all\" (the rows of atom_table() and set_coordinates()). Leaving it out gives "
          "every atom with a DeprecationWarning.")
      .def(
          "set_coordinates", [](PyModel& m, const py::object& xyz) { setCoordinates(*m.d, xyz); }, py::arg("xyz"),
          "Replaces the coordinates of every atom by an (atom_count, 3) array.")
      .def(
          "atom_table", [](const PyModel& m) { return atomTable(*m.d); }, Quick(),
          "The atoms as a dict of equal-length numpy arrays: record (ATOM or HETATM), chain, "
          "residue_number, residue_icode, residue_name (in full), name (the atom name, four columns, "
          "blanks included), altloc, element, charge, serial, b, occupancy, model_number, "
          "residue_index, chain_index. The atom's fields are named as the Atom attributes, its "
          "residue's as the Residue attributes with the prefix residue_; the earlier keys "
          "insertion_code, atom_name and model still read with a DeprecationWarning.")
      .def(
          "residue_table", [](const PyModel& m) { return residueTable(*m.d); }, Quick(),
          "The residues as a dict of equal-length numpy arrays named as the Residue attributes and "
          "the commands' columns: chain, number, icode, name (in full), code (one letter), atoms (the "
          "atom count), chain_index. The earlier keys residue_number, insertion_code, residue_name "
          "and atom_count still read with a DeprecationWarning.")
      .def(
          "copy",
          [](const PyModel& m) {
            // The new ModelData has its own mutex and an empty cache. Views taken from the
            // original keep reading the original table.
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
        // The counts are read live from the table, so the repr follows set_coordinates and any
        // other change made to the table.
        return "<vornask.Model with " + std::to_string(m.d->table.chainCount()) + " chains, " +
               std::to_string(m.d->table.residueCount()) + " residues, " + std::to_string(m.d->table.atomCount()) +
               " atoms>";
      });

  m.def(
      "read_structure",
      [](const FilePath& path, int32_t model, bool hetatm, const std::string& altloc, bool hydrogens) {
        // The options are validated before the file is opened, so a bad model number or altloc
        // never touches the disk.
        const ReadOptions options = readOptions(model, hetatm, altloc, hydrogens);
        PyModel out;
        readInto(*out.d, path, options);
        return out;
      },
      py::arg("path"), py::arg("model") = 1, py::arg("hetatm") = true, py::arg("altloc") = "first",
      py::arg("hydrogens") = false, Quick(),
      "Reads a structure file as it records it: PDB or mmCIF, either gzip-compressed, told apart by "
      "content. Residues are runs of atoms with one chain, number, insertion code and name.\n\n"
      "model: the N-th model of the file, counted from 1 in file order. hetatm: keep HETATM records "
      "(ligands, waters, modified residues). altloc: \"first\" (per atom the first location met, "
      "and per place the first residue), \"all\", or a letter (atoms with a blank altloc or that "
      "letter). hydrogens: keep atoms whose element is H or D.\n\n"
      "Raises OSError (with the file name and the reason, naming the line of a damaged record) when "
      "the file cannot be read or holds no atom that the options keep; ValueError for a bad altloc.");
}

}  // namespace vornask::python
