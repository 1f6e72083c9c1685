// The pieces of work that vornask.distributed hands to cluster tasks: a block of the RMSD
// matrix, rows of it written as the matrix command's long table, and one map-model correlation.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#include "rmsd_options.hpp"
#include "compare/pair_table.hpp"
#include "density/electron_density.hpp"
#include "density/map_loading.hpp"
#include "density/map_model_correlation.hpp"
#include "structure/checked_reading.hpp"

namespace vornask::python {

namespace {

// Why a file could not be used, raised once the interpreter lock is held again.
struct FileFailure {
  std::string path;
  int err = 0;            // errno of opening it, 0 when it opened
  std::string reason;     // otherwise the reader's reason
  bool noAtoms = false;   // read, but nothing selected

  [[noreturn]] void raise() const {
    if (noAtoms) throw py::value_error("no atoms selected in " + path);
    throwOSError(path, err, reason);
  }
};

bool readModel(const std::string& path, Model& model, FileFailure& fail) {
  fail.path = path;
  fail.err = openError(path);
  return fail.err == 0 && readStructureFile(path, ReadOptions(), model, fail.reason);
}

// The value as the matrix command has it: the specified measure is a float value.
double matrixValue(double v, const MeasureOptions& opt) {
  return opt.specified() && !std::isnan(v) ? static_cast<double>(static_cast<float>(v)) : v;
}

// Reads the first model of each path into `matrix`; false with the failure at the first file
// that cannot be read or has no selected atom.
bool addFiles(const std::vector<std::string>& paths, const MeasureOptions& opt, PairMatrix& matrix,
              FileFailure& fail) {
  for (const std::string& path : paths) {
    Model model;
    if (!readModel(path, model, fail)) return false;
    matrix.add(model);
    const std::size_t i = matrix.size() - 1;
    if (matrix.atomCount(i) == 0 || (opt.fit && matrix.fitAtomCount(i) == 0)) {
      fail.noAtoms = true;
      return false;
    }
  }
  return true;
}

PairMetric metricOf(const std::string& metric) {
  PairMetric m;
  if (!parsePairMetric(metric, m))
    throw py::value_error("metric must be \"rmsd\", \"tm\", \"gdt_ts\" or \"lddt\", not \"" + metric + "\"");
  return m;
}

// RMSD of every model against every reference: out[r][c] = models[c] against refs[r], NaN where
// no pair is formed. A block of the diagonal (the same paths) reads its files once.
py::array_t<double> rmsdBlock(const std::vector<FilePath>& refFiles, const std::vector<FilePath>& modelFiles,
                              const std::string& atoms, const std::string& match, bool superpose,
                              const py::object& fit, int threads, const std::string& divisor,
                              const std::string& chains, const std::string& metricName) {
  const std::vector<std::string> refs = pathBytes(refFiles), models = pathBytes(modelFiles);
  MeasureOptions opt = measureOptions(atoms, match, superpose, fit, divisor, chains);
  const PairMetric metric = metricOf(metricName);
  if (metric != PairMetric::rmsd) opt.divideByReference = false;  // the float value is rmsd's alone
  const std::size_t rows = refs.size(), cols = models.size();
  py::array_t<double> out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
  double* o = out.mutable_data();
  FileFailure fail;
  bool ok;
  {
    LongCall longCall;
    PairMatrix matrix(opt, metric);
    const bool diagonal = refs == models;
    ok = addFiles(refs, opt, matrix, fail) && (diagonal || addFiles(models, opt, matrix, fail));
    if (ok) {
      std::vector<uint32_t> pairs(rows * cols);
      const std::size_t colFirst = diagonal ? 0 : rows;
      // Blocks of rows, with a look for Ctrl-C between them.
      const int workers = threadCount(threads);
      const std::size_t block = std::max<std::size_t>(16, 4 * static_cast<std::size_t>(workers));
      for (std::size_t r = 0; r < rows; r += block) {
        matrix.computeBlock(r, std::min(rows, r + block), colFirst, colFirst + cols, workers, o + r * cols,
                            pairs.data() + r * cols);
        checkInterrupt();
      }
      for (std::size_t k = 0; k < rows * cols; ++k) o[k] = matrixValue(o[k], opt);
    }
  }
  if (!ok) fail.raise();
  return out;
}

OutputFormat formatOf(const std::string& format) {
  if (format == "text") return OutputFormat::text;
  if (format == "csv") return OutputFormat::csv;
  if (format == "json") return OutputFormat::json;
  throw py::value_error("format must be \"text\", \"csv\" or \"json\", not \"" + format + "\"");
}

// Rows [first, last) of the matrix of `paths`, every structure against each row's reference,
// written to `out` as the matrix command writes its long table (the header only with row 0),
// each structure named by its label (its path when no labels are given). Returns (pairs without
// a value, the first such pair).
py::tuple rmsdRowsFile(const std::vector<FilePath>& files, std::size_t first, std::size_t last,
                       const FilePath& outFile, const std::vector<FilePath>& labelTexts, const std::string& format,
                       const std::string& atoms, const std::string& match, bool superpose, const py::object& fit,
                       int threads, const std::string& divisor, const std::string& chains,
                       const std::string& metricName) {
  const std::vector<std::string> paths = pathBytes(files);
  std::vector<std::string> labels = pathBytes(labelTexts);
  const std::string& out = outFile;
  MeasureOptions opt = measureOptions(atoms, match, superpose, fit, divisor, chains);
  const PairMetric metric = metricOf(metricName);
  const bool specified = metric == PairMetric::rmsd && opt.specified();
  const OutputFormat fmt = formatOf(format);
  const std::size_t n = paths.size();
  if (first > last || last > n) throw py::value_error("rows must lie within the structures");
  if (labels.empty()) labels = paths;
  if (labels.size() != n) throw py::value_error("one label a path");
  FileFailure fail;
  bool failed = false, written = false;
  int writeErr = 0;
  uint64_t missing = 0;
  std::string firstMissing;
  {
    LongCall longCall;
    PairMatrix matrix(opt, metric);
    failed = !addFiles(paths, opt, matrix, fail);
    if (!failed && (writeErr = createError(out)) == 0) {
      std::ofstream file(out, std::ios::binary | std::ios::trunc);
      PairTableOptions table;
      table.format = fmt;
      table.header = first == 0;
      table.specified = specified;
      table.valueName = pairMetricName(metric);
      const PairTableGaps gaps = writePairTable(matrix, labels, first, last, threadCount(threads), table, file,
                                               [](uint64_t) { checkInterrupt(); });  // Ctrl-C between blocks
      missing = gaps.missing;
      if (missing) firstMissing = labels[gaps.firstRow] + " and " + labels[gaps.firstColumn];
      file.flush();
      written = bool(file);
    }
  }
  if (failed) fail.raise();
  if (writeErr) throwWriteError(out, writeErr, "");
  if (!written) throwWriteError(out, 0, "");
  return py::make_tuple(missing, firstMissing);
}

// The rscc command's values for one (map, model) pair: a dict with the overall correlation, the
// atom counts and, per residue or chain, the rows (chain, number, icode, name, atoms, voxels, rscc).
py::dict rsccPair(const FilePath& mapFile, const FilePath& modelFile, float resolution,
                  const std::string& per, float maskRadius) {
  const std::string &mapPath = mapFile, &modelPath = modelFile;
  if (per != "residue" && per != "chain" && per != "none")
    throw py::value_error("per must be \"residue\", \"chain\" or \"none\", not \"" + per + "\"");
  if (!(resolution >= 0)) throw py::value_error("resolution must be 0 or more");
  if (!(maskRadius >= 0)) throw py::value_error("mask_radius must be 0 or more");
  FileFailure fail;
  bool failed = false;
  MapModelCorrelation c;
  {
    LongCall longCall;
    ElectronDensity map;
    TableModel model;
    fail.path = mapPath;
    fail.err = openError(mapPath);
    failed = fail.err != 0 || !loadCheckedMap(mapPath, resolution, map, fail.reason);
    if (!failed) {
      fail.path = modelPath;
      fail.err = openError(modelPath);
      failed = fail.err != 0 || !readStructureParts(modelPath, ReadOptions(), model, fail.reason);
    }
    if (!failed) {
      CorrelationOptions opt;
      opt.perResidue = per == "residue";
      opt.perChain = per == "chain";
      opt.forceMask = maskRadius;
      correlateModel(map, model.model, model.pose, &model.residueNames, opt, c);
    }
  }
  if (failed) fail.raise();
  if (c.outside == c.atoms)
    throw py::value_error("no atom of " + modelPath + " lies in the box of " + mapPath +
                          " (is the model placed in this map?)");
  py::dict d;
  d["rscc"] = c.overall;
  d["atoms"] = c.atoms;
  d["atoms_outside"] = c.outside;
  py::list parts;
  for (const PartCorrelation& p : per == "residue" ? c.residues : c.chains) {
    const bool residue = per == "residue";
    parts.append(py::make_tuple(p.chain, residue ? p.num : 0, residue && p.icode != " " ? p.icode : "",
                                residue ? p.name : "", p.atoms, p.voxels, p.rscc));
  }
  if (per != "none") d["parts"] = parts;
  else d["parts"] = py::list();
  return d;
}

}  // namespace

void bindDistributed(py::module_& m) {
  m.def("_rmsd_block", &rmsdBlock, py::arg("refs"), py::arg("models"), py::kw_only(), py::arg("atoms") = "ca",
        py::arg("match") = "order", py::arg("superpose") = false, py::arg("fit") = py::none(),
        py::arg("threads") = 1, py::arg("divisor") = "pairs", py::arg("chains") = "identifier",
        py::arg("metric") = "rmsd", Quick(),
        "(len(refs), len(models)) float64 array: models[j] measured against the reference refs[i], "
        "as the matrix command measures them (NaN where no pair is formed). Reads each distinct path "
        "once; OSError naming the file that cannot be read.");
  m.def("_rmsd_rows_file", &rmsdRowsFile, py::arg("paths"), py::arg("first"), py::arg("last"), py::arg("out"),
        py::kw_only(), py::arg("labels") = std::vector<FilePath>(), py::arg("format") = "text", py::arg("atoms") = "ca", py::arg("match") = "order",
        py::arg("superpose") = false, py::arg("fit") = py::none(), py::arg("threads") = 1,
        py::arg("divisor") = "pairs", py::arg("chains") = "identifier", py::arg("metric") = "rmsd", Quick(),
        "Writes rows [first, last) of the matrix of `paths` to `out` in the matrix command's long "
        "format (header with row 0 only), naming the structures by `labels` (default: the paths). Returns (pairs without a value, the first such pair).");
  m.def("_rscc_pair", &rsccPair, py::arg("map"), py::arg("model"), py::kw_only(), py::arg("resolution") = 0.0f,
        py::arg("per") = "residue", py::arg("mask_radius") = 0.0f, Quick(),
        "The rscc command's correlation of one model with one map, as a dict.");
}

}  // namespace vornask::python
