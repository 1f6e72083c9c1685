// The columnar atom table: equal to the reader's Model on real and awkward files, selections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/atom_table.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/structure_file.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

namespace {

// Compares two Models chain by chain, residue by residue and atom by atom; the size checks are
// ASSERTs so that a length mismatch stops the comparison before the loops below index past the
// shorter list, and `what` labels every failure with the file and read mode.
void expectSameModel(const Model& a, const Model& b, const std::string& what) {
  ASSERT_EQ(a.chains.size(), b.chains.size()) << what;
  for (std::size_t c = 0; c < a.chains.size(); ++c) {
    const Chain& ca = a.chains[c];
    const Chain& cb = b.chains[c];
    EXPECT_EQ(ca.id, cb.id) << what;
    ASSERT_EQ(ca.residues.size(), cb.residues.size()) << what << " chain " << c;
    for (std::size_t r = 0; r < ca.residues.size(); ++r) {
      const Residue& ra = ca.residues[r];
      const Residue& rb = cb.residues[r];
      EXPECT_EQ(ra.num, rb.num);
      EXPECT_EQ(ra.icode, rb.icode);
      EXPECT_EQ(ra.name, rb.name);
      ASSERT_EQ(ra.atoms.size(), rb.atoms.size()) << what << " residue " << ra.num;
      ASSERT_EQ(ra.heavyatoms.size(), rb.heavyatoms.size()) << what << " residue " << ra.num;
      // Pass 0 walks `atoms` and pass 1 walks `heavyatoms`, applying the same field checks to both
      // lists.
      for (int list = 0; list < 2; ++list) {
        const auto& la = list ? ra.heavyatoms : ra.atoms;
        const auto& lb = list ? rb.heavyatoms : rb.atoms;
        for (std::size_t i = 0; i < la.size(); ++i) {
          EXPECT_EQ(la[i].serial, lb[i].serial);
          EXPECT_EQ(la[i].altloc, lb[i].altloc);
          EXPECT_EQ(la[i].record, lb[i].record);
          EXPECT_EQ(la[i].name, lb[i].name);
          EXPECT_EQ(la[i].B, lb[i].B);
          // Coordinates are compared exactly, not within a tolerance, so every route into and out
          // of the table must keep the reader's float values bit for bit.
          EXPECT_EQ(la[i].xyz, lb[i].xyz);
        }
      }
    }
  }
}

}  // namespace

// Five files, each read with hydrogens dropped (readpdbstructurex) and kept (readpdbstructure),
// give ten cases; the table read gets the same `dropH` flag so the two results stay comparable.
TEST(AtomTable, RebuildsTheReadersModelOnRealFiles) {
  for (const char* name : {"1A8O.pdb", "2BEG.pdb", "1LCD.pdb", "pept.pdb", "disordered.pdb"}) {
    for (bool dropH : {true, false}) {
      const std::string path = vk_test::dataFile(name);
      Model direct;
      if (dropH)
        readpdbstructurex(path.c_str(), direct);
      else
        readpdbstructure(path.c_str(), direct);
      AtomTable table;
      ASSERT_TRUE(readPdbAtomTable(path.c_str(), table, dropH));
      Model rebuilt;
      appendModel(table, rebuilt);
      expectSameModel(direct, rebuilt, std::string(name) + (dropH ? " x" : " h"));
      // And through the Model-to-table path.
      AtomTable fromModel;
      // A second route builds the table from the already-read Model rather than from the file;
      // both routes must rebuild the same Model.
      atomTableFromModel(direct, fromModel);
      Model again;
      appendModel(fromModel, again);
      expectSameModel(direct, again, std::string(name) + " via model");
      // Beyond rebuilding equal Models, the two tables themselves must agree in their coordinate
      // and residue-number columns.
      EXPECT_EQ(fromModel.xyz, table.xyz);
      EXPECT_EQ(fromModel.resNum, table.resNum);
    }
  }
}

