// mmCIF structures: the mapping onto the PDB reader's rules (both forms of an entry give the same
// Model), CIF quoting and text fields, the label fallback, failures naming the line or column,
// format detection by content, and the writer (read back, and read by gemmi).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "structure/cif_writer.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/structure_file.hpp"
#include "support/capture.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

namespace {

// Builds paths to fixtures in the data folder's cif/ subfolder.
std::string cifData(const std::string& name) { return vk_test::dataFile("cif/" + name); }

// Everything a Model holds, as text; serial numbers only when asked (an entry's PDB and mmCIF
// forms number atoms differently, since PDB numbers TER records too).
std::string describe(const Model& m, bool withSerials = true) {
  std::ostringstream s;
  // Nine significant digits are enough to round-trip any float, so two different coordinate values
  // always print differently.
  s.precision(9);
  for (const Chain& c : m.chains) {
    s << "chain [" << c.id << "]\n";
    for (const Residue& r : c.residues) {
      // Brackets around each string field make blanks and empty strings visible in the text.
      s << " res " << r.num << " [" << r.icode << "] [" << r.name << "] heavy " << r.heavyatoms.size() << "\n";
      for (const Atom& a : r.atoms) {
        s << "  [" << a.record << "] ";
        if (withSerials) s << a.serial << " ";
        s << "[" << a.name << "] [" << a.altloc << "] " << a.B;
        for (float v : a.xyz) s << " " << v;
        s << "\n";
      }
    }
  }
  return s.str();
}

// Reads with the hydrogen-dropping PDB reader, the reference that the mmCIF results are held to.
Model pdbModel(const std::string& path) {
  Model m;
  readpdbstructurex(path.c_str(), m);
  return m;
}

// Records a failure when readStructure's result differs from `expectOk`, but returns whatever was
// read in either case.
Model structureOf(const std::string& path, bool expectOk = true) {
  Model m;
  EXPECT_EQ(readStructure(path, m), expectOk) << path;
  return m;
}

// readStructure's result and message on a text given as lines.
struct Outcome {
  bool ok;
  std::string message;
  Model model;
};
// Writes the lines to a scratch file and reads it while capturing stdout, so `message` holds
// exactly what readStructure printed.
Outcome readText(const std::string& name, const std::vector<std::string>& lines) {
  Outcome o;
  const std::string path = vk_test::writeTemp(name, lines);
  o.message = vk_test::captureStdout([&] { o.ok = readStructure(path, o.model); });
  return o;
}

const std::vector<std::string> kHeader = {
    "data_test", "loop_", "_atom_site.group_PDB", "_atom_site.id", "_atom_site.type_symbol",
    "_atom_site.label_atom_id", "_atom_site.label_alt_id", "_atom_site.label_comp_id",
    "_atom_site.label_asym_id", "_atom_site.label_seq_id", "_atom_site.pdbx_PDB_ins_code",
    "_atom_site.Cartn_x", "_atom_site.Cartn_y", "_atom_site.Cartn_z", "_atom_site.occupancy",
    "_atom_site.B_iso_or_equiv", "_atom_site.auth_seq_id", "_atom_site.auth_comp_id",
    "_atom_site.auth_asym_id", "_atom_site.auth_atom_id", "_atom_site.pdbx_PDB_model_num"};

// Takes the header by value so each caller gets its own copy with the rows appended after the
// items.
std::vector<std::string> withRows(std::vector<std::string> rows, std::vector<std::string> header = kHeader) {
  header.insert(header.end(), rows.begin(), rows.end());
  return header;
}

TEST(CifStructure, PdbAndMmcifFormsOfAnEntryGiveTheSameModel) {
  for (const char* entry : {"2BEG", "1LCD"}) {
    const Model fromPdb = pdbModel(vk_test::dataFile(std::string(entry) + ".pdb"));
    const Model fromCif = structureOf(cifData(std::string(entry) + ".cif.gz"));
    ASSERT_FALSE(fromPdb.chains.empty());
    // Serials are left out because the two forms number atoms differently.
    EXPECT_EQ(describe(fromCif, false), describe(fromPdb, false)) << entry;
    // readStructure on the PDB file is readpdbstructurex.
    EXPECT_EQ(describe(structureOf(vk_test::dataFile(std::string(entry) + ".pdb"))), describe(fromPdb));
  }
  // 1A8O: the PDB file gives the selenomethionines as HETATM records, the mmCIF file as ATOM rows;
  // with those records made ATOM records the two forms agree.
  std::vector<std::string> lines = vk_test::readLines(vk_test::dataFile("1A8O.pdb"));
  // Columns 18–20 hold the residue name; "ATOM  " is six characters like "HETATM", so all later
  // columns keep their positions.
  for (std::string& l : lines)
    if (l.compare(0, 6, "HETATM") == 0 && l.compare(17, 3, "MSE") == 0) l.replace(0, 6, "ATOM  ");
  const Model fromPdb = pdbModel(vk_test::writeTemp("1A8O_mse_atoms.pdb", lines));
  const Model fromCif = structureOf(cifData("1A8O.cif"));
  EXPECT_EQ(describe(fromCif, false), describe(fromPdb, false));
  // Serial numbers come from _atom_site.id.
  EXPECT_EQ(fromCif.chains[0].residues[0].atoms[1].serial, 2);
}

TEST(CifStructure, QuotingTextFieldsAndNullValues) {
  // Atom names in every quoting form; residue names of one to three characters.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"\"O5'\"", " O5'"}, {"O5'", " O5'"},     {"'C1\"'", " C1\""}, {"\"A'\"", " A' "},
      {"'A'\"'", " A'\""}, {"'a b'", " a b"},   {"\"?\"", " ?  "},   {"'.'", " .  "},
      {"?", "    "},       {".", "    "},       {"N#1", " N#1"},     {"'it''s'", "it''s"},
  };
  std::vector<std::string> rows;
  // Each row puts the same token in both label_atom_id and auth_atom_id and uses auth_seq_id i+1,
  // so each name becomes its own one-atom residue in chain A, in the order of `names`.
  for (std::size_t i = 0; i < names.size(); ++i)
    rows.push_back("ATOM " + std::to_string(i + 1) + " C " + names[i].first + " . ALA A 1 ? 1 2 3 1 5 " +
                   std::to_string(i + 1) + " ALA A " + names[i].first + " 1");
  // A row split over lines, with a text field as its atom name and a comment between values.
  rows.insert(rows.end(), {"ATOM 99 C", ";XY", ";", ". GLY A 1 ? 1 2 3 1 5 # comment", "99 GLY 'A B' ", ";XY", "; 1"});
  const Outcome o = readText("quoting.cif", withRows(rows));
  ASSERT_TRUE(o.ok) << o.message;
  ASSERT_EQ(o.model.chains.size(), 2u);
  std::size_t k = 0;
  for (const Residue& r : o.model.chains[0].residues) {
    for (const Atom& a : r.atoms) {
      ASSERT_LT(k, names.size());
      EXPECT_EQ(a.name, names[k].second) << names[k].first;
      ++k;
    }
  }
  EXPECT_EQ(k, names.size());
  EXPECT_EQ(o.model.chains[1].id, "A B");
  EXPECT_EQ(o.model.chains[1].residues[0].atoms[0].name, " XY ");
  // GLY is stored as its one-letter code.
  EXPECT_EQ(o.model.chains[1].residues[0].name, "G");
}

