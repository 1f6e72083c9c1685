// RMSD in Python with the rmsd and matrix commands' measure: selections, pairing, superposition.
#include <cmath>
#include <cstring>
#include <thread>

#include "model_handle.hpp"
#include "rmsd_options.hpp"
#include "compare/pair_matrix.hpp"

namespace vornask::python {

// Checks the keywords in a fixed order: atoms, match, chains, divisor, then fit. The first bad one
// raises a ValueError that names it. superpose is copied as given. fit=None leaves opt.fit false.
// A str for fit turns fitting on and is parsed with the same selection grammar as atoms, and its
// errors are prefixed with "fit: ". A fit that is neither None nor a str fails in the pybind11
// cast.
MeasureOptions measureOptions(const std::string& atoms, const std::string& match, bool superpose,
                              const py::object& fit, const std::string& divisor, const std::string& chains) {
  MeasureOptions opt;
  std::string error;
  if (!parseSelection(atoms, opt.atoms, error)) throw py::value_error("atoms: " + error);
  if (!parseMatchMode(match, opt.match))
    throw py::value_error("match must be \"order\", \"number\" or \"sequence\", not \"" + match + "\"");
  if (!parseChainPairing(chains, opt.chains))
    throw py::value_error("chains must be \"identifier\" or \"order\", not \"" + chains + "\"");
  if (divisor != "pairs" && divisor != "reference")
    throw py::value_error("divisor must be \"pairs\" or \"reference\", not \"" + divisor + "\"");
  // Only "reference" sets the flag; "pairs" keeps the divisor at the pair count.
  opt.divideByReference = divisor == "reference";
  opt.superpose = superpose;
  if (!fit.is_none()) {
    opt.fit = true;
    if (!parseSelection(fit.cast<std::string>(), opt.fitAtoms, error)) throw py::value_error("fit: " + error);
  }
  return opt;
}

// Both library models are taken first, outside the long block; libraryModel builds each one on
// first use and reuses the cached build after that. The returned pointers keep those builds alive
// until this call ends, even if the Model's table is changed and its cache dropped meanwhile. The
// reference is prepared before the model, and both preparations use one AtomKeyTable.
MeasureResult measureModels(const PyModel& refModel, const PyModel& model, const MeasureOptions& opt) {
  std::shared_ptr<const Model> ref = libraryModel(refModel);
  std::shared_ptr<const Model> mod = libraryModel(model);
  MeasureResult r;
  bool ok;
  {
    // ok and r are only set inside this block. The ValueError is thrown after the block ends, so
    // the LongCall's scope is over before Python sees the error. A false result means no atom
    // pairs were formed.
    LongCall longCall;
    AtomKeyTable keys;
    ComparedStructure a, b;
    prepareStructure(*ref, opt, &keys, a);
    prepareStructure(*mod, opt, &keys, b);
    MeasureScratch scratch;
    ok = measureRmsd(a, b, opt, true, scratch, r);
  }
  if (!ok) throw py::value_error("no atom pairs between the two structures");
  return r;
}

namespace {

// Copies a row-major 3×3 C array into a new (3, 3) float64 array, so that m[i][j] lands at row i,
// column j.
py::array_t<double> matrixOf(const double (*m)[3]) {
  py::array_t<double> a({py::ssize_t(3), py::ssize_t(3)});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a.mutable_at(i, j) = m[i][j];
  return a;
}

// Gives a bare float when details is false. Otherwise it gives a dict, and the dict has fit_pairs,
// rotation and translation only for a superposed result. Worked example of the float rounding: an
// rmsd of 1.23456789 comes back as 1.2345678806304932 for the specified measure, and unchanged for
// every other measure.
py::object resultOf(const MeasureResult& r, const MeasureOptions& opt, bool details) {
  // The specified measure is a float value, every other one a double.
  const double value = opt.specified() ? static_cast<double>(static_cast<float>(r.rmsd)) : r.rmsd;
  if (!details) return py::float_(value);
  py::dict d;
  d["rmsd"] = value;
  d["pairs"] = r.pairs;
  d["divisor"] = r.divisor;
  if (r.superposed) {
    d["fit_pairs"] = r.fitPairs;
    d["rotation"] = matrixOf(r.transform.rotation);
    py::array_t<double> t(3);
    // The copy size is the size of the whole translation array, so it fills the new 3-element
    // float64 array exactly only because translation holds three doubles.
    std::memcpy(t.mutable_data(), r.transform.translation, sizeof r.transform.translation);
    d["translation"] = t;
  }
  // Moves the dict's reference into the returned object instead of adding another one.
  return std::move(d);
}

// Pairs row k of model with row k of ref. Row counts must match, and zero rows is an error rather
// than a value. Every row is used, so pairs, divisor and fit_pairs are all n. Without superpose, t
// stays default-constructed, and transformedRmsd applies that transform. The interpreter lock is
// released only around the numeric work; the arrays stay alive through the locals ref and mov.
py::object rmsdOfArrays(const py::object& refObj, const py::object& modelObj, bool superpose, bool details) {
  auto ref = points3d(refObj, "ref");
  auto mov = points3d(modelObj, "model");
  if (ref.shape(0) != mov.shape(0))
    throw py::value_error("ref and model must have the same number of points (" + std::to_string(ref.shape(0)) +
                          " and " + std::to_string(mov.shape(0)) + ")");
  const std::size_t n = static_cast<std::size_t>(ref.shape(0));
  if (n == 0) throw py::value_error("no point pairs");
  RigidTransform t;
  double value;
  {
    py::gil_scoped_release release;
    if (superpose) t = superposeTransform(mov.data(), ref.data(), n);
    value = transformedRmsd(t, mov.data(), ref.data(), n);
  }
  if (!details) return py::float_(value);
  py::dict d;
  d["rmsd"] = value;
  d["pairs"] = n;
  d["divisor"] = n;
  if (superpose) {
    d["fit_pairs"] = n;
    d["rotation"] = matrixOf(t.rotation);
    py::array_t<double> tr(3);
    std::memcpy(tr.mutable_data(), t.translation, sizeof t.translation);
    d["translation"] = tr;
  }
  return std::move(d);
}

// Both arrays: the row-by-row path. Both Models: the full measure. One of each: ValueError.
// superpose and details apply on both paths.
py::object rmsd(const py::object& refObj, const py::object& modelObj, const std::string& atoms, const std::string& match,
                bool superpose, const py::object& fit, bool details, const std::string& divisor,
                const std::string& chains) {
  const bool refIsModel = py::isinstance<PyModel>(refObj), modelIsModel = py::isinstance<PyModel>(modelObj);
  if (!refIsModel && !modelIsModel) {
    // These are exactly the defaults declared in bindRmsd. Passing a default explicitly
    // (atoms="ca") is therefore accepted for arrays; any other value is rejected.
    if (atoms != "ca" || match != "order" || !fit.is_none() || divisor != "pairs" || chains != "identifier")
      throw py::value_error("atoms, match, fit, divisor and chains apply to Models; arrays are paired row by row");
    return rmsdOfArrays(refObj, modelObj, superpose, details);
  }
  if (!refIsModel || !modelIsModel) throw py::value_error("ref and model must both be Models or both be arrays");
  // The options are parsed before either library model is built, so a bad word fails before any
  // long work starts.
  const MeasureOptions opt = measureOptions(atoms, match, superpose, fit, divisor, chains);
  return resultOf(measureModels(refObj.cast<const PyModel&>(), modelObj.cast<const PyModel&>(), opt), opt, details);
}

// Returns an uninitialised (n, n) array that the row callback fills block by block. Row i holds
// every model measured against model i as the reference. Bad options raise before the sequence is
// even looked at.
py::array_t<double> rmsdMatrix(const py::object& models, const std::string& atoms, const std::string& match,
                               bool superpose, const py::object& fit, int threads, const std::string& divisor,
                               const std::string& chains) {
  const MeasureOptions opt = measureOptions(atoms, match, superpose, fit, divisor, chains);
  // A str is a sequence too (of one-letter strs): a file name given for the list is a TypeError.
  if (py::isinstance<py::str>(models) || py::isinstance<py::bytes>(models) || py::isinstance<PyModel>(models) ||
      !py::isinstance<py::sequence>(models))
    throw py::type_error("models must be a sequence of Models, not " +
                         py::str(py::type::of(models).attr("__name__")).cast<std::string>());
  // Each item is checked while the sequence is walked with the interpreter lock held. A non-Model
  // item raises ValueError rather than the TypeError given for a wrong container. Each item's
  // library model is built or reused here.
  std::vector<std::shared_ptr<const Model>> libs;
  for (const py::handle h : models.cast<py::sequence>()) {
    if (!py::isinstance<PyModel>(h)) throw py::value_error("models must be a sequence of Models");
    libs.push_back(libraryModel(h.cast<const PyModel&>()));
  }
  threads = threadCount(threads);
  const std::size_t n = libs.size();
  py::array_t<double> out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
  double* o = out.mutable_data();
  // Every model is added to the matrix before any row is computed.
  PairMatrix matrix(opt);
  {
    LongCall longCall;
    for (const auto& lib : libs) matrix.add(*lib);
  }
  // Blocks of rows, with a look for Ctrl-C between them (each row's values do not depend on the
  // block it is computed in).
  const std::size_t block = std::max<std::size_t>(64, 8 * static_cast<std::size_t>(threads));
  for (std::size_t begin = 0; begin < n; begin += block) {
    {
      LongCall longCall;
      // The callback gets its first row, a row count and rows×n values in row-major order, and
      // writes them at the same offsets in the output. It touches only the raw buffer, never a
      // Python object. It applies the same float rounding for the specified measure as resultOf
      // does. The last argument is ignored.
      matrix.computeRows(begin, std::min(n, begin + block), threads,
                         [&](std::size_t first, std::size_t rows, const double* rmsd, const uint32_t*) {
                           for (std::size_t k = 0; k < rows * n; ++k)
                             o[first * n + k] =
                                 opt.specified() ? static_cast<double>(static_cast<float>(rmsd[k])) : rmsd[k];
                         });
    }
    // A KeyboardInterrupt raised here propagates out of the call, so the partly filled array is
    // never returned.
    checkInterrupt();
  }
  return out;
}

}  // namespace

// The keyword defaults here are what rmsd compares against to decide whether array inputs got
// Model-only options, so changing a default here means changing that check too.
void bindRmsd(py::module_& m) {
  m.def("rmsd", &rmsd, py::arg("ref"), py::arg("model"), py::kw_only(), py::arg("atoms") = "ca",
        py::arg("match") = "order", py::arg("superpose") = false, py::arg("fit") = py::none(),
        py::arg("details") = false, py::arg("divisor") = "pairs", py::arg("chains") = "identifier", Quick(),
        "RMSD of `model` against `ref`, as the rmsd command measures it.\n\n"
        "The square root of the mean squared distance over the pairs used (with the defaults, alpha "
        "carbons paired in reading order, no superposition). divisor=\"reference\" divides the sum by "
        "the residue count of ref instead; with the other defaults that is the two-file command's "
        "value, a float value.\n"
        "atoms: ca, backbone, heavy or all, optionally with chains and a residue range "
        "(\"ca:A,B:10-50\"); match: \"order\" (k-th atom with k-th), \"number\" (by chain, residue "
        "number, insertion code and atom name) or \"sequence\" (residues by a global alignment of "
        "each chain pair's sequence, chains paired by identifier or, chains=\"order\", in order; "
        "atoms by name); superpose: optimal rigid superposition of model onto "
        "ref first; fit: a selection to superpose on while measuring `atoms`.\n"
        "ref and model may also be (N, 3) arrays, paired row by row (standard definition).\n"
        "details=True returns a dict with rmsd, pairs, divisor and, when superposed, fit_pairs, "
        "rotation and translation (model onto ref: x' = R x + t). ValueError when no pair is formed.");
  m.def("rmsd_matrix", &rmsdMatrix, py::arg("models"), py::kw_only(), py::arg("atoms") = "ca",
        py::arg("match") = "order", py::arg("superpose") = false, py::arg("fit") = py::none(),
        py::arg("threads") = 0, py::arg("divisor") = "pairs", py::arg("chains") = "identifier", Quick(),
        "All-against-all RMSD as the matrix command computes it: an (N, N) float64 array whose row i "
        "holds every model measured against model i as the reference (NaN where no pair is formed). "
        "threads: 0 for every core.");
}

}  // namespace vornask::python
