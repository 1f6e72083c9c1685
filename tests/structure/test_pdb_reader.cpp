// The PDB reader: record selection, residue and chain grouping, alternate locations, short lines.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "structure/pdb_reader.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

using vk_test::atomLine;
using vk_test::dataFile;
using vk_test::writeTemp;

namespace {

std::size_t atomCount(const Model& m) {
  // Counts every atom of every residue of every chain.
  std::size_t n = 0;
  for (const Chain& c : m.chains)
    for (const Residue& r : c.residues) n += r.atoms.size();
  return n;
}

Model read(const std::string& path, bool keepHydrogens = false) {
  Model m;
  if (keepHydrogens)
    readpdbstructure(path.c_str(), m);
  else
    readpdbstructurex(path.c_str(), m);
  return m;
}

// Counts the ATOM lines of the first model the plain way, for comparison with the reader.
std::size_t countFirstModelAtoms(const std::string& path, bool keepHydrogens) {
  std::ifstream in(path);
  std::string line;
  std::size_t n = 0;
  while (std::getline(in, line)) {
    // An ATOM line counts unless columns 14-16 read "OXT" or, when hydrogens are dropped, column
    // 14 is 'H'. HETATM lines are not counted, and counting stops at the first ENDMDL.
    if (line.compare(0, 6, "ATOM  ") == 0 && line.substr(13, 3) != "OXT" && (keepHydrogens || line[13] != 'H')) ++n;
    if (line.compare(0, 6, "ENDMDL") == 0) break;
  }
  return n;
}

TEST(AAtoS, AcceptsBlankOrAAlternateLocationOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" HIS", "H"}, {"AHIS", "H"}, {"BHIS", ""}, {" HOH", ""}, {"  DA", ""}, {" ALA", "A"},
      {"ATYR", "Y"}, {" TRP", "W"}, {" ala", ""}, {"ALA", ""},  {"", ""},     {" ALAX", ""}};
  // Keys are an alternate-location character followed by a residue name. Only a blank or 'A'
  // followed by a known three-letter uppercase name gives a code, so "BHIS", " ala", the
  // three-character "ALA", " ALAX" and the empty key all give "".
  for (const auto& [key, code] : cases) EXPECT_EQ(AAtoS(key), code) << "[" << key << "]";
}

TEST(PdbReader, RealFilesFirstModelOnlyWithoutHydrogensAndOxt) {
  for (const char* name : {"1A8O.pdb", "2BEG.pdb", "1LCD.pdb", "pept.pdb"}) {
    const std::string path = dataFile(name);
    const Model m = read(path);
    EXPECT_EQ(atomCount(m), countFirstModelAtoms(path, false)) << name;
    const Model h = read(path, true);
    EXPECT_EQ(atomCount(h), countFirstModelAtoms(path, true)) << name;
    for (const Chain& c : m.chains)
      for (const Residue& r : c.residues) {
        // With hydrogens dropped, heavyatoms must hold exactly as many atoms as atoms.
        ASSERT_EQ(r.atoms.size(), r.heavyatoms.size());
        for (const Atom& a : r.atoms) {
          EXPECT_NE(a.name[1], 'H');
          EXPECT_NE(a.name.substr(1), "OXT");
          EXPECT_EQ(a.xyz.size(), 3u);
          EXPECT_EQ(a.record, "ATOM  ");
        }
      }
  }
  // 1LCD: DNA chains B and C, then the protein chain A of the first model; DNA names are unknown.
  const Model m = read(dataFile("1LCD.pdb"));
  ASSERT_EQ(m.chains.size(), 3u);
  EXPECT_EQ(m.chains[0].id, "B");
  // The first residue is a nucleotide, which has no one-letter code, so its name is empty.
  EXPECT_EQ(m.chains[0].residues.front().name, "");
  EXPECT_EQ(m.chains[0].residues.front().atoms.front().serial, 1);
  EXPECT_EQ(m.chains[0].residues.front().atoms.front().name, " O5'");
}

TEST(PdbReader, KeepsHydrogensOnlyInAtomsWithReadpdbstructure) {
  const Model h = read(dataFile("2BEG.pdb"), true);
  std::size_t hydrogens = 0;
  for (const Chain& c : h.chains)
    for (const Residue& r : c.residues) {
      for (const Atom& a : r.atoms) hydrogens += a.name[1] == 'H';
      // With hydrogens kept, they appear only in atoms; heavyatoms never holds one.
      for (const Atom& a : r.heavyatoms) EXPECT_NE(a.name[1], 'H');
    }
  EXPECT_GT(hydrogens, 0u);
  EXPECT_EQ(h.chains.size(), 5u);
}

