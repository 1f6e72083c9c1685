// The faithful reading: grouping by number and insertion code, the reading options, PDB and
// mmCIF agreeing, elements, damaged files reported with their line, and the Model built from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "structure/faithful_reading.hpp"
#include "structure/table_model.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

namespace {

// An ATOM or HETATM line with element columns 77-78 (blank for "") and charge columns 79-80.
std::string line(const char* record, int serial, const char* name, char alt, const char* res, char chain,
                 int num, char icode, float x, const char* element = " C", const char* charge = "  ") {
  // Fixed y = 2, z = 3 and B = 15 let the tests pick atoms by x alone; the element and charge then
  // overwrite columns 77-80 (indices 76-79).
  std::string l = vk_test::atomLine(serial, name, alt, res, chain, num, x, 2, 3, 15, icode, record);
  l.replace(76, 2, element);
  l.replace(78, 2, charge);
  return l;
}

AtomTable read(const std::string& path, const ReadOptions& o = ReadOptions()) {
  AtomTable t;
  std::string reason;
  // EXPECT, not ASSERT, so a failed read shows its reason and the caller still gets the (empty)
  // table.
  EXPECT_TRUE(readFaithfulTable(path.c_str(), o, t, reason)) << path << ": " << reason;
  return t;
}

// Each residue is written as chain, number, optional insertion code, name and atom count, for
// example "A11ASER:1 ". The count is the difference of neighbouring resAtomBegin entries, which
// needs residueCount() + 1 of them.
std::string residues(const AtomTable& t) {
  std::string out;
  for (std::size_t r = 0; r < t.residueCount(); ++r) {
    out += t.chainId[t.resChain[r]] + std::to_string(t.resNum[r]);
    if (t.resIcode[r]) out += t.resIcode[r];
    out += std::string(t.residueName(r)) + ":" + std::to_string(t.resAtomBegin[r + 1] - t.resAtomBegin[r]) + " ";
  }
  return out;
}

// Residues 10, 11, 11A and 12, a water and a zinc ion given without element columns, a
// hydrogen, a residue with alternates and a residue with two names at one place.
std::string mixedFile() {
  return vk_test::writeTemp(
      "faithful_mixed.pdb",
      {line("ATOM  ", 1, " CA ", ' ', "GLY", 'A', 10, ' ', 1),
       line("ATOM  ", 2, " CA ", ' ', "ALA", 'A', 11, ' ', 2),
       line("ATOM  ", 3, "HD21", ' ', "ALA", 'A', 11, ' ', 2, "  "),
       line("ATOM  ", 4, " CA ", ' ', "SER", 'A', 11, 'A', 3),
       line("ATOM  ", 5, " N  ", ' ', "VAL", 'A', 12, ' ', 4, " N"),
       line("ATOM  ", 6, " CA ", 'A', "VAL", 'A', 12, ' ', 5),
       line("ATOM  ", 7, " CA ", 'B', "VAL", 'A', 12, ' ', 6),
       line("ATOM  ", 8, " CB ", 'B', "VAL", 'A', 12, ' ', 7),
       line("ATOM  ", 9, " CA ", 'A', "THR", 'A', 13, ' ', 8),
       line("ATOM  ", 10, " CA ", 'B', "SER", 'A', 13, ' ', 9),
       line("HETATM", 11, "ZN  ", ' ', " ZN", 'A', 101, ' ', 10, "  ", "2+"),
       line("HETATM", 12, " O  ", ' ', "HOH", 'B', 201, ' ', 11, " O"), "END"});
}

}  // namespace

