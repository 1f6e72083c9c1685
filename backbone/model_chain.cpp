// The backbone chain of a Model and the atom list of a chain.
#include "model_chain.hpp"

#include <cstddef>
#include <utility>

#include "../chemistry/naming.hpp"

namespace vornask {

std::vector<point3f> backboneChain(const Model& model) {
  std::vector<point3f> out;
  for (const Chain& chain : model.chains)
    for (const Residue& residue : chain.residues) {
      point3f p;
      // found collects bits 1, 2 and 4 for N, CA and C; only the value 7, meaning all three were
      // seen, keeps the residue.
      int found = 0;
      for (const Atom& atom : residue.atoms) {
        if (atom.xyz.size() < 3) continue;
        const point3d x = setv(atom.xyz[0], atom.xyz[1], atom.xyz[2]);
        // Each match overwrites the stored point, so the last duplicate wins.
        if (atom.name == " N  ") p.n = x, found |= 1;
        if (atom.name == " CA ") p.ca = x, found |= 2;
        if (atom.name == " C  ") p.c = x, found |= 4;
        if (atom.name == " O  ") p.o = x;
      }
      if (found != 7) continue;
      p.aa = residue.name.empty() ? 'X' : residue.name[0];
      // The loop has no break, so the last matching entry among the first 20 of aad1 sets aaIndex;
      // with no match, aaIndex keeps its default.
      for (int t = 0; t < 20; ++t)
        if (aad1[t] == p.aa) p.aaIndex = static_cast<unsigned char>(t);
      out.push_back(p);
    }
  return out;
}

void backbonePose(const std::vector<point3f>& chain, std::vector<poseCoord>& pose, std::vector<boneinfo>& bone) {
  pose.clear();
  pose.reserve(3 * chain.size());
  // bone is reset to default records sized to the chain before the indices are filled in.
  bone.assign(chain.size(), boneinfo{});
  static const char* const kElements[3] = {"N", "CA", "C"};
  for (std::size_t r = 0; r < chain.size(); ++r) {
    const point3d* atoms[3] = {&chain[r].n, &chain[r].ca, &chain[r].c};
    for (int k = 0; k < 3; ++k) {
      poseCoord c;
      c.xyz = std::vector<float>{atoms[k]->x, atoms[k]->y, atoms[k]->z};
      c.elt = kElements[k];
      // Records the pose index of the atom, which is 3r + k for N, CA and C.
      bone[r].atomIndex[k] = static_cast<int>(pose.size());
      pose.push_back(std::move(c));
    }
  }
}

}  // namespace vornask
