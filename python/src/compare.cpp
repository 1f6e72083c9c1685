// Comparing two Models in Python: superposition, every score, TM-score, lDDT and moved copies.
#include <cmath>
#include <cstring>

#include "compare/structure_scores.hpp"
#include "model_handle.hpp"
#include "rmsd_options.hpp"

namespace vornask::python {

namespace {

// Turns the string options into ScoreOptions and raises ValueError for any unknown name. atoms
// "heavy" leaves the defaults and "ca" sets caOnly; d0 and length keep the library defaults when
// None. `!(x > 0)` also rejects NaN. The length cap of 2^30 keeps the value inside uint32_t before
// the cast: length=0 raises, and length=120 sets 120.
ScoreOptions scoreOptions(const std::string& atoms, const std::string& match, const std::string& chains,
                          const py::object& d0, const py::object& length) {
  ScoreOptions o;
  if (atoms == "ca") o.caOnly = true;
  else if (atoms != "heavy") throw py::value_error("atoms must be \"heavy\" or \"ca\", not \"" + atoms + "\"");
  if (!parseMatchMode(match, o.match))
    throw py::value_error("match must be \"order\", \"number\" or \"sequence\", not \"" + match + "\"");
  if (!parseChainPairing(chains, o.chains))
    throw py::value_error("chains must be \"identifier\" or \"order\", not \"" + chains + "\"");
  if (!d0.is_none()) {
    o.tm.d0 = d0.cast<double>();
    if (!(o.tm.d0 > 0) || !std::isfinite(o.tm.d0)) throw py::value_error("d0 must be a positive number");
  }
  if (!length.is_none()) {
    const long long l = length.cast<long long>();
    if (l < 1 || l > (1LL << 30)) throw py::value_error("length must be a positive count");
    o.tm.length = (uint32_t)l;
  }
  return o;
}

// The isinstance test gives a TypeError that names the argument, instead of pybind11's generic
// cast error. The reference points into the Python object, which the caller's argument keeps
// alive.
const PyModel& modelArg(const py::object& obj, const char* what) {
  if (!py::isinstance<PyModel>(obj)) throw py::type_error(std::string(what) + " must be a vornask.Model");
  return obj.cast<const PyModel&>();
}

// The byte counts come from the fields themselves. They match the 3 x 3 and 3 double arrays only
// while rotation and translation are nine and three doubles in row order.
void putTransform(py::dict& d, const RigidTransform& t) {
  py::array_t<double> r({py::ssize_t(3), py::ssize_t(3)});
  std::memcpy(r.mutable_data(), t.rotation, sizeof t.rotation);
  py::array_t<double> tr(3);
  std::memcpy(tr.mutable_data(), t.translation, sizeof t.translation);
  d["rotation"] = r;
  d["translation"] = tr;
}

// Scores of model against ref; ValueError naming the failure.
StructureScores scoresOf(const PyModel& ref, const PyModel& model, const ScoreOptions& o) {
  StructureScores s;
  ScoreFailure f;
  {
    // The library work runs with the lock released. Failures become exceptions only after the
    // block ends and the lock is held again.
    LongCall longCall;
    f = scoreStructures(ref.d->table, model.d->table, o, s);
  }
  if (f == ScoreFailure::refWithoutCa) throw py::value_error("no alpha carbon in ref (the normalising length L is 0)");
  if (f == ScoreFailure::noPair) throw py::value_error("no residue pair between ref and model with an alpha carbon in both");
  return s;
}

// One row per residue of ref: chain, number, icode, name, lddt (NaN when the model lacks the
// residue), considered, preserved, ca_distance (NaN without a CA pair).
py::object residueArray(const AtomTable& ref, const StructureScores& s) {
  // The chain column's width is the longest chain identifier, at least 1, so chains A and AB give
  // "U2" and no identifier is cut short.
  std::size_t chainWidth = 1;
  for (const std::string& id : ref.chainId) chainWidth = std::max(chainWidth, id.size());
  const std::size_t n = ref.residueCount();
  py::list fields;
  fields.append(py::make_tuple("chain", "U" + std::to_string(chainWidth)));
  fields.append(py::make_tuple("number", "<i4"));
  fields.append(py::make_tuple("icode", "U1"));
  fields.append(py::make_tuple("name", "U3"));
  fields.append(py::make_tuple("lddt", "<f8"));
  fields.append(py::make_tuple("considered", "<i8"));
  fields.append(py::make_tuple("preserved", "<i8"));
  fields.append(py::make_tuple("ca_distance", "<f8"));
  const py::module_ np = py::module_::import("numpy");
  // np.zeros gives one zeroed row per ref residue. Each column is then built as its own list or
  // array and assigned by field name, which converts the strings into the fixed-width U fields.
  py::object out = np.attr("zeros")(n, np.attr("dtype")(fields));
  py::list chain, icode, name;
  py::array_t<int32_t> number(n);
  py::array_t<double> value(n), distance(n);
  py::array_t<int64_t> considered(n), preserved(n);
  // Both s.lddt.residues and s.caDistance are indexed by ref residue, so each must hold an entry
  // for every residue of ref; lddt() pads caDistance with NaN for this reason.
  for (uint32_t r = 0; r < n; ++r) {
    const LddtResidueScore& l = s.lddt.residues[r];
    const char ic = ref.resIcode[r];
    chain.append(ref.chainId[ref.resChain[r]]);
    // A null or space insertion code is the blank one and becomes "", as in rscc_per_residue.
    icode.append(ic == '\0' || ic == ' ' ? std::string() : std::string(1, ic));
    name.append(std::string(ref.residueName(r)));
    number.mutable_at(r) = ref.resNum[r];
    // Unpaired residues get NaN instead of the stored value, so they cannot pass as a score of 0.
    value.mutable_at(r) = l.paired ? l.lddt : std::nan("");
    considered.mutable_at(r) = static_cast<int64_t>(l.considered);
    preserved.mutable_at(r) = static_cast<int64_t>(l.preserved);
    distance.mutable_at(r) = s.caDistance[r];
  }
  out["chain"] = chain;
  out["number"] = number;
  out["icode"] = icode;
  out["name"] = name;
  out["lddt"] = value;
  out["considered"] = considered;
  out["preserved"] = preserved;
  out["ca_distance"] = distance;
  return out;
}

// Checks both models and the options, runs every score in one library call (scoresOf), then copies
// the results into a dict. residue_pairs counts matched residues, while pairs counts only those
// with an alpha carbon in both.
py::dict score(const py::object& refObj, const py::object& modelObj, const std::string& atoms,
               const std::string& match, const std::string& chains, const py::object& d0, const py::object& length,
               bool perResidue) {
  const PyModel& ref = modelArg(refObj, "ref");
  const PyModel& model = modelArg(modelObj, "model");
  const StructureScores s = scoresOf(ref, model, scoreOptions(atoms, match, chains, d0, length));
  py::dict d;
  d["rmsd"] = s.rmsd;
  d["rmsd_plain"] = s.plainRmsd;
  d["tm_score"] = s.tm.tmScore;
  d["gdt_ts"] = s.tm.gdt.ts;
  d["gdt_ha"] = s.tm.gdt.ha;
  d["lddt"] = s.lddt.global;
  d["pairs"] = s.caPairs.size();
  d["residue_pairs"] = s.matching.pairs.size();
  d["L"] = s.length;
  d["d0"] = s.tm.d0;
  putTransform(d, s.tm.transform);
  // With match="sequence" the alignments key is always present, as an empty list when no chain
  // pair aligned; other modes add it only when alignments exist.
  if (s.matching.alignments.size() > 0 || match == "sequence") {
    py::list al;
    for (const ChainAlignment& a : s.matching.alignments) {
      py::dict x;
      x["ref_chain"] = a.refChain;
      x["model_chain"] = a.modelChain;
      x["score"] = a.alignment.score;
      x["identity"] = a.alignment.identity();
      x["pairs"] = a.alignment.pairs;
      al.append(x);
    }
    d["alignments"] = al;
  }
  // The per-residue rows follow ref's residue order.
  if (perResidue) d["residues"] = residueArray(ref.d->table, s);
  return d;
}

// The TM-score part of scoresOf alone, without RMSD or lDDT. atoms is fixed to "ca", and L is
// `length` when given, else ref's alpha-carbon residues; nothing is matched when L is 0. Example:
// a ref with 120 such residues and length None gives L 120, while length=150 gives L 150 however
// many pairs form.
py::object tmScoreOfModels(const py::object& refObj, const py::object& modelObj, const std::string& match,
                           const std::string& chains, const py::object& d0, const py::object& length,
                           bool details) {
  const PyModel& ref = modelArg(refObj, "ref");
  const PyModel& model = modelArg(modelObj, "model");
  ScoreOptions o = scoreOptions("ca", match, chains, d0, length);
  StructureScores s;
  std::vector<double> moving, fixed;
  bool refWithoutCa = false;
  {
    LongCall longCall;
    s.length = o.tm.length > 0 ? o.tm.length : caResidueCount(ref.d->table);
    refWithoutCa = s.length == 0;
    if (!refWithoutCa) {
      matchResidues(ref.d->table, model.d->table, o.match, o.chains, s.matching);
      caPairCoordinates(ref.d->table, model.d->table, s.matching.pairs, s.caPairs, moving, fixed);
      // tmScore runs only with at least one pair. moving and fixed hold the pairs' coordinates as
      // caPairCoordinates fills them.
      if (!s.caPairs.empty()) s.tm = tmScore(moving.data(), fixed.data(), s.caPairs.size(), s.length, o.tm);
    }
  }
  // Checked after the lock is back and in the same order as scoresOf: a ref without an alpha
  // carbon is reported before a missing pair.
  if (refWithoutCa) throw py::value_error("no alpha carbon in ref (the normalising length L is 0)");
  if (s.caPairs.empty()) throw py::value_error("no residue pair between ref and model with an alpha carbon in both");
  // Without details the result is a bare float, so the Python return type depends on the flag.
  if (!details) return py::float_(s.tm.tmScore);
  py::dict d;
  d["tm_score"] = s.tm.tmScore;
  d["gdt_ts"] = s.tm.gdt.ts;
  d["gdt_ha"] = s.tm.gdt.ha;
  d["pairs"] = s.caPairs.size();
  d["L"] = s.length;
  d["d0"] = s.tm.d0;
  putTransform(d, s.tm.transform);
  return std::move(d);
}

// lDDT alone makes no superposition, so d0 and length are passed as None. The radius is checked
// here, after the option names, and NaN or infinite radii raise.
py::object lddt(const py::object& refObj, const py::object& modelObj, const std::string& atoms,
                const std::string& match, const std::string& chains, double radius, bool perResidue) {
  const PyModel& ref = modelArg(refObj, "ref");
  const PyModel& model = modelArg(modelObj, "model");
  const ScoreOptions o = scoreOptions(atoms, match, chains, py::none(), py::none());
  if (!(radius > 0) || !std::isfinite(radius)) throw py::value_error("radius must be a positive number");
  StructureScores s;
  {
    LongCall longCall;
    matchResidues(ref.d->table, model.d->table, o.match, o.chains, s.matching);
    LddtOptions lo;
    lo.caOnly = o.caOnly;
    lo.inclusionRadius = radius;
    s.lddt = computeLddt(ref.d->table, model.d->table, s.matching.pairs, lo);
    // residueArray reads one CA distance per ref residue, so each is NaN here, and the column is
    // dropped below.
    s.caDistance.assign(ref.d->table.residueCount(), std::nan(""));
  }
  if (!perResidue) return py::float_(s.lddt.global);
  py::object rows = residueArray(ref.d->table, s);
  // The CA distance belongs to a superposition, which lDDT does not make.
  py::list keep;
  for (const char* f : {"chain", "number", "icode", "name", "lddt", "considered", "preserved"}) keep.append(f);
  // Indexing by a list of names selects those fields, and copy gives the rows an array of their
  // own instead of a view of the full one.
  return py::make_tuple(s.lddt.global, rows[keep].attr("copy")());
}

// Uses the rmsd measurement (measureModels with this binding's atoms, match and chains) and keeps
// only the transform, the RMSD after it and the pair count.
py::dict superpose(const py::object& refObj, const py::object& modelObj, const std::string& atoms,
                   const std::string& match, const std::string& chains) {
  const PyModel& refModel = modelArg(refObj, "ref");
  const PyModel& modModel = modelArg(modelObj, "model");
  const MeasureResult r =
      measureModels(refModel, modModel, measureOptions(atoms, match, true, py::none(), "pairs", chains));
  py::dict d;
  putTransform(d, r.transform);
  d["rmsd"] = r.rmsd;
  d["pairs"] = r.pairs;
  return d;
}

// Both inputs go through forcecast conversion, so nested lists work; anything that is not 3 x 3
// and 3 raises ValueError. Example: the identity rotation with translation (1, 0, 0) gives a copy
// with every atom 1 further along x. The input model is left unchanged. The new one is built with
// the lock released and keeps the input's source.
PyModel transformed(const PyModel& m, const py::object& rotation, const py::object& translation) {
  const auto R = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(rotation);
  if (!R || R.ndim() != 2 || R.shape(0) != 3 || R.shape(1) != 3) throw py::value_error("rotation must be a 3 x 3 array");
  const auto T = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(translation);
  if (!T || T.ndim() != 1 || T.shape(0) != 3) throw py::value_error("translation must be three numbers");
  RigidTransform t;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) t.rotation[i][j] = R.at(i, j);
    t.translation[i] = T.at(i);
  }
  PyModel out;
  {
    LongCall longCall;
    out.d->table = transformedTable(m.d->table, t);
  }
  out.d->source = m.d->source;
  return out;
}

}  // namespace