// With every location and hydrogens kept, all 12 atoms stay. 11 and 11A split on the insertion
// code, and a change of name at one number splits 13 THR from 13 SER.
TEST(FaithfulReading, ResiduesByNumberAndInsertionCodeWithEveryColumn) {
  ReadOptions all;
  all.altloc = ReadOptions::Altloc::all;
  all.hydrogens = true;
  const AtomTable t = read(mixedFile(), all);
  EXPECT_EQ(residues(t), "A10GLY:1 A11ALA:2 A11ASER:1 A12VAL:4 A13THR:1 A13SER:1 A101ZN:1 B201HOH:1 ");
  ASSERT_EQ(t.chainCount(), 2u);
  ASSERT_EQ(t.atomCount(), 12u);
  EXPECT_EQ(t.elementOf(2), "H");  // HD21 without element columns
  EXPECT_TRUE(t.isHydrogen(2));
  // Atom 10 has blank element columns yet reads as ZN, and its "2+" charge reads as 2.
  EXPECT_EQ(t.elementOf(10), "ZN");
  EXPECT_EQ(t.charge[10], 2);
  EXPECT_EQ(t.hetatm[10], 1);
  EXPECT_EQ(t.hetatm[0], 0);
  EXPECT_EQ(t.serial[11], 12);
  EXPECT_EQ(t.altloc[6], 'B');
  EXPECT_EQ(t.model[0], 1);
  EXPECT_EQ(t.occupancy[0], 1.0f);
  EXPECT_EQ(t.b[0], 15.0f);
  // xyz is flat with three floats per atom, so index 12 is the x of atom 4, the N of 12 VAL.
  EXPECT_EQ(t.xyz[3 * 4], 4.0f);
  // resCode holds a one-letter code per residue, with '\0' for the zinc residue, which has none.
  EXPECT_EQ(t.resCode[3], 'V');
  EXPECT_EQ(t.resCode[6], '\0');
}

TEST(FaithfulReading, OptionsChooseRecordsLocationsAndHydrogens) {
  const std::string path = mixedFile();
  struct Case {
    const char* what;
    ReadOptions options;
    const char* residues;
  };
  ReadOptions noHet, all, letterB, keepH;
  noHet.hetatm = false;
  all.altloc = ReadOptions::Altloc::all;
  letterB.altloc = ReadOptions::Altloc::letter;
  letterB.altlocLetter = 'B';
  keepH.hydrogens = true;
  // letterB keeps blank locations and those lettered B: at 12 the N, the B CA and CB, at 13 only
  // SER.
  const std::vector<Case> cases = {
      // Default: hydrogen dropped, per atom name the first location, THR kept at 13 and SER dropped.
      {"default", ReadOptions(), "A10GLY:1 A11ALA:1 A11ASER:1 A12VAL:3 A13THR:1 A101ZN:1 B201HOH:1 "},
      {"no hetatm", noHet, "A10GLY:1 A11ALA:1 A11ASER:1 A12VAL:3 A13THR:1 "},
      {"altloc all", all, "A10GLY:1 A11ALA:1 A11ASER:1 A12VAL:4 A13THR:1 A13SER:1 A101ZN:1 B201HOH:1 "},
      {"altloc B", letterB, "A10GLY:1 A11ALA:1 A11ASER:1 A12VAL:3 A13SER:1 A101ZN:1 B201HOH:1 "},
      {"hydrogens", keepH, "A10GLY:1 A11ALA:2 A11ASER:1 A12VAL:3 A13THR:1 A101ZN:1 B201HOH:1 "},
  };
  for (const Case& c : cases) EXPECT_EQ(residues(read(path, c.options)), c.residues) << c.what;
  // The first location of CA at 12 is A, and the letters are kept as read.
  const AtomTable t = read(path);
  EXPECT_EQ(t.altloc[4], 'A');
  EXPECT_EQ(t.xyz[3 * 4], 5.0f);
  // Under the default the hydrogen is dropped, so atoms 4 and 5 are the A CA and the B CB.
  EXPECT_EQ(t.xyz[3 * 5], 7.0f);  // CB of B: the first location of CB
}

