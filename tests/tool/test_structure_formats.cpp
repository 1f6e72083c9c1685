// The vornask command on PDB and mmCIF files, plain and gzip-compressed, in every combination, and
// on files that hold no structure.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "structure/structure_file.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"
#include "tool/rmsd_tool.hpp"

using namespace vornask;

namespace {

// Exit status of one run of the tool, with its captured stdout and stderr.
struct ToolResult {
  int status;
  std::string out, err;
};

ToolResult runTool(const std::string& a, const std::string& b) {
  const std::string out = vk_test::scratchPath("formats_out.txt"), err = vk_test::scratchPath("formats_err.txt");
  // Runs the built tool through the shell with both paths in single quotes. Output goes to fixed
  // scratch files, which each call overwrites.
  const std::string cmd = std::string(VORNASK_TOOL_PATH) + " '" + a + "' '" + b + "' >" + out + " 2>" + err;
  const int rc = std::system(cmd.c_str());
  // A run that did not exit normally, for example one killed by a signal, reports status -1.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, vk_test::readText(out), vk_test::readText(err)};
}

std::string gzipFile(const std::string& name, const std::string& data) {
  const std::string path = vk_test::scratchPath(name);
  gzFile f = gzopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  // gzwrite returns the count of uncompressed bytes taken, so a full write returns data.size().
  EXPECT_EQ(gzwrite(f, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
  gzclose(f);
  return path;
}

std::string plainFile(const std::string& name, const std::string& data) {
  const std::string path = vk_test::scratchPath(name);
  EXPECT_TRUE(vk_test::writeBytes(path, data.data(), data.size()));
  return path;
}

// An entry as PDB, PDB.gz, mmCIF and mmCIF.gz files.
std::vector<std::string> forms(const std::string& entry) {
  const std::string pdb = vk_test::dataFile(entry + ".pdb"), cifGz = vk_test::dataFile("cif/" + entry + ".cif.gz");
  Model m;
  // Reading the compressed mmCIF as a structure first confirms the fixture parses before its text
  // is reused.
  EXPECT_TRUE(readStructure(cifGz, m));
  std::string cifText;
  {
    gzFile f = gzopen(cifGz.c_str(), "rb");
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) cifText.append(buf, static_cast<std::size_t>(n));
    gzclose(f);
  }
  // The order matters: index 0, the plain PDB, is the baseline below, followed by gzip PDB, plain
  // mmCIF and gzip mmCIF.
  return {pdb, gzipFile(entry + "_pdb.gz", vk_test::readText(pdb)), plainFile(entry + "_plain.cif", cifText), cifGz};
}

TEST(StructureFormats, EveryCombinationOfFormatsPrintsTheSameValue) {
  const std::vector<std::string> a = forms("2BEG"), b = forms("1LCD");
  // The plain PDB pair gives the value that all 16 combinations of forms must print.
  const ToolResult reference = runTool(a[0], b[0]);
  ASSERT_EQ(reference.status, 0) << reference.err;
  // A nonzero baseline means the two entries differ, so matching outputs below compare a real
  // value.
  ASSERT_NE(reference.out, "0\n");
  for (const std::string& x : a)
    for (const std::string& y : b) {
      const ToolResult r = runTool(x, y);
      EXPECT_EQ(r.status, 0) << x << " " << y << ": " << r.err;
      EXPECT_EQ(r.out, reference.out) << x << " " << y;
      EXPECT_EQ(r.err, "");
    }
  // Each form of 2BEG against its plain PDB must print 0, so all four readers yield the same
  // coordinates.
  for (const std::string& x : a) EXPECT_EQ(runTool(a[0], x).out, "0\n") << x;
}

TEST(StructureFormats, OnePassReadingOfMmcifAgreesWithTheWholeModel) {
  for (const std::string& path : {vk_test::dataFile("cif/1A8O.cif"), vk_test::dataFile("cif/2BEG.cif.gz"),
                                  vk_test::dataFile("cif/1LCD.cif.gz")}) {
    Model m;
    ASSERT_TRUE(readStructure(path, m));
    CaTrace fromModel;
    // Counts every residue and gathers CA coordinates in chain and residue order from the full
    // model.
    for (const Chain& c : m.chains)
      for (const Residue& r : c.residues) {
        ++fromModel.residues;
        for (const Atom& atom : r.atoms)
          if (atom.name == " CA ") fromModel.ca.insert(fromModel.ca.end(), atom.xyz.begin(), atom.xyz.end());
      }
    CaTrace onePass;
    ASSERT_TRUE(readCaTrace(path.c_str(), onePass));
    EXPECT_EQ(onePass.residues, fromModel.residues) << path;
    // Vector equality: the one-pass reader must give the same CA coordinates, in the same order,
    // with identical values.
    EXPECT_EQ(onePass.ca, fromModel.ca) << path;
  }
}

TEST(StructureFormats, FilesWithoutAStructureAreAnErrorNamingTheFileAndWhatWasFound) {
  const std::string ok = vk_test::dataFile("pept.pdb");
  const std::string gz = vk_test::readText(vk_test::dataFile("cif/1LCD.cif.gz"));
  const struct {
    std::string path, err;
  } cases[] = {
      {vk_test::dataFile("cif/4Q9R_min.cif"), "mmCIF file without _atom_site records"},
      {vk_test::dataFile("cif/1MOM_min.cif"), "mmCIF file without _atom_site records"},
      {vk_test::dataFile("density/le.mrc"), "not a PDB or mmCIF file (no ATOM records)"},
      {vk_test::writeTemp("header_only.pdb", {"HEADER    nothing", "END"}), "not a PDB or mmCIF file (no ATOM records)"},
      {vk_test::writeTemp("empty.pdb", {}, false), "empty file"},
      {"/dev/null", "empty file"},
      {vk_test::writeTemp("broken.cif", {"data_x", "loop_", "_atom_site.Cartn_x", "'1"}),
       "mmCIF file: unterminated quoted value on line 4"},
  };
  for (const auto& c : cases)
    for (bool first : {true, false}) {
      const ToolResult r = first ? runTool(c.path, ok) : runTool(ok, c.path);
      EXPECT_EQ(r.status, 1) << c.path;
      EXPECT_EQ(r.out, "") << c.path;
      EXPECT_EQ(r.err, "vornask: no structure read from " + c.path + ": " + c.err + "\n") << c.path;
    }
  // Files that cannot be read keep the reader's message; damaged compressed data says why.
  const std::string folder = vk_test::freshScratchFolder();
  // A directory is not caught by the checks above; the reader's own message goes to stdout.
  const ToolResult dir = runTool(ok, folder);
  EXPECT_EQ(dir.status, 1);
  EXPECT_EQ(dir.out, "error to open the file\n");
  // Keeping only the first half of the bytes ends the gzip stream early.
  const std::string cut = plainFile("cut.cif.gz", gz.substr(0, gz.size() / 2));
  const ToolResult truncated = runTool(cut, ok);
  EXPECT_EQ(truncated.status, 1);
  EXPECT_NE(truncated.out.find("error reading the compressed file " + cut + ": "), std::string::npos) << truncated.out;
  EXPECT_NE(truncated.out.find("error to open the file\n"), std::string::npos);
}

}  // namespace
