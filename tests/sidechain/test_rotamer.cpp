// Choosing the builder by residue name.
#include "sidechain/rotamer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backbone_fixture.hpp"

using namespace vornask;

namespace {

using sidechain_test::Backbone;
using sidechain_test::Point;

// Exact equality: the same builder on the same backbone must give identical names, coordinates and
// oxygen.
void expectSameRotm(const Rotm& got, const Rotm& want) {
  EXPECT_EQ(got.scname, want.scname);
  EXPECT_EQ(got.scxyz, want.scxyz);
  EXPECT_EQ(got.o, want.o);
}

// The first residue of the fixture structure, or the textbook frame if the file yields none.
Backbone realBackbone() {
  const std::vector<Backbone> all = sidechain_test::fixtureBackbones();
  return all.empty() ? sidechain_test::textbookBackbone() : all.front();
}

// Both the one-letter code and the space-prefixed three-letter code must reach the same builder.
TEST(CalculateRotm, BothKeysOfEveryResidueSelectItsBuilder) {
  struct Key {
    const char* one;
    const char* three;
    Rotm (*make)(Point, Point, Point);
  };
  const Key keys[] = {
      {"G", " GLY", makeGly}, {"A", " ALA", makeAla}, {"S", " SER", makeSer}, {"C", " CYS", makeCys},
      {"V", " VAL", makeVal}, {"I", " ILE", makeIle}, {"L", " LEU", makeLeu}, {"T", " THR", makeThr},
      {"R", " ARG", makeArg}, {"K", " LYS", makeLys}, {"D", " ASP", makeAsp}, {"E", " GLU", makeGlu},
      {"N", " ASN", makeAsn}, {"Q", " GLN", makeGln}, {"M", " MET", makeMet}, {"H", " HIS", makeHis},
      {"P", " PRO", makePro}, {"F", " PHE", makePhe}, {"Y", " TYR", makeTyr}, {"W", " TRP", makeTrp},
  };
  const Backbone bb = realBackbone();
  for (const Key& k : keys) {
    const Rotm want = k.make(bb.n, bb.ca, bb.c);
    SCOPED_TRACE(k.three);
    expectSameRotm(CalculateRotm(k.one, bb.n, bb.ca, bb.c), want);
    expectSameRotm(CalculateRotm(k.three, bb.n, bb.ca, bb.c), want);
  }
  // Tryptophan places ten side-chain atoms, so an empty glycine result cannot pass for it.
  EXPECT_EQ(CalculateRotm("W", bb.n, bb.ca, bb.c).scxyz.size(), 10u);
  EXPECT_EQ(CalculateRotm(" TRP", bb.n, bb.ca, bb.c).scname.size(), 10u);
}

TEST(CalculateRotm, NearMissesGiveTheGlycineResult) {
  const Backbone bb = realBackbone();
  const Rotm gly = makeGly(bb.n, bb.ca, bb.c);
  // Case, spacing and length must match exactly: lowercase, missing or extra blanks and "ALA"
  // without its leading blank all fall back to glycine.
  const char* names[] = {"X",    "TRP",  " trp", "w",     " TRP ", "  TRP", "TRP ", "ATRP",
                         " Trp", "",     " ",    "WW",    "W ",    " W",    "ALA"};
  for (const char* name : names) {
    SCOPED_TRACE(std::string("'") + name + "'");
    const Rotm r = CalculateRotm(name, bb.n, bb.ca, bb.c);
    EXPECT_TRUE(r.scxyz.empty());
    expectSameRotm(r, gly);
  }
  // An embedded NUL is part of the name, not its end.
  expectSameRotm(CalculateRotm(std::string("W\0", 2), bb.n, bb.ca, bb.c), gly);
}

}  // namespace