TEST(CifStructure, HardQuotingFixtureAndFilesWithoutAtoms) {
  // 1MOM_min: quotes inside quoted values and text fields inside a loop, but no atoms.
  const struct {
    std::string path, reason;
  } cases[] = {{cifData("1MOM_min.cif"), "mmCIF file without _atom_site records"},
               {cifData("4Q9R_min.cif"), "mmCIF file without _atom_site records"}};
  for (const auto& c : cases) {
    Model m;
    bool ok = true;
    const std::string out = vk_test::captureStdout([&] { ok = readStructure(c.path, m); });
    EXPECT_FALSE(ok);
    // Failures print one line: "cannot read a structure from", the path, a colon and the reason.
    EXPECT_EQ(out, "cannot read a structure from " + c.path + ": " + c.reason + "\n");
    EXPECT_TRUE(m.chains.empty());
  }
}

TEST(CifStructure, MappingRules) {
  const Outcome o = readText(
      "mapping.cif",
      withRows({
          "ATOM   1 N  N    . ALA A 1 ? 1.5 2 3 1 10.5 -7    ALA A    N    1",
          "HETATM 2 O  O    . HOH A 1 ? 0 0 0 1 0    -7    HOH A    O    1",  // HETATM: skipped
          "ATOM   3 C  CA   . ALA A 1 ? 1 2 3 1 11   -7    ALA A    CA   2",  // second model: skipped
          "ATOM   4 H  HA   . ALA A 1 ? 1 2 3 1 12   -7    ALA A    HA   1",  // hydrogen: dropped
          "ATOM   5 H  HD21 . ALA A 1 ? 1 2 3 1 12   -7    ALA A    HD21 1",  // second column D: kept
          "ATOM   6 CA CA   . CA  A 1 ? 4 5 6 1 13   -7    CA  A    CA   1",  // calcium: "CA  "
          "ATOM   7 O  OXT  . ALA A 1 ? 4 5 6 1 13   -7    ALA A    OXT  1",  // OXT: dropped
          "ATOM   8 C  CB   A SER A 2 B 7 8 9 1 14   12345 SER XY   CB   1",  // altloc A, icode B
          "ATOM   9 C  CB   B SER A 2 B 7 8 9 1 14   12345 SER XY   CB   1",  // last altloc B: no name
          "ATOM  10 C  CG   . LYS A 3 ? 7 8 9 1 15   -7    LYS ABCD CG   1",  // four-letter chain
          "ATOM  11 C  CB   . LYS A 3 ? 7 8 9 1 15   -7    LYS ABCD CB   1",
      }));
  ASSERT_TRUE(o.ok) << o.message;
  // The chain and residue come from the auth_ columns (-7, XY, 12345) rather than the label ones.
  // Residue -7's name is empty because its last kept row is the calcium, and its CA name is
  // left-aligned. Serial 5 (HD21) is kept and counted heavy.
  EXPECT_EQ(describe(o.model),
            "chain [A]\n"
            " res -7 [ ] [] heavy 3\n"
            "  [ATOM  ] 1 [ N  ] [ ] 10.5 1.5 2 3\n"
            "  [ATOM  ] 5 [HD21] [ ] 12 1 2 3\n"
            "  [ATOM  ] 6 [CA  ] [ ] 13 4 5 6\n"
            "chain [XY]\n"
            " res 12345 [B] [] heavy 2\n"
            "  [ATOM  ] 8 [ CB ] [A] 14 7 8 9\n"
            "  [ATOM  ] 9 [ CB ] [B] 14 7 8 9\n"
            "chain [ABCD]\n"
            " res -7 [ ] [K] heavy 2\n"
            "  [ATOM  ] 10 [ CG ] [ ] 15 7 8 9\n"
            "  [ATOM  ] 11 [ CB ] [ ] 15 7 8 9\n");
  // Without group_PDB, model number and type_symbol: every row, every short name with a blank.
  const Outcome bare = readText("bare.cif", {"data_x", "loop_", "_atom_site.label_atom_id", "_atom_site.auth_comp_id",
                                             "_atom_site.auth_seq_id", "_atom_site.label_asym_id", "_atom_site.Cartn_x",
                                             "_atom_site.Cartn_y", "_atom_site.Cartn_z", "CA ALA 1 A 1 2 3",
                                             "CA ALA 1 A 4 5 6"});
  ASSERT_TRUE(bare.ok) << bare.message;
  EXPECT_EQ(describe(bare.model), "chain [A]\n res 1 [ ] [A] heavy 2\n  [ATOM  ] 0 [ CA ] [ ] 0 1 2 3\n"
                                  "  [ATOM  ] 0 [ CA ] [ ] 0 4 5 6\n");
}

