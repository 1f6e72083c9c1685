// Rotamer placement: the side chain of a residue named by its code, built from its backbone atoms.
#include "rotamer.hpp"

#include <utility>

namespace vornask {

namespace {

using Builder = Rotm (*)(std::vector<float>, std::vector<float>, std::vector<float>);

// Pairs the one-letter and blank-prefixed three-letter spellings of a residue with its builder.
struct BuilderKey {
  const char* one;
  const char* three;
  Builder make;
};

// Searched in order with the first match taken; each of the twenty codes appears once in each
// column.
constexpr BuilderKey kBuilders[] = {
    {"G", " GLY", makeGly}, {"A", " ALA", makeAla}, {"S", " SER", makeSer}, {"C", " CYS", makeCys},
    {"V", " VAL", makeVal}, {"I", " ILE", makeIle}, {"L", " LEU", makeLeu}, {"T", " THR", makeThr},
    {"R", " ARG", makeArg}, {"K", " LYS", makeLys}, {"D", " ASP", makeAsp}, {"E", " GLU", makeGlu},
    {"N", " ASN", makeAsn}, {"Q", " GLN", makeGln}, {"M", " MET", makeMet}, {"H", " HIS", makeHis},
    {"P", " PRO", makePro}, {"F", " PHE", makePhe}, {"Y", " TYR", makeTyr}, {"W", " TRP", makeTrp},
};

}  // namespace

Rotm CalculateRotm(std::string resname, std::vector<float> N, std::vector<float> CA, std::vector<float> C) {
  // Glycine is the starting choice, so a name that matches no row yields only the carbonyl oxygen.
  Builder make = makeGly;
  for (const BuilderKey& key : kBuilders) {
    if (resname == key.one || resname == key.three) {
      make = key.make;
      break;
    }
  }
  // The coordinates were taken by value, so they are moved into the builder rather than copied.
  return make(std::move(N), std::move(CA), std::move(C));
}

}  // namespace vornask