TEST(PdbReader, AlternateLocationsAreKeptAndNameComesFromTheLastLine) {
  const Model m = read(dataFile("disordered.pdb"));
  ASSERT_FALSE(m.chains.empty());
  const auto& residues = m.chains.front().residues;
  const Residue* arg = nullptr;
  for (const Residue& r : residues)
    if (r.num == 27) arg = &r;
  ASSERT_NE(arg, nullptr);
  std::size_t altB = 0;
  // Both alternate locations are kept, with three atoms of residue 27 at location B.
  for (const Atom& a : arg->atoms) altB += a.altloc == "B";
  EXPECT_EQ(altB, 3u);
  // The name comes from the last line's key, which starts with B, so AAtoS gives "".
  EXPECT_EQ(arg->name, "");  // last line carries [BARG]
  EXPECT_EQ(residues.front().name, "M");
}

TEST(PdbReader, GroupsResiduesByNumberAndSplitsChainsAfterTheResidueCheck) {
  const std::vector<std::string> lines = {
      atomLine(1, " N  ", ' ', "ALA", 'A', 99, 1, 2, 3),
      atomLine(2, " CA ", ' ', "ALA", 'A', 100, 1, 2, 3),
      atomLine(3, " CA ", ' ', "GLY", 'A', 100, 1, 2, 3, 10, 'A'),  // insertion code: same residue
      atomLine(4, " CA ", ' ', "SER", 'B', 100, 4, 5, 6),           // chain changes, number does not
      atomLine(5, " CA ", ' ', "SER", 'B', 1, 4, 5, 6),
      atomLine(6, " CA ", ' ', "SER", 'A', 2, 4, 5, 6),             // chain A again: a new Chain
  };
  const Model m = read(writeTemp("grouping.pdb", lines));
  ASSERT_EQ(m.chains.size(), 3u);
  EXPECT_EQ(m.chains[0].id, "A");
  ASSERT_EQ(m.chains[0].residues.size(), 1u);
  EXPECT_EQ(m.chains[0].residues[0].num, 99);
  EXPECT_EQ(m.chains[1].id, "B");
  ASSERT_EQ(m.chains[1].residues.size(), 2u);
  const Residue& r100 = m.chains[1].residues[0];
  EXPECT_EQ(r100.num, 100);
  EXPECT_EQ(r100.atoms.size(), 3u);  // atoms of both chains
  EXPECT_EQ(r100.name, "S");         // from the key of its last line
  EXPECT_EQ(r100.icode, " ");
  EXPECT_EQ(m.chains[2].id, "A");
  EXPECT_EQ(m.chains[2].residues[0].num, 2);
}

TEST(PdbReader, ChainEndingAtDifferentNumberGivesTwoChains) {
  const Model m = read(writeTemp("twochains.pdb", {atomLine(1, " CA ", ' ', "ALA", 'A', 100, 0, 0, 0),
                                                    atomLine(2, " CA ", ' ', "ALA", 'B', 1, 0, 0, 0)}));
  ASSERT_EQ(m.chains.size(), 2u);
  EXPECT_EQ(m.chains[0].residues.size(), 1u);
  EXPECT_EQ(m.chains[1].residues.size(), 1u);
}

TEST(PdbReader, StopsAtEndmdlAndSkipsOtherRecords) {
  const std::vector<std::string> lines = {
      "HEADER    TEST",
      "MODEL        1",
      atomLine(1, " CA ", ' ', "ALA", 'A', 1, 1, 1, 1),
      atomLine(2, " O  ", ' ', "HOH", 'A', 2, 1, 1, 1, 5, ' ', "HETATM"),
      "ATOM1234567 CA  ALA A   3       1.000   1.000   1.000  1.00 10.00",  // not "ATOM  "
      "TER",
      "ENDMDL",
      "MODEL        2",
      atomLine(3, " CA ", ' ', "ALA", 'A', 1, 9, 9, 9),
      "ENDMDL"};
  const Model m = read(writeTemp("models.pdb", lines));
  ASSERT_EQ(m.chains.size(), 1u);
  ASSERT_EQ(atomCount(m), 1u);
  EXPECT_EQ(m.chains[0].residues[0].atoms[0].xyz, (std::vector<float>{1, 1, 1}));
}

