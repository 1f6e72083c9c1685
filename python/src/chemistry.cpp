// The chemistry tables in Python: residue names and codes, element rules, scattering, van der Waals.
#include "chemistry/naming.hpp"
#include "chemistry/scattering.hpp"
#include "chemistry/vdw.hpp"
#include "common.hpp"
#include "structure/model.hpp"
#include "structure/pdb_reader.hpp"

namespace vornask::python {

// Registers module constants and lookups. The constants are read from the tables once, when this
// function runs.
void bindChemistry(py::module_& m) {
  // Each entry of aad3 becomes a Python string, kept in table order, and the list is then frozen
  // as a tuple.
  py::list names;
  for (const auto& n : aad3) names.append(std::string(n));
  m.attr("RESIDUE_NAMES") = py::tuple(names);
  m.attr("RESIDUE_CODES") = std::string(aad1);
  // aad1 is copied into a single Python string.
  m.def("residue_name", [](const std::string& code) { return StoAA(code); }, py::arg("code"), Quick(),
        "Three-letter name of one of the twenty standard one-letter codes (\"W\" gives \"TRP\"); \"\" otherwise.");
  // A leading space is added before the lookup, so "TRP" is looked up as " TRP".
  m.def("residue_code", [](const std::string& name) { return std::string(aaToSView(" " + name)); }, py::arg("name"),
        Quick(), "One-letter code of a standard three-letter residue name (\"TRP\" gives \"W\"); \"\" otherwise.");
  // A one-character name goes to the character overload of aminoid; anything else, including the
  // empty string, goes to the string overload.
  m.def("residue_index", [](const std::string& name) { return name.size() == 1 ? aminoid(name[0]) : aminoid(name); },
        py::arg("name"), Quick(),
        "Residue index of a one-letter code or a three-letter name in RESIDUE_CODES / RESIDUE_NAMES "
        "order (23 for unknown ones; nucleotides give -1 to -8, as aminoid).");
  m.def("element_key", [](const std::string& name) { return name2eltx(name); }, py::arg("atom_name"), Quick(),
        "Element key of a four-character atom name (name2eltx): \"CA\" for \" CA \", \"C\", \"N\", \"O\", "
        "otherwise the name's second character.");
  m.def("element_of_line", [](const std::string& line) { return name2elt(line); }, py::arg("line"), Quick(),
        "Element of the atom of a PDB coordinate line (name2elt), with its residue-specific rules.");
  m.def(
      "scattering",
      [](const std::string& element) {
        // Only the width and weight of the result are passed back to Python.
        const OneGaussianScattering g = get_A(element, true);
        return py::dict(py::arg("width") = g.width, py::arg("weight") = g.weight);
      },
      py::arg("element"), Quick(),
      "One-Gaussian scattering parameters of an element key (get_A with the set the model density "
      "uses): {'width', 'weight'}. Unknown keys give the carbon entry and a logged message.");
  m.def(
      "kromer_mann",
      [](const std::string& element) {
        const KromerMann k = get_km(element);
        // The a and b arrays are copied as four elements each, and c is a single value.
        return py::dict(py::arg("a") = std::vector<float>(k.a, k.a + 4), py::arg("b") = std::vector<float>(k.b, k.b + 4),
                        py::arg("c") = k.c);
      },
      py::arg("element"), Quick(),
      "Four-Gaussian coefficients of an element: f(s) = sum a[i] exp(-b[i] s^2) + c.");
  m.def("vdw_radius", [](const std::string& name) { return GetVdwRadius(name); }, py::arg("name"), Quick(),
        "Van der Waals radius by the name's first character (GetVdwRadius).");
  m.def("vdw_parameters", [](const std::string& name) { return GetVdwRadiusx(name); }, py::arg("name"), Quick(),
        "(radius, well depth) by the name's first character (GetVdwRadiusx).");
  m.def("vdw_half_distance", [](const std::string& name) { return GetVdwRadiusC(name); }, py::arg("name"), Quick(),
        "(half minimum-energy distance, negative well depth) of an atom name (GetVdwRadiusC).");
  // r is passed on unchanged; no range is checked here.
  m.def(
      "vdw_energy",
      [](std::string a, std::string b, float r) { return GetVdwEgC(a, b, r); }, py::arg("a"), py::arg("b"),
      py::arg("r"), Quick(), "Lennard-Jones energy of two atom names at distance r (GetVdwEgC).");
}

}  // namespace vornask::python
