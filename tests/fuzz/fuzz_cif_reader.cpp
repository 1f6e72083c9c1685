// The structure reader on arbitrary bytes, mostly mmCIF: no crash, and every structure it reads
// is written as mmCIF and read back to the same Model.
#include <cstdint>
#include <cstdio>
#include <string>

#include "structure/cif_writer.hpp"
#include "structure/structure_file.hpp"
#include "support/files.hpp"

using namespace vornask;

namespace {

bool sameFloat(float a, float b) { return a == b || (a != a && b != b); }

bool sameAtoms(const Atom& a, const Atom& b) {
  if (a.record != b.record || a.serial != b.serial || a.name != b.name || a.altloc != b.altloc || !sameFloat(a.B, b.B) ||
      a.xyz.size() != b.xyz.size())
    return false;
  for (std::size_t k = 0; k < a.xyz.size(); ++k)
    if (!sameFloat(a.xyz[k], b.xyz[k])) return false;
  return true;
}

bool sameModel(const Model& a, const Model& b) {
  if (a.chains.size() != b.chains.size()) return false;
  for (std::size_t c = 0; c < a.chains.size(); ++c) {
    const Chain &x = a.chains[c], &y = b.chains[c];
    if (x.id != y.id || x.residues.size() != y.residues.size()) return false;
    for (std::size_t r = 0; r < x.residues.size(); ++r) {
      const Residue &p = x.residues[r], &q = y.residues[r];
      if (p.num != q.num || p.icode != q.icode || p.name != q.name || p.atoms.size() != q.atoms.size() ||
          p.heavyatoms.size() != q.heavyatoms.size())
        return false;
      for (std::size_t k = 0; k < p.atoms.size(); ++k)
        if (!sameAtoms(p.atoms[k], q.atoms[k])) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = vk_test::scratchPath("cif"), written = vk_test::scratchPath("cif_written");
  if (!vk_test::writeBytes(path, data, size)) return 0;
  Model m;
  if (!readStructure(path, m)) {
    if (!m.chains.empty()) __builtin_trap();  // a failed read leaves the model as it was
    return 0;
  }
  for (const Chain& c : m.chains)
    for (const Residue& r : c.residues)
      for (const Atom& a : r.atoms)
        if (a.xyz.size() != 3) __builtin_trap();
  // Names, chains and values of any content survive the writer and the reader. Not kept: fields
  // cut short (atom names of fewer than four characters, empty one-column fields), which come only
  // from short PDB lines, and chains without residues (the grouping closes a chain without its
  // last residue when the chain id changes inside a residue), which have no atom to write.
  bool writable = true;
  for (const Chain& c : m.chains) {
    writable = writable && !c.residues.empty();
    for (const Residue& r : c.residues)
      for (const Atom& a : r.atoms)
        writable = writable && a.name.size() >= 4 && a.name.find('\n') == std::string::npos && !c.id.empty() &&
                   !r.icode.empty() && !a.altloc.empty();
  }
  if (!writable || !writeStructureCif(written, m)) return 0;
  Model back;
  if (!readStructure(written, back) || !sameModel(m, back)) __builtin_trap();
  std::remove(written.c_str());
  return 0;
}