TEST(CifStructure, LabelColumnsServeWhenAuthColumnsAreAbsent) {
  const Model withAuth = structureOf(cifData("1A8O.cif"));
  // The same file with the auth_ columns renamed to items the reader does not know.
  std::vector<std::string> lines = vk_test::readLines(cifData("1A8O.cif"));
  // "_atom_site." is 11 characters, so the replace turns the five characters "auth_" into
  // "xauth_", which hides every auth_ item from the reader.
  for (std::string& l : lines)
    if (l.compare(0, 16, "_atom_site.auth_") == 0) l.replace(11, 5, "xauth_");
  const Model labels = structureOf(vk_test::writeTemp("1A8O_labels.cif", lines));
  // label_ numbers residues from 1 and names chains by entity instance; the grouping is the same.
  ASSERT_EQ(labels.chains.size(), withAuth.chains.size());
  ASSERT_EQ(labels.chains[0].residues.size(), withAuth.chains[0].residues.size());
  // label numbering starts at 1 where the auth numbering of the same residue is 151.
  EXPECT_EQ(labels.chains[0].residues[0].num, 1);
  EXPECT_EQ(withAuth.chains[0].residues[0].num, 151);
  EXPECT_EQ(labels.chains[0].residues[0].atoms[1].name, " CA ");
  // Where both are present, auth_ wins.
  const Outcome both = readText("both.cif", withRows({"ATOM 1 C CA . ALA A 1 ? 1 2 3 1 5 42 GLY Q CB 1"}));
  ASSERT_TRUE(both.ok);
  EXPECT_EQ(describe(both.model), "chain [Q]\n res 42 [ ] [G] heavy 1\n  [ATOM  ] 1 [ CB ] [ ] 5 1 2 3\n");
}