TEST(AtomTable, AwkwardGroupingShortLinesAndExtraColumns) {
  // Chain A ends in residue 7 and chain B starts with residue 7 (the residue moves to chain B and
  // chain A is left with only residue 6); a 60-character line inherits the previous B; the
  // residue's code comes from its last line ([BALA] gives none); a hydrogen is dropped.
  const std::string text =
      "ATOM      1  N   GLY A   6       1.000   2.000   3.000  0.50 11.00           N\n"
      "ATOM      2  CA  GLY A   6       1.500   2.500   3.500  0.75 12.00           C\n"
      "ATOM      3  CA AALA A   7A      4.000   5.000   6.000  0.60 13.00           C\n"
      "ATOM      4  H   ALA A   7A      0.000   0.000   0.000  1.00 14.00           H\n"
      "ATOM      5  CB BALA B   7A      7.000   8.000   9.000  0.40\n"
      "HETATM    6  O   HOH B   8      -1.000  -1.000  -1.000  1.00 30.00           O\n"
      "ATOM      7  O   SER B   9      -2.000  -3.000  -4.000  1.00 15.00           O\n";
  const std::string file = vk_test::writeTempText("awkward.pdb", text);
  Model direct;
  readpdbstructurex(file.c_str(), direct);
  AtomTable t;
  // The default third argument is checked against readpdbstructurex, so on this input it drops
  // hydrogens just as that reader does.
  ASSERT_TRUE(readPdbAtomTable(file.c_str(), t));
  Model rebuilt;
  appendModel(t, rebuilt);
  expectSameModel(direct, rebuilt, "awkward");

  // Seven lines give five atoms: the hydrogen (serial 4) and the HETATM water (serial 6) are not
  // kept, as the serial column below confirms.
  ASSERT_EQ(t.atomCount(), 5u);
  ASSERT_EQ(t.chainCount(), 2u);
  EXPECT_EQ(t.chainId, (std::vector<std::string>{"A", "B"}));
  // Holds one entry per chain plus a final end: chain A owns residues [0,1) and chain B owns
  // [1,3), so residue 7 is counted only in chain B.
  EXPECT_EQ(t.chainResBegin, (std::vector<uint32_t>{0, 1, 3}));
  EXPECT_EQ(t.resNum, (std::vector<int32_t>{6, 7, 9}));
  EXPECT_EQ(t.resIcode, (std::vector<char>{' ', 'A', ' '}));
  // The code is taken from a residue's last line: 'G' for GLY, 'S' for SER, and '\0' for residue
  // 7, whose last line is the [BALA] one.
  EXPECT_EQ(t.resCode, (std::vector<char>{'G', '\0', 'S'}));
  EXPECT_EQ(std::string(t.resName.begin(), t.resName.end()), "GLYALASER");
  // These are per-residue atom offsets ending with atomCount: residue 0 owns atoms 0–1, residue 1
  // owns 2–3 and residue 2 owns atom 4.
  EXPECT_EQ(t.resAtomBegin, (std::vector<uint32_t>{0, 2, 4, 5}));
  EXPECT_EQ(t.atomResidue, (std::vector<int32_t>{0, 0, 1, 1, 2}));
  // The short line (serial 5) has no B column and gets 13 from serial 3, not 14 from the dropped
  // hydrogen, so the value is inherited from the last kept atom; that line's 0.40 occupancy is
  // still read.
  EXPECT_EQ(t.b, (std::vector<float>{11.0f, 12.0f, 13.0f, 13.0f, 15.0f}));
  EXPECT_EQ(t.occupancy, (std::vector<float>{0.5f, 0.75f, 0.6f, 0.4f, 1.0f}));
  EXPECT_EQ(t.serial, (std::vector<int32_t>{1, 2, 3, 5, 7}));
  // The length argument builds the five characters blank, blank, A, B, blank.
  EXPECT_EQ(std::string(t.altloc.begin(), t.altloc.end()), std::string("  AB ", 5));

  // Three floats per atom is the largest number that any selection can write.
  std::vector<float> out(3 * t.atomCount());
  struct Case {
    const char* sel;
    std::size_t count;
    float firstX;
  };
  // "ca" matches the two CA atoms, and the first one (serial 2) has x 1.5; "backbone" matches N,
  // both CA and the SER O; "heavy" and "all" both give all five atoms, because the hydrogen is
  // already gone. Each of the last three starts with N at x 1.0.
  for (const Case& c : {Case{"ca", 2, 1.5f}, Case{"backbone", 4, 1.0f}, Case{"heavy", 5, 1.0f},
                        Case{"all", 5, 1.0f}}) {
    AtomSelection sel;
    ASSERT_TRUE(parseAtomSelection(c.sel, sel));
    // With a null buffer the call still returns the count; the second call fills `out`, which is
    // shared by all cases, so out[0] always holds the current case's value.
    EXPECT_EQ(selectedCoordinates(t, sel, nullptr), c.count) << c.sel;
    EXPECT_EQ(selectedCoordinates(t, sel, out.data()), c.count) << c.sel;
    EXPECT_EQ(out[0], c.firstX) << c.sel;
  }
  AtomSelection sel;
  // Selection names are matched exactly, so upper case and the empty string are both rejected.
  EXPECT_FALSE(parseAtomSelection("CA", sel));
  EXPECT_FALSE(parseAtomSelection("", sel));
}