TEST(FaithfulReading, ModelsFirstAllOrOneAndHetatmOnlyModels) {
  const std::string path = vk_test::writeTemp(
      "faithful_models.pdb",
      {"MODEL        1", line("HETATM", 1, " C1 ", ' ', "LIG", 'A', 1, ' ', 1), "ENDMDL", "MODEL        2",
       line("HETATM", 2, " C1 ", ' ', "LIG", 'A', 1, ' ', 2), line("ATOM  ", 3, " CA ", ' ', "GLY", 'A', 2, ' ', 3),
       "ENDMDL", "END"});
  ReadOptions all, second, noHet, fifth;
  all.models = ReadOptions::Models::all;
  second.models = fifth.models = ReadOptions::Models::number;
  second.modelNumber = 2;
  fifth.modelNumber = 5;
  noHet.hetatm = false;
  // Only the first model is read by default; its ligand alone forms the table.
  EXPECT_EQ(residues(read(path)), "A1LIG:1 ");
  const AtomTable t = read(path, all);
  EXPECT_EQ(residues(t), "A1LIG:1 A1LIG:1 A2GLY:1 ");
  EXPECT_EQ(t.chainCount(), 2u);  // the models do not share a chain
  EXPECT_EQ(t.model, (std::vector<int32_t>{1, 2, 2}));
  // tableModelNumbers gives each model number once, in file order.
  EXPECT_EQ(tableModelNumbers(t), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(residues(read(path, second)), "A1LIG:1 A2GLY:1 ");
  AtomTable none;
  std::string reason;
  // The default first model holds only HETATM atoms, so with those excluded the read fails; the
  // later model is not used instead.
  EXPECT_FALSE(readFaithfulTable(path.c_str(), noHet, none, reason));
  EXPECT_EQ(reason, "no atoms are kept by the reading options");
  EXPECT_FALSE(readFaithfulTable(path.c_str(), fifth, none, reason));
  EXPECT_EQ(reason, "no atoms of model 5 are kept by the reading options");
}

TEST(FaithfulReading, PdbAndMmcifOfOneEntryGiveTheSameTable) {
  // (The PDB fixture of 2BEG holds its first model only.) The HETATM flags of modified residues
  // are what the two files record differently.
  ReadOptions all;
  all.hydrogens = true;
  for (const char* entry : {"1A8O", "2BEG"}) {
    const AtomTable p = read(vk_test::dataFile(std::string(entry) + ".pdb"), all);
    // The 2BEG entry is read from a gzip-compressed mmCIF file, the 1A8O entry from a plain one.
    const AtomTable c = read(vk_test::dataFile(std::string("cif/") + entry + (entry[0] == '2' ? ".cif.gz" : ".cif")), all);
    ASSERT_EQ(p.atomCount(), c.atomCount()) << entry;
    EXPECT_EQ(residues(p), residues(c)) << entry;
    EXPECT_EQ(p.atomName, c.atomName) << entry;
    EXPECT_EQ(p.altloc, c.altloc) << entry;
    EXPECT_EQ(p.element, c.element) << entry;
    EXPECT_EQ(p.model, c.model) << entry;
    EXPECT_EQ(p.xyz, c.xyz) << entry;
    EXPECT_EQ(p.b, c.b) << entry;
    EXPECT_EQ(p.occupancy, c.occupancy) << entry;
    EXPECT_EQ(p.resIcode, c.resIcode) << entry;
  }
}

// The residue number and chain come from the auth columns (301 and "A"), not from the label ones
// ("." and "B"). The five-letter component id is kept whole, and pdbx_formal_charge gives the
// charges.
TEST(FaithfulReading, LongMmcifComponentIdsAndAuthColumns) {
  const std::string path = vk_test::writeTempText(
      "faithful_long.cif",
      "data_x\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n"
      "_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.auth_seq_id\n_atom_site.auth_comp_id\n"
      "_atom_site.auth_asym_id\n_atom_site.pdbx_formal_charge\n"
      "HETATM 1 C C1 A1LXY B . 1 2 3 301 A1LXY A -1\n"
      "HETATM 2 FE FE FE C . 4 5 6 302 FE A 3\n");
  const AtomTable t = read(path);
  ASSERT_EQ(t.residueCount(), 2u);
  EXPECT_EQ(t.residueName(0), "A1LXY");
  EXPECT_EQ(t.resNum[0], 301);
  EXPECT_EQ(t.chainId[0], "A");
  EXPECT_EQ(t.charge, (std::vector<int8_t>{-1, 3}));
  EXPECT_EQ(t.elementOf(1), "FE");
  EXPECT_EQ(t.name(1), "FE  ");
}

TEST(FaithfulReading, DamagedFilesAreReportedWithTheirLine) {
  const std::string cifHead =
      "data_x\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n"
      "_atom_site.Cartn_y\n_atom_site.Cartn_z\nATOM 1 C CA GLY A 1 1.0 2.0 3.0\n";
  const std::string good = line("ATOM  ", 1, " CA ", ' ', "GLY", 'A', 1, ' ', 1);
  struct Case {
    const char* what;
    std::string text, file, reason;
  };
  const std::vector<Case> cases = {
      {"Cartn_y abc", cifHead + "ATOM 2 C CA GLY A 2 1.0 abc 3.0\n", "bad1.cif",
       "mmCIF file: line 14: _atom_site.Cartn_y is not a number ('abc')"},
      {"Cartn_x ?", cifHead + "ATOM 2 C CA GLY A 2 ? 2.0 3.0\n", "bad2.cif",
       "mmCIF file: line 14: _atom_site.Cartn_x is not a number ('')"},
      {"Cartn_z .", cifHead + "ATOM 2 C CA GLY A 2 1.0 2.0 .\n", "bad3.cif",
       "mmCIF file: line 14: _atom_site.Cartn_z is not a number ('')"},
      {"cut ATOM line", good + "\n" + good.substr(0, 40) + "\n", "bad4.pdb",
       "line 2: the atom record ends before its coordinates (columns 31-54)"},
      {"coordinate text", good + "\n" + good.substr(0, 38) + "     abc" + good.substr(46) + "\n", "bad5.pdb",
       "line 2: coordinate y (columns 39-46) is not a number"},
      {"MODEL without ENDMDL", "MODEL        1\n" + good + "\nMODEL        2\n" + good + "\nENDMDL\n", "bad6.pdb",
       "line 3: MODEL record before the ENDMDL of the model begun on line 1"},
      {"no atoms", "HEADER    nothing\nEND\n", "bad7.pdb", "not a PDB or mmCIF file (no ATOM or HETATM records)"},
  };
  for (const Case& c : cases) {
    const std::string path = vk_test::writeTempText(c.file, c.text);
    AtomTable t;
    std::string reason;
    EXPECT_FALSE(readFaithfulTable(path.c_str(), ReadOptions(), t, reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(t.atomCount(), 0u) << c.what;
  }
}

TEST(FaithfulReading, ElementsInferredFromNames) {
  struct Case {
    const char* name;
    bool hetatm;
    const char* element;
  };
  const std::vector<Case> cases = {
      {" CA ", false, "C"},  {"CA  ", true, "CA"}, {"FE  ", true, "FE"}, {"CL1 ", true, "CL"},
      {"HD21", false, "H"},  {"HO5'", false, "H"}, {"1HB ", false, "H"}, {" D  ", false, "D"},
      {"C1' ", false, "C"},  {"HG  ", true, "HG"}, {"HG  ", false, ""},  {"CD1 ", false, "C"},
      {"    ", false, ""},   {"OE1 ", false, "O"},
  };
  for (const Case& c : cases) {
    char e[2];
    inferElement(c.name, c.hetatm, e);
    // e is not NUL-terminated, so the length is taken from which of its two bytes are set.
    EXPECT_EQ(std::string(e, e[1] ? 2 : e[0] ? 1 : 0), c.element) << c.name << (c.hetatm ? " HETATM" : " ATOM");
  }
}

// Building the Model puts the alternate residues at 13 into one residue and leaves out HD21, so 11
// of the 12 atoms remain. residueNames lists each three-letter name once, in order of first
// appearance.
TEST(TableModel, OneResiduePerPlaceWithoutHydrogensAndWithElements) {
  ReadOptions o;
  o.altloc = ReadOptions::Altloc::all;
  o.hydrogens = true;
  const AtomTable t = read(mixedFile(), o);
  TableModel m;
  buildTableModel(t, m);
  ASSERT_EQ(m.model.chains.size(), 2u);
  const Chain& a = m.model.chains[0];
  // 13 THR and 13 SER (alternate residues at one place) are one residue; HD21 is left out.
  ASSERT_EQ(a.residues.size(), 6u);
  EXPECT_EQ(a.residues[2].icode, "A");
  EXPECT_EQ(a.residues[1].atoms.size(), 1u);
  EXPECT_EQ(a.residues[4].atoms.size(), 2u);
  EXPECT_EQ(a.residues[5].atoms[0].record, "HETATM");
  // A residue's name in the Model is its one-letter code.
  EXPECT_EQ(a.residues[0].name, "G");
  EXPECT_EQ(m.residueNames, (std::vector<std::string>{"GLY", "ALA", "SER", "VAL", "THR", "ZN", "HOH"}));
  ASSERT_EQ(m.pose.size(), 11u);
  EXPECT_EQ(m.pose[0].elt, "C");    // an alpha carbon is carbon, not calcium
  EXPECT_EQ(m.pose[9].elt, "ZN");
  EXPECT_EQ(m.pose[3].elt, "N");
}