// The values 'loop_', "data_x" and '_atom_site.Cartn_x', and the loop_ inside a text field, are
// plain values; the single item after the atom loop ends it, and atoms in the second data block
// are not read.
TEST(CifStructure, SyntaxBlocksAndSkippedCategories) {
  // Comments, other categories (a loop and single items whose values look like tags and
  // keywords), a second data block whose atoms are not read.
  const Outcome o = readText(
      "blocks.cif",
      {"# leading comment", "", "data_first", "_entry.id 'loop_'", "_struct.title", ";", "_atom_site.fake",
       "loop_ inside a text field", ";", "loop_", "_other.a", "_other.b", "'_atom_site.Cartn_x' \"data_x\"", "x y",
       "loop_", "_atom_site.auth_atom_id", "_atom_site.label_comp_id", "_atom_site.auth_seq_id",
       "_atom_site.auth_asym_id", "_atom_site.Cartn_x", "_atom_site.Cartn_y", "_atom_site.Cartn_z",
       "CA ALA 1 A 1 2 3", "_struct_keywords.text 'after the loop'", "data_second", "loop_", "_atom_site.auth_atom_id",
       "_atom_site.label_comp_id", "_atom_site.auth_seq_id", "_atom_site.auth_asym_id", "_atom_site.Cartn_x",
       "_atom_site.Cartn_y", "_atom_site.Cartn_z", "CA ALA 2 B 1 2 3"});
  ASSERT_TRUE(o.ok) << o.message;
  EXPECT_EQ(describe(o.model), "chain [A]\n res 1 [ ] [A] heavy 1\n  [ATOM  ] 0 [ CA ] [ ] 0 1 2 3\n");
  // One atom given as single items.
  const Outcome single = readText("single.cif", {"data_one", "_atom_site.auth_atom_id CA", "_atom_site.label_comp_id GLY",
                                                 "_atom_site.auth_seq_id 5", "_atom_site.auth_asym_id A",
                                                 "_atom_site.Cartn_x 1", "_atom_site.Cartn_y 2", "_atom_site.Cartn_z 3"});
  ASSERT_TRUE(single.ok) << single.message;
  EXPECT_EQ(describe(single.model), "chain [A]\n res 5 [ ] [G] heavy 1\n  [ATOM  ] 0 [ CA ] [ ] 0 1 2 3\n");
}

