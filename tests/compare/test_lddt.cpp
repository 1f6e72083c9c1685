// lDDT against OpenStructure's recorded values on real pairs, and the rules it is built from on
// small hand-made structures.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "compare/lddt.hpp"
#include "structure/atom_table.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

namespace {

constexpr double kTolerance = 1e-4;

AtomTable readTable(const std::string& path) {
  AtomTable t;
  std::string reason;
  EXPECT_TRUE(readAtomTable(path.c_str(), t, reason)) << path << ": " << reason;
  return t;
}

// Residue pairs by chain identifier and residue number (the oracle pairs residues that way).
std::vector<std::pair<uint32_t, uint32_t>> pairsByNumber(const AtomTable& ref, const AtomTable& model) {
  std::map<std::tuple<std::string, int32_t, char>, uint32_t> index;
  for (uint32_t r = 0; r < model.residueCount(); ++r)
    index.emplace(std::make_tuple(model.chainId[model.resChain[r]], model.resNum[r], model.resIcode[r]), r);
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (uint32_t r = 0; r < ref.residueCount(); ++r) {
    auto it = index.find(std::make_tuple(ref.chainId[ref.resChain[r]], ref.resNum[r], ref.resIcode[r]));
    if (it != index.end()) pairs.emplace_back(r, it->second);
  }
  return pairs;
}

struct OracleResidue {
  std::string chain;
  int32_t number;
  double lddt;  // NaN where the oracle leaves the residue out
  int64_t conserved, total;
};
struct OracleCase {
  double global = 0;
  int64_t conserved = 0, total = 0;
  std::vector<OracleResidue> residues;
};

std::map<std::string, OracleCase> readOracle() {
  std::map<std::string, OracleCase> cases;
  std::ifstream in(vk_test::dataFile("compare/lddt_oracle.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string kind, name;
    s >> kind >> name;
    if (kind == "G") {
      s >> cases[name].global >> cases[name].conserved >> cases[name].total;
    } else if (kind == "R") {
      OracleResidue r;
      std::string value;
      s >> r.chain >> r.number >> value >> r.conserved >> r.total;
      r.lddt = value == "nan" ? std::nan("") : std::stod(value);
      cases[name].residues.push_back(r);
    }
  }
  return cases;
}

struct RealPair {
  const char* name;
  const char* ref;
  const char* model;
  bool caOnly;
  bool interChain;
};

}  // namespace

// Real entries and perturbed copies of them (noise, swapped symmetric names, deleted residues and
// side chains, CA only, five chains): global and per-residue values as OpenStructure gives them.
TEST(Lddt, AgreesWithOpenStructureOnRealPairs) {
  const RealPair cases[] = {
      {"1A8O_noise", "1A8O_ref.pdb", "1A8O_noise.pdb", false, true},
      {"1A8O_noise_ca", "1A8O_ref.pdb", "1A8O_noise.pdb", true, true},
      {"1A8O_swapped", "1A8O_ref.pdb", "1A8O_swapped.pdb", false, true},
      {"1A8O_gaps", "1A8O_ref.pdb", "1A8O_gaps.pdb", false, true},
      {"2BEG_A_noise", "2BEG_A_ref.pdb", "2BEG_A_noise.pdb", false, true},
      {"1LCD_A_models", "1LCD_A_model1.pdb", "1LCD_A_model2.pdb", false, true},
      // Five chains without inter-chain pairs: the oracle then scores chain A only (and gives it
      // as the global value), listing the other chains unassessed.
      {"2BEG_noise", "2BEG_ref.pdb", "2BEG_noise.pdb", false, false},
  };
  const auto oracle = readOracle();
  for (const RealPair& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(oracle.count(c.name));
    const OracleCase& o = oracle.at(c.name);
    const AtomTable ref = readTable(vk_test::dataFile(std::string("compare/") + c.ref));
    const AtomTable model = readTable(vk_test::dataFile(std::string("compare/") + c.model));
    LddtOptions options;
    options.caOnly = c.caOnly;
    options.interChain = c.interChain;
    const LddtResult r = computeLddt(ref, model, pairsByNumber(ref, model), options);
    if (c.interChain) {
      EXPECT_NEAR(r.global, o.global, kTolerance) << "considered " << r.considered << " preserved " << r.preserved
                                          << " oracle " << o.conserved << "/" << o.total;
    }
    // The oracle lists the residues present in the model; the others have lDDT 0 here.
    std::map<std::pair<std::string, int32_t>, const OracleResidue*> listed;
    for (const OracleResidue& e : o.residues) listed[{e.chain, e.number}] = &e;
    ASSERT_EQ(r.residues.size(), ref.residueCount());
    std::size_t seen = 0;
    for (std::size_t k = 0; k < ref.residueCount(); ++k) {
      const LddtResidueScore& s = r.residues[k];
      auto it = listed.find({ref.chainId[ref.resChain[k]], ref.resNum[k]});
      if (it == listed.end()) {
        EXPECT_FALSE(s.paired) << "residue " << ref.resNum[k];
        EXPECT_EQ(s.lddt, 0.0);
        continue;
      }
      ++seen;
      const OracleResidue& e = *it->second;
      EXPECT_TRUE(s.paired);
      if (!c.interChain && e.total == 0) continue;
      const double expected = std::isnan(e.lddt) ? 0.0 : e.lddt;
      EXPECT_NEAR(s.lddt, expected, kTolerance) << "residue " << e.chain << e.number << " considered " << s.considered
                                          << " preserved " << s.preserved << " oracle " << e.conserved << "/"
                                          << e.total;
    }
    EXPECT_EQ(seen, o.residues.size());
  }
}
