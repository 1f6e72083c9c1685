// Writing a Model as PDB ATOM lines: the line format, widened fields, output names, round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;
using namespace vornask::detail;

using vk_test::dataFile;
using vk_test::readLines;

namespace {

// Builds an ATOM record with only the name, alternate location and coordinates set; the alternate
// location defaults to a blank.
Atom makeAtom(const char* name, float x, float y, float z, const char* altloc = " ") {
  Atom a;
  a.record = "ATOM  ";
  a.name = name;
  a.altloc = altloc;
  a.xyz = {x, y, z};
  return a;
}

// The one-letter code becomes the three-letter name column on output: LineFormat shows "A" as ALA,
// "W" as TRP, and both "" and "X" as a blank name.
Residue makeResidue(int num, const char* code, std::vector<Atom> atoms, const char* icode = " ") {
  Residue r;
  r.num = num;
  r.name = code;
  r.icode = icode;
  r.atoms = std::move(atoms);
  return r;
}

// Every TextOut result is checked against snprintf with the same width and precision, so rounding,
// signs and overflowing widths must match printf exactly.
TEST(TextOut, FixedPointMatchesPrintf) {
  const vk_test::InScratchDir scratch;
  const char* path = "fmt_textout.txt";
  std::vector<std::pair<float, int>> values;
  // Ties of the decimal rounding, negative zero, values that round to zero, widths exceeded.
  for (float v : {0.0f, -0.0f, 0.0625f, -0.0625f, 0.125f, 2.5f, 0.0005f, -0.0004f, 1.0005f, 999.9995f, -1000.0f,
                  123456.789f, 1e10f, -3.4e38f, 1e-30f, 0.005f, 0.015f, 0.025f})
    for (int d : {0, 2, 3, 6}) values.push_back({v, d});
  // A fixed seed makes the 22000 generated cases the same on every run.
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> coord(-9999.0f, 9999.0f);
  // These 20000 coordinates lie in the range of a PDB coordinate field, with 2 and 3 decimals in
  // turn.
  for (int i = 0; i < 20000; ++i) values.push_back({coord(gen), 2 + i % 2});
  // Integers below 4096 scaled by 2^-k for k from 0 to 11 are exact binary fractions. Many of them
  // fall exactly halfway between two three-decimal values, as 0.0625 does, which tests the tie
  // rule.
  for (int i = 0; i < 2000; ++i) values.push_back({std::ldexp(float(gen() % 4096), -int(gen() % 12)), 3});
  std::string expected;
  {
    // TextOut lives in an inner scope so it is closed before readText reads the file back.
    TextOut out(path);
    ASSERT_TRUE(out.ok());
    char buf[512];
    for (const auto& [v, d] : values) {
      out.fixed(v, d, 8);
      out.newline();
      // The float is widened to double for snprintf, just as a float passed to printf would be.
      std::snprintf(buf, sizeof buf, "%8.*f\n", d, double(v));
      expected += buf;
    }
    // A double that is not a float goes the general way.
    out.fixed(0.1, 3, 1);
    out.fixed(std::nan(""), 2, 6);
    // The expected value is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // in an int.
    out.integer(-2147483648LL, 12);
    // Zero at width 0 still prints the single character "0".
    out.integer(0, 0);
    // A width smaller than the text does not cut it: "abc" at width 2 stays "abc", and at width 5
    // it becomes "  abc".
    out.right("abc", 2);
    out.right("abc", 5);
    // No newline follows the last piece, so the expected text ends right after "  abc".
    EXPECT_TRUE(out.close());
    std::snprintf(buf, sizeof buf, "0.100%6.2f%12d0abc  abc", std::nan(""), -2147483647 - 1);
    expected += buf;
  }
  EXPECT_EQ(vk_test::readText(path), expected);
}

TEST(PdbWriter, LineFormat) {
  const vk_test::InScratchDir scratch;
  Model m;
  Chain a;
  a.id = "A";
  std::vector<Atom> atoms;
  // Eleven identical atoms come before CA, so CA gets serial 12 and tests a two-digit,
  // right-aligned serial.
  for (int i = 0; i < 11; ++i) atoms.push_back(makeAtom(" N  ", 0, 0, 0));
  atoms.push_back(makeAtom(" CA ", 1.5f, -2.25f, 10.0f));
  a.residues.push_back(makeResidue(3, "A", atoms));
  a.residues.push_back(makeResidue(52, "W", {makeAtom(" CB ", -1.0f, 2.0f, 3.0f, "A")}, "A"));
  a.residues.push_back(makeResidue(53, "", {makeAtom(" O  ", 0, 0, 0)}));
  a.residues.push_back(makeResidue(54, "X", {makeAtom(" ZN ", 0.0004f, -0.0004f, 0.0005f)}));
  m.chains.push_back(a);
  writePDBStructureyy(m, "fmt_line.pdb");
  const std::vector<std::string> lines = readLines("fmt_line.pdb");
  // 12 + 1 + 1 + 1 atom lines and nothing else: the writer adds no TER or END line here.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "ATOM      1  N   ALA A   3       0.000   0.000   0.000");
  EXPECT_EQ(lines[11], "ATOM     12  CA  ALA A   3       1.500  -2.250  10.000");
  // The alternate location "A" goes in the column just before the residue name, and the insertion
  // code "A" goes right after the residue number.
  EXPECT_EQ(lines[12], "ATOM     13  CB ATRP A  52A     -1.000   2.000   3.000");
  EXPECT_EQ(lines[13], "ATOM     14  O       A  53       0.000   0.000   0.000");
  // 0.0004 rounds to 0.000, -0.0004 keeps its sign as -0.000, and 0.0005f lies slightly above
  // 0.0005 as a float, so it rounds up to 0.001.
  EXPECT_EQ(lines[14], "ATOM     15  ZN      A  54       0.000  -0.000   0.001");
}

TEST(PdbWriter, WideFieldsWidenTheLine) {
  const vk_test::InScratchDir scratch;
  Model m;
  Chain c;
  // A two-character chain id takes the chain column and the column before it.
  c.id = "AB";
  // With 100000 atoms, the last serial needs six digits.
  std::vector<Atom> many(100000, makeAtom(" CA ", 1, 2, 3));
  many.back() = makeAtom(" CA ", 12345678.0f, -1000.0f, 10000.5f);
  c.residues.push_back(makeResidue(123456, "G", many));
  m.chains.push_back(c);
  // When an output path is given, the first argument has no effect on where the file goes.
  writePDBStructure("ignored", m, "fmt_wide.pdb");
  const std::vector<std::string> lines = readLines("fmt_wide.pdb");
  ASSERT_EQ(lines.size(), 100000u);
  // Serial 99999 still fits in five columns. Chain "AB" and residue 123456 leave no space between
  // name, chain and number.
  EXPECT_EQ(lines[99998], "ATOM  99999  CA  GLYAB123456       1.000   2.000   3.000");
  // The six-digit serial and the twelve-character x value widen their fields instead of being cut,
  // so every later column shifts right.
  EXPECT_EQ(lines[99999], "ATOM  100000  CA  GLYAB123456 12345678.000-1000.00010000.500");
}

TEST(PdbWriter, EmptyModelFixedNameAndUnwritableOutput) {
  const vk_test::InScratchDir scratch;
  // Removing any old fin.pdb makes the check below see only a file this call created.
  std::remove("fin.pdb");
  Model m;
  // The two-argument form always writes fin.pdb, whatever path it is given; an empty model gives a
  // file of zero bytes.
  writePDBStructure("some/where/else.pdb", m);
  std::ifstream fin("fin.pdb");
  ASSERT_TRUE(fin.good());
  EXPECT_EQ(fin.peek(), std::ifstream::traits_type::eof());

  Chain c;
  c.id = "A";
  c.residues.push_back(makeResidue(1, "A", {makeAtom(" CA ", 1, 2, 3)}));
  m.chains.push_back(c);
  // The second write replaces fin.pdb rather than appending to it, so exactly one line remains.
  writePDBStructure("x.pdb", m);
  EXPECT_EQ(readLines("fin.pdb").size(), 1u);

  ::testing::internal::CaptureStdout();
  // A path that cannot be opened prints one message to stdout for each call and writes nothing.
  writePDBStructureyy(m, "no_such_directory_fmt/out.pdb");
  writePDBStructure("x", m, "no_such_directory_fmt/out.pdb");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error to open the file\nerror to open the file\n");
}

TEST(PdbWriter, RoundTripOfRealFiles) {
  const vk_test::InScratchDir scratch;
  for (const char* name : {"1A8O.pdb", "1LCD.pdb", "2BEG.pdb", "disordered.pdb", "pept.pdb"}) {
    Model first;
    readpdbstructurex(dataFile(name).c_str(), first);
    ASSERT_FALSE(first.chains.empty()) << name;
    const std::string out = std::string("fmt_rt_") + name;
    writePDBStructureyy(first, out);
    Model second;
    readpdbstructurex(out.c_str(), second);
    ASSERT_EQ(second.chains.size(), first.chains.size()) << name;
    // Serials are counted across all chains, since the writer numbers atoms from 1 through the
    // whole model.
    int serial = 0;
    for (std::size_t c = 0; c < first.chains.size(); ++c) {
      const Chain& a = first.chains[c];
      const Chain& b = second.chains[c];
      EXPECT_EQ(b.id, a.id);
      ASSERT_EQ(b.residues.size(), a.residues.size()) << name << " chain " << c;
      for (std::size_t r = 0; r < a.residues.size(); ++r) {
        const Residue& ra = a.residues[r];
        const Residue& rb = b.residues[r];
        EXPECT_EQ(rb.num, ra.num);
        EXPECT_EQ(rb.icode, ra.icode);
        EXPECT_EQ(rb.name, ra.name);
        ASSERT_EQ(rb.atoms.size(), ra.atoms.size());
        for (std::size_t k = 0; k < ra.atoms.size(); ++k) {
          const Atom& x = ra.atoms[k];
          const Atom& y = rb.atoms[k];
          EXPECT_EQ(y.name, x.name);
          EXPECT_EQ(y.altloc, x.altloc);
          EXPECT_EQ(y.serial, ++serial);
          // The writer emits no B-factor, so it reads back as zero.
          EXPECT_EQ(y.B, 0.0f);
          // A tolerance of 0.0005 is half a unit in the third decimal, the most that three-decimal
          // rounding can move a coordinate.
          for (int i = 0; i < 3; ++i) EXPECT_NEAR(y.xyz[i], x.xyz[i], 0.0005f) << name;
        }
      }
    }
  }
}

TEST(PdbWriter, RoundTripKeepsInsertionCodes) {
  const vk_test::InScratchDir scratch;
  Model m;
  Chain a, b;
  a.id = "A";
  b.id = "B";
  a.residues.push_back(makeResidue(52, "S", {makeAtom(" N  ", 1, 2, 3), makeAtom(" CA ", 4, 5, 6)}));
  a.residues.push_back(makeResidue(53, "T", {makeAtom(" N  ", 7, 8, 9)}, "A"));
  a.residues.push_back(makeResidue(54, "T", {makeAtom(" N  ", 7, 8, -9)}, "B"));
  // -1.2344 rounds down to -1.234, 0.0006 rounds up to 0.001, and the float for 99.9995 rounds
  // down.
  b.residues.push_back(makeResidue(1, "K", {makeAtom(" CA ", -1.2344f, 0.0006f, 99.9995f)}));
  m.chains = {a, b};
  writePDBStructureyy(m, "fmt_icode.pdb");
  Model back;
  readpdbstructurex("fmt_icode.pdb", back);
  ASSERT_EQ(back.chains.size(), 2u);
  ASSERT_EQ(back.chains[0].residues.size(), 3u);
  EXPECT_EQ(back.chains[0].residues[1].icode, "A");
  EXPECT_EQ(back.chains[0].residues[2].icode, "B");
  EXPECT_EQ(back.chains[0].residues[2].name, "T");
  EXPECT_EQ(back.chains[1].id, "B");
  const std::vector<float>& xyz = back.chains[1].residues[0].atoms[0].xyz;
  EXPECT_EQ(xyz[0], -1.234f);
  EXPECT_EQ(xyz[1], 0.001f);
  EXPECT_EQ(xyz[2], 99.999f);  // the float nearest 99.9995 lies below it
}

}  // namespace
