// A Model as text, every field of every chain, residue and atom, so that two Models compare in
// one expectation and a difference shows where it is.
#pragma once

#include <sstream>
#include <string>

#include "structure/model.hpp"

namespace vk_test {

inline std::string describeModel(const vornask::Model& m) {
  std::ostringstream s;
  auto atom = [&](const vornask::Atom& a) {
    s << "  " << a.record << "|" << a.serial << "|" << a.name << "|" << a.altloc << "|" << a.B << "|";
    for (float v : a.xyz) s << v << ",";
    s << "\n";
  };
  for (const vornask::Chain& c : m.chains) {
    s << "chain [" << c.id << "]\n";
    for (const vornask::Residue& r : c.residues) {
      s << " res " << r.num << " [" << r.icode << "] [" << r.name << "] " << r.heavyatoms.size() << "\n";
      for (const vornask::Atom& a : r.atoms) atom(a);
      s << " heavy\n";
      for (const vornask::Atom& a : r.heavyatoms) atom(a);
    }
  }
  return s.str();
}

}  // namespace vk_test
