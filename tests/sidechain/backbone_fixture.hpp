// Backbones for the side-chain tests: the textbook frame and residues of a real structure.
#pragma once

#include <string>
#include <vector>

#include "structure/model.hpp"
#include "structure/pdb_reader.hpp"

using namespace vornask;

namespace sidechain_test {

using Point = std::vector<float>;

struct Backbone {
  std::string label;
  Point n, ca, c;
  Point cb;  // the deposited CB, empty when the residue has none
};

// N on the x axis, CA at the origin, C in the xy plane.
inline Backbone textbookBackbone() { return {"textbook", {1.458f, 0, 0}, {0, 0, 0}, {-0.551f, 1.425f, 0}, {}}; }

// Every residue of tests/data/1A8O.pdb with its N, CA and C, in file order.
inline std::vector<Backbone> fixtureBackbones() {
  Model model;
  readpdbstructurex(VORNASK_TEST_DATA "/1A8O.pdb", model);
  std::vector<Backbone> out;
  for (const Chain& chain : model.chains) {
    for (const Residue& res : chain.residues) {
      Backbone b;
      b.label = "1A8O " + chain.id + std::to_string(res.num);
      for (const Atom& a : res.heavyatoms) {
        if (a.name == " N  ") b.n = a.xyz;
        if (a.name == " CA ") b.ca = a.xyz;
        if (a.name == " C  ") b.c = a.xyz;
        if (a.name == " CB ") b.cb = a.xyz;
      }
      if (b.n.size() == 3 && b.ca.size() == 3 && b.c.size() == 3) out.push_back(b);
    }
  }
  return out;
}

}  // namespace sidechain_test