TEST(PdbReader, FilesWithNothingAcceptedLeaveTheModelUnchanged) {
  Model m;
  // The preset chain Z shows whether any of the three readings below adds to or clears the Model.
  m.chains.resize(1);
  m.chains[0].id = "Z";
  const std::string het = writeTemp("het.pdb", {atomLine(1, " O  ", ' ', "HOH", 'A', 1, 0, 0, 0, 1, ' ', "HETATM")});
  const std::string hyd = writeTemp("hyd.pdb", {atomLine(1, " H  ", ' ', "ALA", 'A', 1, 0, 0, 0),
                                                atomLine(2, " HA ", ' ', "ALA", 'A', 1, 0, 0, 0)});
  readpdbstructurex(het.c_str(), m);
  // One file holds only a water and the other only hydrogens, so readpdbstructurex accepts nothing
  // from either.
  readpdbstructurex(hyd.c_str(), m);
  testing::internal::CaptureStdout();
  readpdbstructurex("/nonexistent/file.pdb", m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error to open the file\n");
  ASSERT_EQ(m.chains.size(), 1u);
  EXPECT_EQ(m.chains[0].id, "Z");
  Model h;
  // readpdbstructure keeps both hydrogens of the same file.
  readpdbstructure(hyd.c_str(), h);
  EXPECT_EQ(atomCount(h), 2u);
}

TEST(PdbReader, TemperatureFactorOfShortLinesComesFromThePreviousLine) {
  const std::string full = atomLine(1, " N  ", ' ', "ALA", 'A', 1, 1, 2, 3, 42.5f);
  // Cut at 60 characters, the line lacks the B field of columns 61-66.
  const std::string sixty = atomLine(2, " CA ", ' ', "ALA", 'A', 1, 4, 5, 6, 7.0f).substr(0, 60);
  const std::string first60 = atomLine(1, " CA ", ' ', "ALA", 'A', 1, 4, 5, 6, 7.0f).substr(0, 60);
  Model m = read(writeTemp("bshort.pdb", {full, sixty, sixty}));
  const auto& atoms = m.chains[0].residues[0].atoms;
  ASSERT_EQ(atoms.size(), 3u);
  // Both short lines reuse the 42.5 of the full line before them.
  EXPECT_EQ(atoms[1].B, 42.5f);
  EXPECT_EQ(atoms[2].B, 42.5f);
  Model f = read(writeTemp("bfirst.pdb", {first60}));
  // A short first line has no previous line to take B from, so B is 0.
  EXPECT_EQ(f.chains[0].residues[0].atoms[0].B, 0.0f);
  // With carriage returns a 60-character line is 61 long, so its (empty) B field is read: 0.
  Model cr = read(writeTemp("bcr.pdb", {full, sixty}, true, "\r\n"));
  EXPECT_EQ(cr.chains[0].residues[0].atoms[1].B, 0.0f);
  EXPECT_EQ(cr.chains[0].residues[0].atoms[0].B, 42.5f);
}

TEST(PdbReader, LastLineWithoutNewlineAndReadingTwiceDoublesChains) {
  const std::string path = writeTemp("nonl.pdb", {atomLine(1, " CA ", ' ', "ALA", 'A', 1, 1, 1, 1),
                                                  atomLine(2, " CA ", ' ', "GLY", 'A', 2, 2, 2, 2)},
                                     false);
  Model m;
  readpdbstructurex(path.c_str(), m);
  ASSERT_EQ(atomCount(m), 2u);
  EXPECT_EQ(m.chains[0].residues[1].name, "G");
  // A second reading appends rather than replaces, so the chains double.
  readpdbstructurex(path.c_str(), m);
  EXPECT_EQ(m.chains.size(), 2u);
  Model copy = m;
  // The copy is independent: changing its coordinate leaves m's at 1.
  copy.chains[0].residues[0].atoms[0].xyz[0] = 99.0f;
  EXPECT_EQ(m.chains[0].residues[0].atoms[0].xyz[0], 1.0f);
}

TEST(PdbReader, ShortLinesReadMissingFieldsAsEmpty) {
  // The same line cut at every length from 6 characters on: every cut is an accepted ATOM record.
  const std::string full = atomLine(1, " CA ", ' ', "ALA", 'A', 7, 1.5f, 2.5f, 3.5f);
  std::vector<std::string> lines;
  // Cuts run from 6 characters to the full length, one line per length.
  for (std::size_t len = 6; len <= full.size(); ++len) lines.push_back(full.substr(0, len));
  const Model m = read(writeTemp("cuts.pdb", lines));
  EXPECT_EQ(atomCount(m), lines.size());
  // Cuts of up to 21 characters have no chain identifier and cuts of up to 25 no residue number,
  // so the empty chain closes before residue 0 does and holds no residue.
  ASSERT_EQ(m.chains.size(), 2u);
  EXPECT_EQ(m.chains[0].id, "");
  EXPECT_TRUE(m.chains[0].residues.empty());
  ASSERT_EQ(m.chains[1].residues.size(), 2u);
  EXPECT_EQ(m.chains[1].residues[0].num, 0);
  // Cuts of 6 to 25 characters, 20 lines, all parse as residue 0. They are grouped into one
  // residue, which ends up in the second chain although the chain changes at length 22.
  EXPECT_EQ(m.chains[1].residues[0].atoms.size(), 20u);
  const auto& atoms = m.chains[1].residues[1].atoms;
  EXPECT_EQ(atoms.front().name, " CA ");
  // The cut of 26 characters reaches no coordinate column, so all three coordinates read 0.
  EXPECT_EQ(atoms.front().xyz, (std::vector<float>{0, 0, 0}));
  // A line ending inside z: the z field converts as far as it goes.
  const std::size_t zCut = 50 - 26;  // cut of 50 characters: z field "   3" gives 3
  EXPECT_EQ(atoms[zCut].xyz, (std::vector<float>{1.5f, 2.5f, 3.0f}));
  EXPECT_EQ(atoms.back().xyz, (std::vector<float>{1.5f, 2.5f, 3.5f}));
}

}  // namespace
