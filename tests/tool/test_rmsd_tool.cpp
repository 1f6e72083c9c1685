// The vornask command: pairing, divisor, output format, exit statuses, and the one-pass reading
// that must agree with converting whole Models.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "structure/fields.hpp"
#include "structure/pdb_reader.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"
#include "tool/rmsd_tool.hpp"

using namespace vornask;

using vk_test::atomLine;
using vk_test::dataFile;
using vk_test::writeTemp;

namespace {

struct RunResult {
  int status;
  std::string out, err;
};

RunResult runTool(const std::string& args) {
  const std::string out = vk_test::scratchPath("tool_out.txt"), err = vk_test::scratchPath("tool_err.txt");
  const std::string cmd = std::string(VORNASK_TOOL_PATH) + " " + args + " >" + out + " 2>" + err;
  const int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, vk_test::readText(out), vk_test::readText(err)};
}

// A chain of `n` residues, each with N, CA, C, O and CB, the CA at (i, 0, 0) + shift.
std::vector<std::string> chainLines(int n, float shiftX, float shiftY = 0.0f) {
  std::vector<std::string> lines;
  int serial = 1;
  for (int i = 1; i <= n; ++i) {
    for (const char* name : {" N  ", " CA ", " C  ", " O  ", " CB "}) {
      const float x = static_cast<float>(i) * 3.8f + shiftX + (name[1] == 'C' && name[2] == 'A' ? 0.0f : 0.5f);
      lines.push_back(atomLine(serial++, name, ' ', "ALA", 'A', i, x, shiftY, 0.0f));
    }
  }
  return lines;
}

// The conversion of a whole Model that the command's one-pass reading must agree with: one Rot per
// residue (side-chain atoms, CA, C, N; the backbone oxygen is recognised but stored nowhere), the
// residue count, and the backbone list of CA, C and N records with elt from name2eltx. `rots` may be
// null when the Rot records are not wanted.
void convertStructure(const Model& model, std::vector<Rot>* rots, int32_t& residueCount,
                      std::vector<poseCoord>& backbone) {
  residueCount = 0;
  for (const Chain& chain : model.chains) {
    for (const Residue& residue : chain.residues) {
      Rot rot;
      for (const Atom& atom : residue.atoms) {
        const std::string& name = atom.name;
        const bool isCA = name == " CA ", isC = name == " C  ", isN = name == " N  ";
        if (!isCA && !isC && !isN && name != " O  ") {
          if (rots) {
            rot.scxyz.push_back(atom.xyz);
            rot.scname.push_back(string_splitxx(name, ' ').front());
          }
          continue;
        }
        if (name == " O  ") continue;
        if (rots) (isCA ? rot.ca : isC ? rot.c : rot.n) = std::vector<float>(atom.xyz);
        poseCoord pc;
        pc.xyz = std::vector<float>(atom.xyz);
        pc.B = atom.B;
        pc.elt = name2eltx(name);
        backbone.push_back(std::move(pc));
      }
      if (rots) rots->push_back(std::move(rot));
      ++residueCount;
    }
  }
}

// The coordinates of the "CA" records of a backbone list, in list order, flat.
std::vector<float> caCoordinates(const std::vector<poseCoord>& backbone) {
  std::vector<float> out;
  for (const poseCoord& p : backbone)
    if (p.elt == "CA") out.insert(out.end(), p.xyz.begin(), p.xyz.begin() + 3);
  return out;
}

float modelRmsd(const std::string& a, const std::string& b) {
  Model m1, m2;
  readpdbstructurex(a.c_str(), m1);
  readpdbstructurex(b.c_str(), m2);
  std::vector<poseCoord> bb1, bb2;
  std::vector<Rot> rots;
  int32_t count = 0, ignored = 0;
  convertStructure(m1, &rots, count, bb1);
  convertStructure(m2, nullptr, ignored, bb2);
  EXPECT_EQ(rots.size(), static_cast<std::size_t>(count));
  return pairedCaRmsd(caCoordinates(bb1), caCoordinates(bb2), count);
}

