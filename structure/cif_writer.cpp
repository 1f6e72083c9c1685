// The mmCIF writer: one _atom_site loop, values quoted only where CIF needs it.
#include "cif_writer.hpp"

#include <charconv>
#include <string_view>

#include "../chemistry/naming.hpp"
#include "cif_syntax.hpp"
#include "pdb_writer.hpp"

namespace vornask {

namespace {

using detail::TextOut;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// True when the value reads back as itself without quotes.
bool bareValueReadsBack(std::string_view v) {
  if (v.empty()) return false;
  const char c = v[0];
  if (c == '_' || c == '#' || c == '$' || c == '\'' || c == '"' || c == '[' || c == ']' || c == ';') return false;
  if (v == "?" || v == "." || detail::cifReservedWord(v)) return false;
  for (char ch : v)
    if (detail::cifBlank(ch)) return false;
  return true;
}

// True when `q` can quote the value: no quote of that kind inside is followed by white space.
bool quotable(std::string_view v, char q) {
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    if (v[i] == q && detail::cifBlank(v[i + 1])) return false;
  return v.find('\n') == std::string_view::npos;
}

// One value, preceded by a blank unless it starts the row; quoted or as a text field where needed.
void value(TextOut& out, std::string_view v, bool first = false) {
  if (!first) out.text(" ");
  if (bareValueReadsBack(v)) {
    out.text(v);
  } else if (quotable(v, '\'')) {
    out.text("'");
    out.text(v);
    out.text("'");
  } else if (quotable(v, '"')) {
    out.text("\"");
    out.text(v);
    out.text("\"");
  } else {
    out.text("\n;");
    out.text(v);
    out.text("\n;\n");
  }
}

// A one-column field that the reader gives as a blank when empty (chain, alternate location,
// insertion code): the null `null` ("." or "?") for a blank, otherwise the value.
void blankable(TextOut& out, std::string_view v, const char* null) {
  if (!v.empty() && v != " ") return value(out, v);
  out.text(" ");
  out.text(null);
}

void number(TextOut& out, float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.text(" ");
  out.text(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void number(TextOut& out, long long v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.text(" ");
  out.text(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// The name the reader makes of a value and type_symbol (see readStructure).
std::string paddedName(std::string_view v, std::string_view element) {
  if (v.size() >= 4) return std::string(v);
  std::size_t letters = 0;
  while (letters < element.size() && isLetter(element[letters])) ++letters;
  std::string name = letters < 2 ? " " : "";
  name.append(v);
  if (name.size() < 4) name.append(4 - name.size(), ' ');
  return name;
}

// Atom name value and type_symbol that read back to `name`.
void encodeName(const std::string& name, std::string& v, std::string& element) {
  std::size_t b = 0, e = name.size();
  while (b < e && name[b] == ' ') ++b;
  while (e > b && name[e - 1] == ' ') --e;
  v = name.substr(b, e - b);
  element.clear();
  if (!v.empty()) {
    if (b == 0 && v.size() < 4 && v.size() >= 2 && isLetter(v[0]) && isLetter(v[1])) {
      element = v.substr(0, 2);  // two-letter element, as "CA  " of calcium
    } else {
      for (char c : v)
        if (isLetter(c)) {
          element.assign(1, c);
          break;
        }
    }
  }
  if (element.empty()) element = "X";
  if (paddedName(v, element) != name) v = name;  // quoted whole, blanks included
}

}  // namespace

bool writeStructureCif(const std::string& path, const Model& model) {
  TextOut out(path);
  if (!out.ok()) {
    out.reportOpenFailure();
    return false;
  }
  out.text(
      "data_vornask\n#\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
      "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
      "_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
      "_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
      "_atom_site.pdbx_PDB_model_num\n");
  std::string atomValue, element;
  for (const Chain& chain : model.chains) {
    for (const Residue& res : chain.residues) {
      std::string comp = StoAA(res.name);
      if (comp.empty()) comp = "UNK";
      for (const Atom& atom : res.atoms) {
        out.text(atom.record.compare(0, 6, "HETATM") == 0 ? "HETATM" : "ATOM");
        number(out, static_cast<long long>(atom.serial));
        encodeName(atom.name, atomValue, element);
        value(out, element);
        value(out, atomValue);
        blankable(out, atom.altloc, ".");
        value(out, comp);
        blankable(out, chain.id, ".");
        number(out, static_cast<long long>(res.num));
        blankable(out, res.icode, "?");
        for (std::size_t k = 0; k < 3; ++k) number(out, k < atom.xyz.size() ? atom.xyz[k] : 0.0f);
        out.text(" 1");  // occupancy, which the Model does not hold
        number(out, atom.B);
        number(out, static_cast<long long>(res.num));
        blankable(out, chain.id, ".");
        out.text(" 1\n");
      }
    }
  }
  out.text("#\n");
  return out.closeOrReport();
}

}  // namespace vornask
