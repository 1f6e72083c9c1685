// Secondary structure of one chain of a Model as letters, by either assigner.
#include "chain_secondary_structure.hpp"

#include <vector>

#include "model_chain.hpp"
#include "secondary_structure.hpp"

namespace vornask {

namespace {

// True when the residue enters the backbone chain (backboneChain): it has N, CA and C.
bool hasBackbone(const Residue& r) {
  int found = 0;
  for (const Atom& a : r.atoms) {
    if (a.xyz.size() < 3) continue;
    if (a.name == " N  ") found |= 1;
    if (a.name == " CA ") found |= 2;
    if (a.name == " C  ") found |= 4;
  }
  return found == 7;
}

}  // namespace

std::string chainSecondaryStructure(const Chain& chain, SecondaryStructureMethod method) {
  Model one;
  one.chains.push_back(chain);
  const std::vector<point3f> bone = backboneChain(one);
  std::string letters(bone.size(), 'C');
  if (method == SecondaryStructureMethod::hbond) {
    std::vector<poseCoord> pose;
    std::vector<boneinfo> info;
    backbonePose(bone, pose, info);
    calcsse2(info, (int)info.size(), pose);
    for (std::size_t r = 0; r < info.size(); ++r) letters[r] = numtoss(info[r].sstype);
  } else {
    std::vector<std::vector<float>> ca;
    for (const point3f& p : bone) ca.push_back({p.ca.x, p.ca.y, p.ca.z});
    std::vector<int> sec(ca.size(), 1);
    make_sec(ca, (int)ca.size(), sec);
    for (std::size_t r = 0; r < sec.size(); ++r) letters[r] = sec[r] == 2 ? 'H' : (sec[r] == 4 ? 'E' : 'C');
  }
  std::string ss(chain.residues.size(), 'C');
  for (std::size_t r = 0, k = 0; r < chain.residues.size(); ++r)
    if (hasBackbone(chain.residues[r])) ss[r] = letters[k++];
  return ss;
}

}  // namespace vornask
