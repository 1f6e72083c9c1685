// The subcommands read structures faithfully: insertion codes pair by number, alternate
// locations are not mixed, hydrogens are told by element, ligands have their own rows, and
// damaged files are named with their line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "structure/faithful_reading.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"
#include "tool/tool_runner.hpp"

using namespace vornask;
using vk_test::runVornask;
using vk_test::ToolRun;
using Json = nlohmann::json;

TEST(FaithfulCommands, RmsdPairsInsertionCodesByNumber) {
  // CA atoms of 10, 11, 11A, 12; the model's 11A is moved 3 A.
  auto file = [](const std::string& name, float shift) {
    return vk_test::writeTemp(name, {vk_test::atomLine(1, " CA ", ' ', "GLY", 'A', 10, 0, 0, 0),
                                     vk_test::atomLine(2, " CA ", ' ', "GLY", 'A', 11, 3.8f, 0, 0),
                                     vk_test::atomLine(3, " CA ", ' ', "GLY", 'A', 11, 7.6f + shift, 0, 0, 10, 'A'),
                                     vk_test::atomLine(4, " CA ", ' ', "GLY", 'A', 12, 11.4f, 0, 0)});
  };
  const std::string ref = file("icode_ref.pdb", 0), model = file("icode_model.pdb", 3);
  const ToolRun r = runVornask("rmsd --match number --format json " + ref + " " + model);
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = Json::parse(r.out);
  EXPECT_NEAR(j[0]["rmsd"].get<double>(), 1.5, 1e-5);
  EXPECT_EQ(j[0]["pairs"], 4);
}

TEST(FaithfulCommands, AlternateLocationsAreNotMixed) {
  // Every residue has conformers A and B 2 A apart; the second file holds the A atoms only.
  std::vector<std::string> both, onlyA;
  for (int k = 0; k < 6; ++k) {
    const std::string a = vk_test::atomLine(2 * k + 1, " CA ", 'A', "SER", 'A', k + 1, 3.8f * k, 1, 0);
    both.push_back(a);
    both.push_back(vk_test::atomLine(2 * k + 2, " CA ", 'B', "SER", 'A', k + 1, 3.8f * k, 3 + k % 2, 0));
    onlyA.push_back(a);
  }
  const std::string bothPath = vk_test::writeTemp("alt_both.pdb", both), aPath = vk_test::writeTemp("alt_a.pdb", onlyA);
  for (const std::string extra : {"", " --superpose"}) {
    const ToolRun r = runVornask("rmsd --format json" + extra + " " + bothPath + " " + aPath);
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j = Json::parse(r.out);
    EXPECT_LT(j[0]["rmsd"].get<double>(), 1e-6) << extra;
    EXPECT_EQ(j[0]["pairs"], 6) << extra;
  }
  // Every location kept pairs A and B atoms in order.
  const ToolRun r = runVornask("rmsd --altloc all --format json " + bothPath + " " + aPath);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(Json::parse(r.out)[0]["rmsd"].get<double>(), 1.0);
}

TEST(FaithfulCommands, HeavyAtomsCountNoHydrogen) {
  // 1LCD names its hydrogens in four columns (H5'1, HO3'); its element columns tell them.
  const std::string path = vk_test::dataFile("1LCD.pdb");
  ReadOptions withH;
  withH.hydrogens = true;
  AtomTable t;
  std::string reason;
  ASSERT_TRUE(readFaithfulTable(path.c_str(), withH, t, reason)) << reason;
  std::size_t heavy = 0, hydrogens = 0;
  for (std::size_t i = 0; i < t.atomCount(); ++i) (t.isHydrogen(i) ? hydrogens : heavy) += 1;
  ASSERT_GT(hydrogens, 0u);
  const ToolRun r = runVornask("rmsd --atoms heavy --format json " + path + " " + path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out)[0]["pairs"], heavy);
}

TEST(FaithfulCommands, DensityCommandsKnowEveryElementAndGiveLigandsTheirRows) {
  const std::string pdb = vk_test::dataFile("1LCD.pdb"), map = vk_test::scratchPath("1lcd_sim.mrc");
  ToolRun r = runVornask("simulate " + pdb + " -o " + map +
                         " --cell 96 96 96 --cell-grid 48 48 48 --origin-index -20 -20 -20 --resolution 4");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Unknown atom"), std::string::npos) << r.err;
  r = runVornask("rscc -q --resolution 4 --format json " + map + " " + pdb);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Unknown atom"), std::string::npos) << r.err;
  const Json j = Json::parse(r.out);
  std::size_t ions = 0, waters = 0, dna = 0;
  for (const Json& row : j["residues"]) {
    ions += row["name"] == "NA";
    waters += row["name"] == "HOH";
    dna += row["name"] == "DA";
  }
  EXPECT_EQ(ions, 1u);  // the sodium ion of the first model
  EXPECT_GT(waters, 0u);
  EXPECT_GT(dna, 0u);   // nucleotides named as the file names them
}

TEST(FaithfulCommands, DamagedFilesAreNamedWithTheirLine) {
  const std::string good = vk_test::atomLine(1, " CA ", ' ', "GLY", 'A', 1, 1, 2, 3);
  const std::string cut = vk_test::writeTempText("cmd_cut.pdb", good + "\n" + good.substr(0, 40) + "\n");
  const std::string nested =
      vk_test::writeTempText("cmd_nested.pdb", "MODEL        1\n" + good + "\nMODEL        2\n" + good + "\nENDMDL\n");
  for (const std::string command : {"rmsd", "sse"}) {
    ToolRun r = runVornask(command + " " + cut + (command == "rmsd" ? " " + cut : ""));
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_NE(r.err.find(cut + ": line 2: the atom record ends before its coordinates"), std::string::npos) << r.err;
    r = runVornask(command + " " + nested + (command == "rmsd" ? " " + nested : ""));
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find(nested + ": line 3: MODEL record before the ENDMDL"), std::string::npos) << r.err;
  }
  // The options themselves.
  const ToolRun bad = runVornask("sse --altloc AB " + cut);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--altloc"), std::string::npos) << bad.err;
}