TEST(CifStructure, FailuresNameTheLineOrTheColumn) {
  std::vector<std::string> noX = kHeader;
  noX.erase(noX.begin() + 11);
  std::vector<std::string> noChain = kHeader;
  // auth_asym_id is erased at index 18 before label_asym_id at index 8, because erasing the lower
  // index first would move the higher one.
  noChain.erase(noChain.begin() + 18);
  noChain.erase(noChain.begin() + 8);
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string reason;
  } cases[] = {
      {"unterminated quote", withRows({"ATOM 1 C 'CA . ALA A 1 ? 1 2 3 1 5 1 ALA A CA 1"}),
       "mmCIF file: unterminated quoted value on line 22"},
      {"unterminated quote before the loop", {"data_x", "_struct.title \"it's", "loop_"},
       "mmCIF file: unterminated quoted value on line 2"},
      {"unterminated text field", withRows({"ATOM 1 C", ";CA", ". ALA A 1 ? 1 2 3 1 5 1 ALA A CA 1"}),
       "mmCIF file: text field begun on line 23 is not terminated"},
      {"row cut short", withRows({"ATOM 1 C CA . ALA A 1 ? 1 2 3 1 5 1 ALA A CA 1", "ATOM 2 C CB . ALA A 1 1"}),
       "mmCIF file: the _atom_site loop ends inside a row: 28 values for 19 columns"},
      {"missing coordinate", withRows({"ATOM 1 C CA . ALA A 1 1 ? 2 3 1 5 1 ALA A CA 1"}, noX),
       "mmCIF file: the _atom_site records have no _atom_site.Cartn_x column"},
      {"missing chain", withRows({"ATOM 1 C CA . ALA 1 1 ? 1 2 3 1 5 1 ALA CA 1"}, noChain),
       "mmCIF file: the _atom_site records have no _atom_site.auth_asym_id or _atom_site.label_asym_id column"},
      {"value without item", {"data_x", "stray", "loop_"}, "mmCIF file: value stray on line 2 belongs to no item"},
      {"only HETATM rows", withRows({"HETATM 1 O O . HOH A 1 ? 1 2 3 1 5 1 HOH A O 1"}),
       "mmCIF file whose _atom_site records hold no ATOM records"},
      {"plain text", {"hello", "world"}, "not a PDB or mmCIF file (no ATOM records)"},
      {"white space and comments only", {"", "  ", "# data_x"}, "empty file"},
  };
  for (const auto& c : cases) {
    const Outcome o = readText("failure.cif", c.lines);
    EXPECT_FALSE(o.ok) << c.name;
    EXPECT_TRUE(o.model.chains.empty()) << c.name;
    // The expected text uses scratchPath of the same name that readText wrote to.
    EXPECT_EQ(o.message, "cannot read a structure from " + vk_test::scratchPath("failure.cif") + ": " + c.reason + "\n")
        << c.name;
  }
  // A directory and a missing file fail before any parsing, with the system's error text as the
  // reason.
  Outcome dir;
  const std::string folder = vk_test::freshScratchFolder();
  dir.message = vk_test::captureStdout([&] { dir.ok = readStructure(folder, dir.model); });
  EXPECT_FALSE(dir.ok);
  EXPECT_EQ(dir.message, "cannot read a structure from " + folder + ": Is a directory\n");
  dir.message = vk_test::captureStdout([&] { dir.ok = readStructure(folder + "/absent.cif", dir.model); });
  EXPECT_EQ(dir.message, "cannot read a structure from " + folder + "/absent.cif: No such file or directory\n");
}

