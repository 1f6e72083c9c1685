// The backbone chain of a Model: which residues and atoms it takes, letters and type indices, and
// the atom list made from a chain.
#include "backbone/model_chain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace vornask;

namespace {

Atom atom(const char* name, float x) {
  Atom a;
  a.name = name;
  a.xyz = {x, x + 0.5f, x + 0.25f};
  return a;
}

Residue residue(const char* letter, std::vector<Atom> atoms) {
  Residue r;
  r.name = letter;
  r.atoms = std::move(atoms);
  return r;
}

TEST(ModelChain, ResiduesWithNCaCInModelOrderAcrossChains) {
  Model m;
  Chain a, b;
  a.residues.push_back(residue("G", {atom(" N  ", 1), atom(" CA ", 2), atom(" C  ", 3), atom(" O  ", 4)}));
  // No C: left out.
  a.residues.push_back(residue("A", {atom(" N  ", 5), atom(" CA ", 6), atom(" CB ", 7)}));
  // Two CA (alternate locations): the last one; no O: o stays at the origin; unknown letter.
  a.residues.push_back(residue("B", {atom(" N  ", 8), atom(" CA ", 9), atom(" CA ", 10), atom(" C  ", 11)}));
  // Second chain; an empty name reads as 'X'; a short coordinate list counts as a missing atom.
  b.residues.push_back(residue("", {atom(" N  ", 12), atom(" CA ", 13), atom(" C  ", 14)}));
  Residue shortC = residue("W", {atom(" N  ", 15), atom(" CA ", 16), atom(" C  ", 17)});
  shortC.atoms[2].xyz.resize(2);
  b.residues.push_back(shortC);
  b.residues.push_back(residue("P", {atom(" C  ", 18), atom(" N  ", 19), atom("CA  ", 20), atom(" CA ", 21)}));
  m.chains = {a, b};

  const std::vector<point3f> ch = backboneChain(m);
  ASSERT_EQ(ch.size(), 4u);
  const float wantCa[4] = {2, 10, 13, 21};
  const float wantN[4] = {1, 8, 12, 19};
  const float wantC[4] = {3, 11, 14, 18};
  const char wantAa[4] = {'G', 'B', 'X', 'P'};
  const int wantIndex[4] = {5, 0, 0, 12};
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(ch[r].ca.x, wantCa[r]);
    EXPECT_EQ(ch[r].ca.y, wantCa[r] + 0.5f);
    EXPECT_EQ(ch[r].ca.z, wantCa[r] + 0.25f);
    EXPECT_EQ(ch[r].n.x, wantN[r]);
    EXPECT_EQ(ch[r].c.x, wantC[r]);
    EXPECT_EQ(ch[r].aa, wantAa[r]);
    EXPECT_EQ(ch[r].aaIndex, wantIndex[r]);
    EXPECT_EQ(ch[r].ssPred, ' ');
    EXPECT_EQ(ch[r].hbPartner[0], -1);
  }
  EXPECT_EQ(ch[0].o.x, 4.0f);
  EXPECT_EQ(ch[1].o.x, 0.0f);
  EXPECT_TRUE(backboneChain(Model{}).empty());
}

TEST(ModelChain, PoseListsNCaCOfEveryResidue) {
  std::vector<point3f> ch(2);
  ch[0].n = setv(1, 0, 0);
  ch[0].ca = setv(2, 0, 0);
  ch[0].c = setv(3, 0, 0);
  ch[1].n = setv(4, 0, 0);
  ch[1].ca = setv(5, 0, 0);
  ch[1].c = setv(6, 1, 2);
  std::vector<poseCoord> pose(7);
  std::vector<boneinfo> bone(1);
  bone[0].sstype = 2;
  backbonePose(ch, pose, bone);
  ASSERT_EQ(pose.size(), 6u);
  ASSERT_EQ(bone.size(), 2u);
  const char* elts[3] = {"N", "CA", "C"};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(pose[k].xyz[0], static_cast<float>(k + 1));
    EXPECT_EQ(pose[k].elt, elts[k % 3]);
  }
  EXPECT_EQ(pose[5].xyz, (std::vector<float>{6, 1, 2}));
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(bone[r].sstype, 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bone[r].atomIndex[k], 3 * r + k);
  }
}

}  // namespace