TEST(AtomTable, UnreadableAndEmptyInputs) {
  AtomTable t;
  // A value planted before the failed read shows that a failure leaves the table empty.
  t.b.push_back(1.0f);
  // Captures the failed read's printed message only to keep it off the console; the captured text
  // is thrown away.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(readPdbAtomTable("/nonexistent/x.pdb", t));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(t.atomCount(), 0u);
  // A file with only a HETATM water and END is a successful read of zero atoms, and it rebuilds
  // into a Model with no chains.
  const std::string empty =
      vk_test::writeTempText("empty.pdb", "HETATM    1  O   HOH A   1       0.000   0.000   0.000\nEND\n");
  ASSERT_TRUE(readPdbAtomTable(empty.c_str(), t));
  EXPECT_EQ(t.atomCount(), 0u);
  EXPECT_EQ(t.chainCount(), 0u);
  Model m;
  appendModel(t, m);
  EXPECT_TRUE(m.chains.empty());
}

// The generic reader covers PDB, plain mmCIF and gzip-compressed mmCIF, and each must rebuild the
// Model that readStructure gives.
TEST(AtomTable, EveryStructureFormatGivesReadStructuresModel) {
  for (const char* name : {"1A8O.pdb", "2BEG.pdb", "cif/1A8O.cif", "cif/2BEG.cif.gz", "cif/1LCD.cif.gz"}) {
    const std::string path = vk_test::dataFile(name);
    Model direct;
    ASSERT_TRUE(readStructure(path, direct)) << name;
    AtomTable table;
    std::string reason;
    ASSERT_TRUE(readAtomTable(path.c_str(), table, reason)) << name << ": " << reason;
    Model rebuilt;
    appendModel(table, rebuilt);
    expectSameModel(direct, rebuilt, name);
  }
  AtomTable pdb;
  std::string reason;
  // Files that hold no structure say why and leave the table empty.
  for (const char* name : {"cif/4Q9R_min.cif", "cif/1MOM_min.cif", "density/le.mrc"}) {
    EXPECT_FALSE(readAtomTable(vk_test::dataFile(name).c_str(), pdb, reason)) << name;
    EXPECT_FALSE(reason.empty()) << name;
    EXPECT_EQ(pdb.atomCount(), 0u) << name;
  }
}

TEST(AtomTable, ResidueNamesAndHydrogensByName) {
  AtomTable t;
  // The builder appends into `t` in a fixed order: atoms first, then closeResidue with the residue
  // number, then closeChain with the chain id.
  AtomTableBuilder b(t);
  const float xyz[3] = {0, 0, 0};
  // name, expected hydrogen
  const std::vector<std::pair<std::string, bool>> atoms = {
      {" CA ", false}, {" H  ", true}, {"1HB ", true}, {" D  ", true}, {"HD21", true},
      {"HO5'", true},  {"HG  ", false}, {" OXT", false}, {"DA  ", false}, {" HG1", true}};
  // All ten test names go into one residue named " ALA" with residue number 1.
  for (const auto& [name, hydrogen] : atoms) b.atom(name, "", " ALA", "", xyz, 0, 1, 1);
  b.closeResidue(1);
  b.atom(" P  ", "", "  DA", "", xyz, 0, 1, 2);
  b.closeResidue(2);
  b.closeChain("A");
  ASSERT_EQ(t.residueCount(), 2u);
  // Padded names come back trimmed: " ALA" becomes "ALA" and "  DA" becomes "DA".
  EXPECT_EQ(t.residueName(0), "ALA");
  EXPECT_EQ(t.residueName(1), "DA");
  // Atom indices follow insertion order, so index i is atoms[i]; the P atom of residue 2 is index
  // 10 and is not checked.
  for (std::size_t i = 0; i < atoms.size(); ++i) EXPECT_EQ(t.isHydrogen(i), atoms[i].second) << atoms[i].first;
}