TEST(CifStructure, FormatIsToldByContent) {
  const std::string cifText = vk_test::readText(cifData("1A8O.cif"));
  const std::string pdbText = vk_test::readText(vk_test::dataFile("1A8O.pdb"));
  const std::string cifAsPdb = vk_test::scratchPath("cif_named.pdb"), pdbAsCif = vk_test::scratchPath("pdb_named.cif");
  ASSERT_TRUE(vk_test::writeBytes(cifAsPdb, cifText.data(), cifText.size()));
  ASSERT_TRUE(vk_test::writeBytes(pdbAsCif, pdbText.data(), pdbText.size()));
  // The format is decided from the content, so swapping the extensions does not change what is
  // detected.
  EXPECT_EQ(detectStructureFile(cifAsPdb).format, StructureFormat::mmcif);
  EXPECT_EQ(detectStructureFile(pdbAsCif).format, StructureFormat::pdb);
  const StructureFileKind gz = detectStructureFile(cifData("1LCD.cif.gz"));
  EXPECT_EQ(gz.format, StructureFormat::mmcif);
  EXPECT_TRUE(gz.compressed);
  EXPECT_EQ(describe(structureOf(cifAsPdb)), describe(structureOf(cifData("1A8O.cif"))));
  EXPECT_EQ(describe(structureOf(pdbAsCif)), describe(pdbModel(vk_test::dataFile("1A8O.pdb"))));
  // A comment and white space before the block, and a block name in capitals.
  EXPECT_EQ(detectStructureFile(vk_test::writeTemp("lead.cif", {"  # c", "", "\tDATA_x"})).format, StructureFormat::mmcif);
  EXPECT_EQ(detectStructureFile(vk_test::writeTemp("dat.cif", {"dat_x"})).format, StructureFormat::pdb);
  EXPECT_EQ(detectStructureFile(vk_test::writeTemp("blank.cif", {" ", ""})).format, StructureFormat::empty);
  EXPECT_EQ(detectStructureFile(vk_test::scratchPath("absent")).format, StructureFormat::unreadable);
  // readStructure appends, as the PDB readers do.
  Model twice;
  ASSERT_TRUE(readStructure(cifData("1A8O.cif"), twice));
  ASSERT_TRUE(readStructure(cifData("1A8O.cif"), twice));
  // 1A8O has one chain, so two reads into the same Model give two chains.
  EXPECT_EQ(twice.chains.size(), 2u);
}

// Runs /usr/bin/python3 with gemmi on `path`; -1 when gemmi cannot be imported.
int gemmiReads(const std::string& path) {
  // The import check runs once per process and its result is cached in a static.
  static const bool available = std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") == 0;
  if (!available) return -1;
  const std::string cmd = "/usr/bin/python3 -c 'import sys, gemmi; s = gemmi.read_structure(sys.argv[1]); "
                          "sys.exit(0 if s[0].count_atom_sites() > 0 else 3)' '" + path + "'";
  const int rc = std::system(cmd.c_str());
  // Decodes std::system's wait status; a process that did not exit normally gives 99.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 99;
}

TEST(CifWriter, OutputReadsBackToTheSameModelAndReadsInGemmi) {
  for (const std::string& source : {vk_test::dataFile("1A8O.pdb"), vk_test::dataFile("disordered.pdb"),
                                    cifData("1LCD.cif.gz"), cifData("2BEG.cif.gz")}) {
    const Model m = structureOf(source);
    const std::string out = vk_test::scratchPath("written.cif");
    ASSERT_TRUE(writeStructureCif(out, m));
    // The read-back comparison includes serials, so the writer must keep them.
    EXPECT_EQ(describe(structureOf(out)), describe(m)) << source;
    const int gemmi = gemmiReads(out);
    if (gemmi == -1) GTEST_SKIP() << "python3-gemmi is not installed";
    EXPECT_EQ(gemmi, 0) << source;
  }
}