TEST(RmsdTool, OnePassReadingAgreesWithWholeModelsBitForBit) {
  const std::vector<std::string> files = {dataFile("1A8O.pdb"), dataFile("2BEG.pdb"), dataFile("1LCD.pdb"),
                                          dataFile("disordered.pdb"), dataFile("pept.pdb"),
                                          std::string(VORNASK_EXAMPLES) + "/1LCD_model2.pdb"};
  for (const auto& a : files)
    for (const auto& b : files) {
      CaTrace ta, tb;
      ASSERT_TRUE(readCaTrace(a.c_str(), ta));
      ASSERT_TRUE(readCaTrace(b.c_str(), tb));
      EXPECT_EQ(pairedCaRmsd(ta.ca, tb.ca, ta.residues), modelRmsd(a, b)) << a << " vs " << b;
    }
}

TEST(RmsdTool, RotRecordsHoldSideChainsAndBackboneButNoOxygen) {
  const std::string path = writeTemp("rot.pdb", {atomLine(1, " N  ", ' ', "SER", 'A', 1, 1, 0, 0),
                                                 atomLine(2, " CA ", ' ', "SER", 'A', 1, 2, 0, 0),
                                                 atomLine(3, " C  ", ' ', "SER", 'A', 1, 3, 0, 0),
                                                 atomLine(4, " O  ", ' ', "SER", 'A', 1, 4, 0, 0),
                                                 atomLine(5, " CB ", ' ', "SER", 'A', 1, 5, 0, 0),
                                                 atomLine(6, "HG1A", ' ', "SER", 'A', 1, 6, 0, 0)});
  Model m;
  readpdbstructure(path.c_str(), m);
  std::vector<Rot> rots;
  std::vector<poseCoord> bb;
  int32_t count = 0;
  convertStructure(m, &rots, count, bb);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rots[0].ca, (std::vector<float>{2, 0, 0}));
  EXPECT_EQ(rots[0].n, (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(rots[0].c, (std::vector<float>{3, 0, 0}));
  EXPECT_TRUE(rots[0].o.empty());
  EXPECT_EQ(rots[0].scname, (std::vector<std::string>{"", "HG1A"}));
  ASSERT_EQ(bb.size(), 3u);
  EXPECT_EQ(bb[0].elt, "N");
  EXPECT_EQ(bb[1].elt, "CA");
  EXPECT_EQ(bb[2].elt, "C");
}

TEST(RmsdTool, PrintsTheValueForTheCasesOfItsDefinition) {
  const std::string ten = writeTemp("ten.pdb", chainLines(10, 0));
  struct Case {
    std::string second;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {ten, "0\n"},
      {writeTemp("ten_shift1.pdb", chainLines(10, 1.0f)), "1\n"},
      // Only the first five residues, shifted by 2 Å: sum 20 over a divisor of 10.
      {writeTemp("five_shift2.pdb", chainLines(5, 0.0f, 2.0f)), "1.41421\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = runTool(ten + " " + c.second + " extra-arguments-are-ignored");
    EXPECT_EQ(r.status, 0) << c.second;
    EXPECT_EQ(r.out, c.expected) << c.second;
  }
}

TEST(RmsdTool, ResiduesWithoutCaEnlargeTheDivisorAndConformersPairInOrder) {
  std::vector<std::string> first = chainLines(4, 0);
  first.push_back(atomLine(99, " O  ", ' ', "HOH", 'A', 5, 0, 0, 0));  // a residue without CA
  std::vector<std::string> second = chainLines(4, 0, 3.0f);
  // Sum 4 x 9 = 36 over 5 residues.
  RunResult r = runTool(writeTemp("noca1.pdb", first) + " " + writeTemp("noca2.pdb", second));
  EXPECT_EQ(r.out, "2.68328\n");
  // Swapping the files changes the divisor to 4.
  r = runTool(writeTemp("noca2.pdb", second) + " " + writeTemp("noca1.pdb", first));
  EXPECT_EQ(r.out, "3\n");
  // Two conformers of residue 1: both CAs take a place in the pairing order.
  const std::string alt = writeTemp("alt.pdb", {atomLine(1, " CA ", 'A', "ALA", 'A', 1, 0, 0, 0),
                                                atomLine(2, " CA ", 'B', "ALA", 'A', 1, 0, 0, 0),
                                                atomLine(3, " CA ", ' ', "GLY", 'A', 2, 0, 0, 0)});
  const std::string three = writeTemp("three.pdb", {atomLine(1, " CA ", ' ', "ALA", 'A', 1, 0, 0, 0),
                                                    atomLine(2, " CA ", ' ', "ALA", 'A', 2, 0, 0, 0),
                                                    atomLine(3, " CA ", ' ', "ALA", 'A', 3, 4, 0, 0)});
  r = runTool(alt + " " + three);  // third CA of alt is paired with x = 4: sqrt(16 / 2)
  EXPECT_EQ(r.out, "2.82843\n");
}

TEST(RmsdTool, RealFilesSwappedChangeTheResult) {
  const std::string a = dataFile("1A8O.pdb"), b = dataFile("pept.pdb");
  const RunResult ab = runTool(a + " " + b), ba = runTool(b + " " + a);
  EXPECT_EQ(ab.status, 0);
  EXPECT_EQ(ba.status, 0);
  EXPECT_NE(ab.out, ba.out);
  const RunResult examples = runTool(std::string(VORNASK_EXAMPLES) + "/1LCD_model1.pdb " +
                                     std::string(VORNASK_EXAMPLES) + "/1LCD_model2.pdb");
  EXPECT_EQ(examples.status, 0);
  EXPECT_NE(examples.out, "0\n");
}

TEST(RmsdTool, FailuresAreReportedWithNonZeroStatus) {
  const std::string ok = writeTemp("ok.pdb", chainLines(3, 0));
  const std::string noCa = writeTemp("no_ca.pdb", {atomLine(1, " N  ", ' ', "ALA", 'A', 1, 0, 0, 0)});
  struct Case {
    std::string args;
    int status;
    std::string out;
    std::string err;  // a line standard error must hold; empty: nothing on standard error
  };
  const std::vector<Case> cases = {
      {ok + " /nonexistent/b.pdb", 1, "error to open the file\n",
       "vornask: cannot read /nonexistent/b.pdb: No such file or directory\n"},
      {"/nonexistent/a.pdb " + ok, 1, "error to open the file\n", "vornask: cannot read /nonexistent/a.pdb: "},
      {"/nonexistent/a.pdb /nonexistent/b.pdb", 1, "error to open the file\nerror to open the file\n",
       "vornask: cannot read /nonexistent/b.pdb: "},
      {ok + " /tmp", 1, "error to open the file\n", "vornask: cannot read /tmp: "},
      {ok + " /dev/null", 1, "", "vornask: no structure read from /dev/null: "},
      {writeTemp("blank.pdb", {"REMARK nothing"}) + " " + ok, 1, "", "no structure read from"},
      {ok + " " + writeTemp("empty.pdb", {"HEADER"}), 1, "", "no structure read from"},
      // Structures without any alpha carbon form no pair: not "0", identical.
      {ok + " " + noCa, 1, "", "vornask: no alpha-carbon pair formed: " + noCa + " has no CA atom\n"},
      {noCa + " " + ok, 1, "", "vornask: no alpha-carbon pair formed: " + noCa + " has no CA atom\n"},
      {"", 2, "", "usage: vornask"},
      {ok, 2, "", "usage: vornask"},
  };
  for (const Case& c : cases) {
    const RunResult r = runTool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    if (c.err.empty()) EXPECT_EQ(r.err, "") << c.args;
    else EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
  RunResult help = runTool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: vornask"), std::string::npos);
  RunResult version = runTool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vornask ", 0), 0u);
}

}  // namespace
