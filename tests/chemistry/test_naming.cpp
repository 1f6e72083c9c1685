// Residue codes, residue indices and the element rule of PDB coordinate lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chemistry/naming.hpp"

using namespace vornask;

namespace {

// A coordinate line with the record name, the four-column atom name and the residue name in their
// columns (1-6, 13-16, 18-20), padded to 54 characters.
std::string coordLine(const char* record, const char* name, const char* res) {
  std::string line(54, ' ');
  // Offsets 0, 12 and 17 are PDB columns 1, 13 and 18. The record name is padded with blanks to
  // six characters, so "ATOM" and "HETATM" lines keep the same column layout.
  line.replace(0, 6, std::string(record) + std::string(6 - std::string(record).size(), ' '));
  line.replace(12, 4, name);
  line.replace(17, 3, res);
  return line;
}

// StoAA turns a one-letter code into a three-letter name. Each standard code is checked through
// aminoid's index into aad3, so the two tables must stay in the same order.
TEST(StoAA, StandardCodesAndOthers) {
  const char* codes = "ACDEFGHIKLMNPQRSTVWY";
  for (int i = 0; i < 20; ++i) {
    // aad3 and aad1 share the index order, so each standard code must map to its aad3 name.
    EXPECT_EQ(StoAA(std::string(1, codes[i])), aad3[aminoid(codes[i])]) << codes[i];
  }
  EXPECT_EQ(StoAA("W"), "TRP");
  // Only the twenty uppercase standard letters give a name. Lowercase, two letters, empty, a
  // blank, 'B' and 'U' all give an empty string, even though aminoid('U') returns 25.
  for (const char* other : {"X", "", "AL", "a", " ", "B", "U"}) EXPECT_EQ(StoAA(other), "") << other;
}

// The const char*, std::string and std::vector<char> overloads must give the same id. DNA names
// with one leading blank map to -1..-4 and RNA names with two blanks map to -5..-8. Unrecognised
// names (lowercase, water, misaligned, short or empty) all fall to 23, the same as UNK.
TEST(Aminoid, ThreeLetterNames) {
  const struct {
    const char* name;
    int id;
  } cases[] = {{"ALA", 0},   {"CYS", 1},   {"TYR", 19},  {"XLE", 20},  {"ASX", 21},  {"GLX", 22},
               {"UNK", 23},  {"XAA", 23},  {"SEC", 25},  {"   ", 23},  {" DA", -1},  {" DG", -2},
               {" DC", -3},  {" DT", -4},  {"  A", -5},  {"  G", -6},  {"  C", -7},  {"  U", -8},
               {" DU", 23},  {"  T", 23},  {"ala", 23},  {"HOH", 23},  {"DA ", 23},  {"AL", 23},
               {"", 23}};
  for (const auto& c : cases) {
    EXPECT_EQ(aminoid(c.name), c.id) << "[" << c.name << "]";
    EXPECT_EQ(aminoid(std::string(c.name)), c.id) << "[" << c.name << "]";
    const std::string text(c.name);
    EXPECT_EQ(aminoid(std::vector<char>(text.begin(), text.end())), c.id) << "[" << c.name << "]";
  }
  // Only the first three characters count.
  EXPECT_EQ(aminoid("GLYX"), 5);
  // The vector overload also stops after three characters, so the trailing 'X' is ignored.
  EXPECT_EQ(aminoid(std::vector<char>{'G', 'L', 'Y', 'X'}), 5);
}

TEST(Aminoid, OneLetterCodes) {
  // Each aad1 letter maps back to its own index. 'O' gives 24 and 'U' gives 25. Anything else,
  // including lowercase, NUL and digits, gives 23.
  for (int i = 0; i < 26; ++i) EXPECT_EQ(aminoid(aad1[i]), i == 23 ? 23 : i) << aad1[i];
  EXPECT_EQ(aminoid('O'), 24);
  EXPECT_EQ(aminoid('X'), 23);
  EXPECT_EQ(aminoid('U'), 25);
  for (char c : {'*', ' ', 'a', '\0', '1'}) EXPECT_EQ(aminoid(c), 23) << int(c);
}

// One name2elt case: record name, four-column atom name, residue name and expected element.
struct EltCase {
  const char* record;
  const char* name;
  const char* res;
  const char* elt;
};

// On ATOM lines a leading digit or blank before the atom name is skipped, and names like HD21 or
// HH11 still give H. Atom names starting with 'A' take their element from the residue: ASN, ASX,
// NLE, HIS, HSD, GLN and QQQ resolve them as listed, while ALA and LEU leave "A".
TEST(Name2Elt, AtomRecords) {
  const EltCase cases[] = {
      {"ATOM", " CA ", "ALA", "C"},  {"ATOM", " OD1", "ASP", "O"},  {"ATOM", "1HB ", "ALA", "H"},
      {"ATOM", "12H ", "ALA", "H"},  {"ATOM", "HD21", "ASN", "H"},  {"ATOM", " ZN ", " ZN", "ZN"},
      {"ATOM", " FE ", "HEM", "FE"}, {"ATOM", " Zn ", "ZN", "Zn"},  {"ATOM", " SD ", "MET", "S"},
      {"ATOM", "CL1 ", "LIG", "CL"}, {"ATOM", "C1  ", "LIG", "C"},  {"ATOM", "HG  ", "SER", "H"},
      {"ATOM", "HE2 ", "HIS", "H"},  {"ATOM", "HH11", "ARG", "H"},  {"ATOM", "HA  ", "GLY", "HA"},
      {"ATOM", "1   ", "ALA", ""},   {"ATOM", "    ", "ALA", ""},
      // Ambiguous atoms of ASN/ASP, HIS and GLN/GLU.
      {"ATOM", " AD1", "ASN", "O"},  {"ATOM", " AD2", "ASN", "N"},  {"ATOM", " AD1", "ASX", "O"},
      {"ATOM", " AD1", "NLE", "O"},  {"ATOM", " AD1", "HIS", "N"},  {"ATOM", " AE2", "HIS", "N"},
      {"ATOM", " AE1", "HIS", "C"},  {"ATOM", " AD2", "HIS", "C"},  {"ATOM", " AE1", "HSD", "C"},
      {"ATOM", " AE1", "GLN", "O"},  {"ATOM", " AE2", "GLN", "N"},  {"ATOM", " AE2", "QQQ", "N"},
      {"ATOM", " AE1", "ALA", "A"},  {"ATOM", " AD1", "LEU", "A"},
  };
  // name2elt and name2eltxx must agree on every ATOM case.
  for (const EltCase& c : cases) {
    const std::string line = coordLine(c.record, c.name, c.res);
    EXPECT_EQ(name2elt(line), c.elt) << "[" << c.name << "] in " << c.res;
    EXPECT_EQ(name2eltxx(line), c.elt) << "[" << c.name << "] in " << c.res;
  }
}

// On HETATM lines a two-letter element is kept when the residue names it (CL, ZN, CA) or its
// second letter is lowercase (Cl). "FE" in HEM reads as F. ANISOU and unknown records such as
// "ATOMS?" follow the ATOM rule.
TEST(Name2Elt, OtherRecords) {
  const EltCase cases[] = {
      {"HETATM", " O  ", "HOH", "O"},  {"HETATM", "CL  ", " CL", "CL"}, {"HETATM", "FE  ", "HEM", "F"},
      {"HETATM", " C1 ", "NAD", "C"},  {"HETATM", "1H2 ", "ALA", "H"},  {"HETATM", "ZN  ", " ZN", "ZN"},
      {"HETATM", "Zn  ", " Zn", "ZN"}, {"HETATM", "CA  ", " CA", "CA"}, {"HETATM", " CA ", "ALA", "C"},
      {"HETATM", " OH ", "TYR", "O"},  {"HETATM", "AOH2", "LIG", "O"},  {"HETATM", "Ab  ", "LIG", "b"},
      {"HETATM", "C1 A", "LIG", "C"},  {"HETATM", "Cl A", "LIG", "CL"}, {"HETATM", "1C2 ", "LIG", "C"},
      {"HETATM", "11C ", "LIG", "C"},  {"HETATM", "1   ", "LIG", ""},   {"HETATM", "    ", "LIG", ""},
      {"HETATM", "AO1 ", "FAD", "O"},  {"HETATM", "N1  ", "COA", "N"},  {"HETATM", "1Ab ", "LIG", "AB"},
      {"ANISOU", " CA ", "ALA", "C"},  {"ATOMS?", " CA ", "ALA", "C"},
  };
  for (const EltCase& c : cases) {
    EXPECT_EQ(name2elt(coordLine(c.record, c.name, c.res)), c.elt) << c.record << " [" << c.name << "] in " << c.res;
  }
}

TEST(Name2Elt, ShortLinesReadMissingColumnsAsBlanks) {
  // Column 13 present, residue columns missing.
  EXPECT_EQ(name2elt("ATOM      1  CA"), "C");
  // With no residue columns an ATOM line still reads ZN. The HETATM line below gives Z because no
  // residue name confirms two letters.
  EXPECT_EQ(name2elt("ATOM      1 ZN"), "ZN");
  EXPECT_EQ(name2elt("HETATM    1 ZN"), "Z");
  EXPECT_EQ(name2elt("ATOM"), "");
  EXPECT_EQ(name2elt(""), "");
  // The explicit length keeps the NUL bytes in the string. The element still comes from the atom
  // name field.
  EXPECT_EQ(name2elt(std::string("ATOM  \0\0\0\0\0\0 CA ", 16)), "C");
}

}  // namespace