// Each function here holds the lock on entry (Quick). It releases the lock only inside its own
// LongCall, after the Python arguments have been read.
void bindCompare(py::module_& m) {
  m.def("superpose", &superpose, py::arg("ref"), py::arg("model"), py::kw_only(), py::arg("atoms") = "ca",
        py::arg("match") = "order", py::arg("chains") = "identifier", Quick(),
        "The optimal rigid superposition of model onto ref over the selected atom pairs (least "
        "squares, QCP): a dict with rotation (3 x 3), translation (x' = R x + t moves model onto ref), "
        "rmsd after it and pairs.\n\n"
        "atoms as vornask.rmsd; match: \"order\", \"number\" or \"sequence\" (residues by a global "
        "alignment of each chain pair, atoms by name); chains: \"identifier\" or \"order\". "
        "ValueError when no pair is formed.");
  m.def("score", &score, py::arg("ref"), py::arg("model"), py::kw_only(), py::arg("atoms") = "heavy",
        py::arg("match") = "order", py::arg("chains") = "identifier", py::arg("d0") = py::none(),
        py::arg("length") = py::none(), py::arg("per_residue") = false, Quick(),
        "Every score of model against ref, as vornask score computes them: a dict with rmsd (after "
        "superposition) and rmsd_plain over the alpha-carbon pairs, tm_score, gdt_ts, gdt_ha, lddt, "
        "pairs (alpha-carbon pairs), residue_pairs, L (residues of ref with an alpha carbon, or "
        "`length`), d0, rotation and translation (the TM-score superposition), alignments with "
        "match=\"sequence\", and with per_residue=True `residues`, a structured array (chain, number, "
        "icode, name, lddt, considered, preserved, ca_distance; NaN where there is no value).\n\n"
        "atoms: lDDT on \"heavy\" atoms or \"ca\" only. d0 (Å) and length override TM-score's. "
        "ValueError when ref has no alpha carbon or no residue pair has one in both.");
  m.def("tm_score", &tmScoreOfModels, py::arg("ref"), py::arg("model"), py::kw_only(), py::arg("match") = "order",
        py::arg("chains") = "identifier", py::arg("d0") = py::none(), py::arg("length") = py::none(),
        py::arg("details") = false, Quick(),
        "TM-score of model against ref over the alpha carbons of the matched residues, normalised by "
        "L, the residues of ref with an alpha carbon (or `length`). details=True gives a dict with "
        "tm_score, gdt_ts, gdt_ha, pairs, L, d0, rotation and translation.");
  m.def("lddt", &lddt, py::arg("ref"), py::arg("model"), py::kw_only(), py::arg("atoms") = "heavy",
        py::arg("match") = "order", py::arg("chains") = "identifier", py::arg("radius") = 15.0,
        py::arg("per_residue") = true, Quick(),
        "lDDT of model against ref (superposition-free, thresholds 0.5, 1, 2 and 4 Å, inclusion "
        "radius `radius` Å): with per_residue=True (global, rows), rows a structured array with one "
        "row per residue of ref (chain, number, icode, name, lddt (NaN for a residue the model lacks), "
        "considered, preserved); otherwise the global value.");
  // transform is attached to the Model class already on the module, so that class must be
  // registered before this runs. py::sibling chains the new overload to any transform Model
  // already has, so both signatures stay callable.
  py::object model = m.attr("Model");
  model.attr("transform") = py::cpp_function(
      &transformed, py::name("transform"), py::is_method(model), py::sibling(py::getattr(model, "transform", py::none())),
      py::arg("rotation"), py::arg("translation"), Quick(),
      "A copy of the model with every atom moved by x' = rotation x + translation (rotation 3 x 3, "
      "translation three numbers, as vornask.superpose and vornask.score give them).");
}

}  // namespace vornask::python
