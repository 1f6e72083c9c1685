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
  bool inOrder = false;  // the oracle's residues are REF's in table order (renumbered copy)
};

}  // namespace

// Real entries and perturbed copies of them (noise, swapped symmetric names, deleted residues and
// side chains, CA only, five chains): global and per-residue values as OpenStructure gives them.
TEST(Lddt, AgreesWithOpenStructureOnRealPairs) {
  const RealPair cases[] = {
      {"1A8O_noise", "1A8O_ref.pdb", "1A8O_noise.pdb", false, true},
      {"1A8O_noise_ca", "1A8O_ref.pdb", "1A8O_noise.pdb", true, true},
      {"1A8O_swapped", "1A8O_ref.pdb", "1A8O_swapped.pdb", false, true},
      {"1A8O_swapped_noise", "1A8O_ref.pdb", "1A8O_swapped_noise.pdb", false, true},
      {"1A8O_swapped_sidechains", "1A8O_ref.pdb", "1A8O_swapped_sidechains.pdb", false, true},
      {"1A8O_gaps", "1A8O_ref.pdb", "1A8O_gaps.pdb", false, true},
      {"2BEG_A_noise", "2BEG_A_ref.pdb", "2BEG_A_noise.pdb", false, true},
      {"1LCD_A_models", "1LCD_A_model1.pdb", "1LCD_A_model2.pdb", false, true},
      // Five chains with their inter-chain pairs: the oracle scored them merged into one chain.
      {"2BEG_merged_noise", "2BEG_ref.pdb", "2BEG_noise.pdb", false, true, true},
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
    if (c.inOrder) {
      ASSERT_EQ(o.residues.size(), ref.residueCount());
      for (std::size_t k = 0; k < ref.residueCount(); ++k)
        EXPECT_NEAR(r.residues[k].lddt, o.residues[k].lddt, kTolerance) << "residue " << k;
      continue;
    }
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

namespace {

struct HandAtom {
  const char* name;  // the four-character field
  const char* res;
  int num;
  float x, y, z;
  char chain = 'A';
};

// A table read from ATOM lines (hydrogens kept, so that lDDT itself must leave them out).
AtomTable handTable(const std::string& file, const std::vector<HandAtom>& atoms) {
  std::vector<std::string> lines;
  int serial = 1;
  for (const HandAtom& a : atoms) {
    std::string line = vk_test::atomLine(serial++, a.name, ' ', a.res, a.chain, a.num, a.x, a.y, a.z);
    // The helper writes carbon as the element; hydrogens get their own.
    if (a.name[0] == ' ' && a.name[1] == 'H') line.replace(76, 2, " H");
    lines.push_back(line);
  }
  const std::string path = vk_test::writeTemp(file, lines);
  AtomTable t;
  EXPECT_TRUE(readPdbAtomTable(path.c_str(), t, false)) << path;
  return t;
}

std::vector<std::pair<uint32_t, uint32_t>> samePairs(std::size_t n) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (uint32_t r = 0; r < n; ++r) pairs.emplace_back(r, r);
  return pairs;
}

// Four alpha carbons: 1-2 exactly 15 Å apart (at the radius), 1-3 10 Å, 1-4 just beyond 15 Å.
// In the model 1-2 is 0.5 Å longer and 1-3 1 Å longer: both differences sit on a threshold.
const std::vector<HandAtom> kFourRef = {{" CA ", "GLY", 1, 0, 0, 0},
                                        {" CA ", "GLY", 2, 15, 0, 0},
                                        {" CA ", "GLY", 3, 0, 10, 0},
                                        {" CA ", "GLY", 4, 0, 0, 15.001f}};
const std::vector<HandAtom> kFourModel = {{" CA ", "GLY", 1, 0, 0, 0},
                                          {" CA ", "GLY", 2, 15.5f, 0, 0},
                                          {" CA ", "GLY", 3, 0, 11, 0},
                                          {" CA ", "GLY", 4, 0, 0, 15.001f}};

}  // namespace

// Both the radius and the thresholds are inclusive; OpenStructure gives this pair 7 of 8
// (global 0.875) and per residue 0.875, 1, 0.75 and 0 with 0 distances for the fourth.
TEST(Lddt, RadiusAndThresholdsAreInclusive) {
  const AtomTable ref = handTable("lddt_four_ref.pdb", kFourRef);
  const AtomTable model = handTable("lddt_four_model.pdb", kFourModel);
  for (bool caOnly : {false, true}) {
    LddtOptions options;
    options.caOnly = caOnly;
    const LddtResult r = computeLddt(ref, model, samePairs(4), options);
    EXPECT_EQ(r.considered, 2u);
    EXPECT_EQ(r.preserved, 7u);
    EXPECT_DOUBLE_EQ(r.global, 0.875);
    const uint64_t considered[] = {2, 1, 1, 0}, preserved[] = {7, 4, 3, 0};
    const double lddt[] = {0.875, 1.0, 0.75, 0.0};
    ASSERT_EQ(r.residues.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(r.residues[k].considered, considered[k]) << k;
      EXPECT_EQ(r.residues[k].preserved, preserved[k]) << k;
      EXPECT_DOUBLE_EQ(r.residues[k].lddt, lddt[k]) << k;
      EXPECT_TRUE(r.residues[k].paired);
    }
  }
  // A smaller radius leaves out the 15 Å distance.
  LddtOptions near;
  near.inclusionRadius = 12;
  EXPECT_EQ(computeLddt(ref, model, samePairs(4), near).considered, 1u);
}

// Distances whose model atoms are missing stay considered and are not preserved; a REF residue
// without a partner scores 0; broken or repeated pairs are left out or keep the first partner.
TEST(Lddt, MissingAtomsAndResidues) {
  const AtomTable ref = handTable("lddt_four_ref.pdb", kFourRef);
  const AtomTable model = handTable("lddt_four_model.pdb", kFourModel);
  // Residue 3 unpaired, a repeated pair for residue 1 (to model residue 3, ignored) and indices
  // out of range.
  const std::vector<std::pair<uint32_t, uint32_t>> pairs = {{0, 0}, {0, 2}, {1, 1}, {3, 3}, {9, 0}, {2, 9}};
  const LddtResult r = computeLddt(ref, model, pairs);
  EXPECT_EQ(r.considered, 2u);
  EXPECT_EQ(r.preserved, 4u);  // only 1-2
  EXPECT_DOUBLE_EQ(r.global, 0.5);
  EXPECT_FALSE(r.residues[2].paired);
  EXPECT_EQ(r.residues[2].considered, 1u);
  EXPECT_EQ(r.residues[2].lddt, 0.0);
  EXPECT_DOUBLE_EQ(r.residues[0].lddt, 0.5);

  // A model residue lacking an atom REF has: the CB's distance is not preserved.
  const AtomTable ref2 = handTable("lddt_cb_ref.pdb", {{" CA ", "ALA", 1, 0, 0, 0},
                                                       {" CB ", "ALA", 1, 1.5f, 0, 0},
                                                       {" CA ", "ALA", 2, 5, 0, 0}});
  const AtomTable model2 = handTable("lddt_cb_model.pdb", {{" CA ", "ALA", 1, 0, 0, 0}, {" CA ", "ALA", 2, 5, 0, 0}});
  const LddtResult m = computeLddt(ref2, model2, samePairs(2));
  EXPECT_EQ(m.considered, 2u);
  EXPECT_EQ(m.preserved, 4u);

  // No pair at all: everything considered, nothing preserved, no NaN.
  const LddtResult none = computeLddt(ref, model, {});
  EXPECT_EQ(none.considered, 2u);
  EXPECT_EQ(none.global, 0.0);
  for (const LddtResidueScore& s : none.residues) EXPECT_FALSE(s.paired);
  // Empty tables.
  const LddtResult empty = computeLddt(AtomTable(), AtomTable(), {{0, 0}});
  EXPECT_EQ(empty.considered, 0u);
  EXPECT_EQ(empty.global, 0.0);
  EXPECT_TRUE(empty.residues.empty());
}

// Pairs within one residue and hydrogens are never considered; CA-only keeps the CA pair alone.
TEST(Lddt, HydrogensAndSameResiduePairsLeftOut) {
  const std::vector<HandAtom> ref = {{" CA ", "ALA", 1, 0, 0, 0},
                                     {" CB ", "ALA", 1, 1.5f, 0, 0},
                                     {" HA ", "ALA", 1, 0, 1, 0},
                                     {" CA ", "ALA", 2, 5, 0, 0}};
  std::vector<HandAtom> moved = ref;
  moved[2].x = 40;    // a hydrogen far off
  moved[1].y = 0.3f;  // CB moved within its residue: 1-2 distances change little
  const AtomTable r = handTable("lddt_h_ref.pdb", ref);
  const AtomTable m = handTable("lddt_h_model.pdb", moved);
  const LddtResult all = computeLddt(r, m, samePairs(2));
  EXPECT_EQ(all.considered, 2u);  // CA1-CA2 and CB1-CA2
  EXPECT_EQ(all.preserved, 8u);
  LddtOptions ca;
  ca.caOnly = true;
  EXPECT_EQ(computeLddt(r, m, samePairs(2), ca).considered, 1u);
}

// A model that names OD1 and OD2 of an aspartate the other way round is scored under the naming
// that preserves more distances; a residue without symmetric names gets no such second reading.
TEST(Lddt, SymmetricSideChainNamesAreResolved) {
  auto structure = [](const char* res, bool swapped) {
    const char* od1 = swapped ? " OD2" : " OD1";
    const char* od2 = swapped ? " OD1" : " OD2";
    return std::vector<HandAtom>{{" CA ", res, 1, 0, 0, 0},      {" CB ", res, 1, 1.5f, 0, 0},
                                 {" CG ", res, 1, 2.2f, 1.2f, 0}, {od1, res, 1, 1.6f, 2.3f, 0},
                                 {od2, res, 1, 3.4f, 1.1f, 0},    {" CA ", "GLY", 2, 0, 6, 0},
                                 {" N  ", "GLY", 2, 6, 0, 0}};
  };
  for (const char* res : {"ASP", "ASN"}) {
    SCOPED_TRACE(res);
    const AtomTable ref = handTable("lddt_sym_ref.pdb", structure(res, false));
    const AtomTable model = handTable("lddt_sym_model.pdb", structure(res, true));
    const LddtResult r = computeLddt(ref, model, samePairs(2));
    if (std::string(res) == "ASP") {
      EXPECT_DOUBLE_EQ(r.global, 1.0);
    } else {
      EXPECT_LT(r.global, 0.9);
    }
  }
  // A tie keeps the file's names: the second aspartate (OD1 and OD2 only) has no unambiguous atom,
  // so both readings of the first preserve nothing of the distances that decide, and the swapped
  // names of the first then lose its distances to the second's oxygens (OpenStructure: 36 of 40).
  auto pair = [](bool swapped) {
    return std::vector<HandAtom>{{" CA ", "ASP", 1, 0, 0, 0},      {" CB ", "ASP", 1, 1.5f, 0, 0},
                                 {" CG ", "ASP", 1, 2.2f, 1.2f, 0}, {swapped ? " OD2" : " OD1", "ASP", 1, 1.6f, 2.3f, 0},
                                 {swapped ? " OD1" : " OD2", "ASP", 1, 3.4f, 1.1f, 0},
                                 {" OD1", "ASP", 2, 3, 6, 0},       {" OD2", "ASP", 2, 9, 6, 0}};
  };
  const AtomTable ref = handTable("lddt_tie_ref.pdb", pair(false));
  const AtomTable swapped = handTable("lddt_tie_model.pdb", pair(true));
  EXPECT_DOUBLE_EQ(computeLddt(ref, ref, samePairs(2)).global, 1.0);
  EXPECT_DOUBLE_EQ(computeLddt(ref, swapped, samePairs(2)).global, 0.9);
}

// Coordinates that are not numbers or absurdly far: no crash, and only the sound atoms count.
TEST(Lddt, DamagedCoordinates) {
  const std::string base = vk_test::atomLine(1, " CA ", ' ', "GLY", 'A', 1, 0, 0, 0);
  auto withXyz = [&](int num, const char* xyz) {
    std::string l = vk_test::atomLine(num, " CA ", ' ', "GLY", 'A', num, 0, 0, 0);
    return l.replace(30, 24, xyz);
  };
  const std::vector<std::string> lines = {base, withXyz(2, "     nan   0.000   0.000"),
                                          withXyz(3, "   1e+30   0.000   0.000"),
                                          withXyz(4, "  -1e+30   1e+30  -1e+30"),
                                          withXyz(5, "   3.000   0.000   0.000")};
  const std::string path = vk_test::writeTemp("lddt_damaged.pdb", lines);
  AtomTable t;
  ASSERT_TRUE(readPdbAtomTable(path.c_str(), t, false));
  ASSERT_EQ(t.residueCount(), 5u);
  ASSERT_TRUE(std::isnan(t.xyz[3]));
  ASSERT_GT(t.xyz[6], 1e29f);
  const LddtResult r = computeLddt(t, t, samePairs(5));
  EXPECT_EQ(r.considered, 1u);
  EXPECT_DOUBLE_EQ(r.global, 1.0);
}