TEST(CifWriter, NamesAndValuesThatNeedQuotingReadBack) {
  Model m;
  m.chains.resize(2);
  m.chains[0].id = "A";
  m.chains[1].id = " ";
  // Each name needs care in CIF: blanks, quotes of both kinds, a leading underscore or '#', the
  // null values ? and ., and the word loop.
  const std::vector<std::string> names = {" CA ", "CA  ", "FE  ", " O5'", "HD21", "1CB ", "  C ", " C 1", "'X' ", "\"Q\" ",
                                          "_A  ", "#A  ", " ?  ", " .  ", "loop", " N\"'"};
  Residue r;
  r.num = -12345;
  r.icode = "A";
  r.name = "W";
  int serial = 0;
  for (const std::string& n : names) {
    Atom a;
    a.record = "ATOM  ";
    a.serial = ++serial;
    a.name = n;
    // Odd serials get a blank altloc and even serials get "A".
    a.altloc = serial % 2 ? " " : "A";
    a.B = 0.1f * static_cast<float>(serial);
    // One third, a tiny negative and a large value test that coordinates round-trip with full
    // float precision.
    a.xyz = {1.0f / 3.0f, -1e-7f, 123456.789f};
    r.atoms.push_back(a);
    r.heavyatoms.push_back(a);
  }
  m.chains[0].residues.push_back(r);
  // The second residue reuses `r` cut down to its first atom, with a blank icode and an empty
  // name, in the chain whose id is a single blank.
  r.icode = " ";
  r.name = "";
  r.num = 7;
  r.atoms.resize(1);
  r.heavyatoms.resize(1);
  m.chains[1].residues.push_back(r);
  const std::string out = vk_test::scratchPath("quoted.cif");
  ASSERT_TRUE(writeStructureCif(out, m));
  EXPECT_EQ(describe(structureOf(out)), describe(m)) << vk_test::readText(out);
  const int gemmi = gemmiReads(out);
  if (gemmi == -1) GTEST_SKIP() << "python3-gemmi is not installed";
  EXPECT_EQ(gemmi, 0);
}

TEST(CifWriter, StructuresPastThePdbLimitsAreWrittenAndRead) {
  // 150,000 atoms in two-letter chains, residue numbers past 9999 and atom serials past 99,999.
  Model m;
  const char* names[] = {" N  ", " CA ", " C  ", " O  ", " CB "};
  int serial = 0;
  // 30 chains × 1000 residues × 5 atoms = 150,000 atoms; chain c gets the letter 'A'+c%26 followed
  // by 'a'+c/26, so chain 29 is "Db".
  for (int c = 0; c < 30; ++c) {
    Chain chain;
    chain.id = std::string(1, static_cast<char>('A' + c % 26)) + static_cast<char>('a' + c / 26);
    for (int i = 0; i < 1000; ++i) {
      Residue r;
      // Numbers run from 9000 to 9999, so the last residue of each chain is 9999.
      r.num = 9000 + i;
      r.icode = " ";
      r.name = "A";
      for (const char* n : names) {
        Atom a;
        a.record = "ATOM  ";
        a.serial = ++serial;
        a.name = n;
        a.altloc = " ";
        a.B = static_cast<float>(serial % 97);
        a.xyz = {static_cast<float>(serial) * 0.001f, static_cast<float>(c), static_cast<float>(-i)};
        r.atoms.push_back(a);
      }
      r.heavyatoms = r.atoms;
      chain.residues.push_back(r);
    }
    m.chains.push_back(chain);
  }
  ASSERT_EQ(serial, 150000);
  const std::string out = vk_test::scratchPath("big.cif");
  ASSERT_TRUE(writeStructureCif(out, m));
  const Model back = structureOf(out);
  ASSERT_EQ(back.chains.size(), 30u);
  EXPECT_EQ(back.chains[29].id, "Db");
  EXPECT_EQ(back.chains[29].residues.back().num, 9999);
  EXPECT_EQ(back.chains[29].residues.back().atoms.back().serial, 150000);
  // EXPECT_TRUE on the comparison avoids printing two very large strings if it fails.
  EXPECT_TRUE(describe(back) == describe(m));
}

}  // namespace
