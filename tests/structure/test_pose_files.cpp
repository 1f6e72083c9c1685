// Poses read from and written back into PDB templates, output names, initial-coordinate files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "chemistry/naming.hpp"
#include "structure/pose_files.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

using vk_test::atomLine;
using vk_test::dataFile;
using vk_test::readLines;
using vk_test::writeFile;

namespace {

// A file counts as existing when it can be opened for reading.
bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Template with hydrogens named from column 13 and 14, an OXT, ions, water, a short ATOM line and
// non-coordinate records.
std::vector<std::string> mixedTemplate() {
  // Index 3 is HD21, 4 is 1HB, 6 is OXT and 8 is CB. The line at index 7 stops after y, so it has
  // no z, occupancy or B-factor.
  return {"REMARK   1 MIXED TEMPLATE",
          atomLine(1, " N  ", ' ', "ASN", 'A', 1, 1.0f, 2.0f, 3.0f, 11.5f),
          atomLine(2, " CA ", ' ', "ASN", 'A', 1, 4.0f, 5.0f, 6.0f, 12.25f),
          atomLine(3, "HD21", ' ', "ASN", 'A', 1, 7.0f, 8.0f, 9.0f),
          atomLine(4, "1HB ", ' ', "ASN", 'A', 1, 7.5f, 8.5f, 9.5f),
          "ANISOU    2  CA  ASN A   1     1234   5678   9012   3456   7890   1234       C",
          atomLine(5, " OXT", ' ', "ASN", 'A', 1, -1.0f, -2.0f, -3.0f),
          "ATOM      6  O   ASN A   1      10.000  11.000",
          atomLine(7, " CB ", ' ', "ASN", 'A', 1, 0.5f, 0.25f, -0.125f, 99.99f),
          atomLine(8, "ZN  ", ' ', " ZN", 'A', 2, 20.0f, 21.0f, 22.0f, 30.0f, ' ', "HETATM"),
          atomLine(9, " O  ", ' ', "HOH", 'A', 3, 30.0f, 31.0f, 32.0f, 40.0f, ' ', "HETATM"),
          atomLine(10, " H1 ", ' ', "HOH", 'A', 3, 30.5f, 31.5f, 32.5f, 40.0f, ' ', "HETATM"),
          "TER      11      ASN A   1",
          "END"};
}

TEST(PoseFiles, ReadersSelectDifferentLines) {
  const vk_test::InScratchDir scratch;
  const std::string path = writeFile("fmt_mixed.pdb", mixedTemplate());
  std::vector<poseCoord> byElement, byName;
  // readPDBcoords picks lines by element, and readPDBcoordss, below, picks them by atom name.
  readPDBcoords(path, byElement);
  readPDBcoordss(path, byName);

  // readPDBcoords: ATOM/HETATM without element H; the short line and OXT are kept.
  const std::vector<std::string> elts = {"N", "C", "O", "O", "C", "ZN", "O"};
  ASSERT_EQ(byElement.size(), elts.size());
  for (std::size_t i = 0; i < elts.size(); ++i) EXPECT_EQ(byElement[i].elt, elts[i]) << i;
  EXPECT_EQ(byElement[0].xyz, (std::vector<float>{1.0f, 2.0f, 3.0f}));
  // The B-factor comes from the template's own columns, here CA's 12.25.
  EXPECT_EQ(byElement[1].B, 12.25f);
  EXPECT_EQ(byElement[3].xyz, (std::vector<float>{10.0f, 11.0f, 0.0f}));  // short line: z field missing
  EXPECT_EQ(byElement[3].B, 0.0f);
  EXPECT_EQ(byElement[5].xyz, (std::vector<float>{20.0f, 21.0f, 22.0f}));
  // Neither reader fills resnum or present; those are set only by readinitdat.
  for (const poseCoord& p : byElement) {
    EXPECT_EQ(p.resnum, 0);
    EXPECT_FALSE(p.present);
  }

  // readPDBcoordss: ATOM lines of 54+ characters, column 14 not H, not OXT; HD21 is kept.
  const std::vector<std::string> names = {" N  ", " CA ", "HD21", " CB "};
  ASSERT_EQ(byName.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(byName[i].elt, names[i]) << i;
    EXPECT_EQ(byName[i].B, 0.0f);
  }
  EXPECT_EQ(byName[2].xyz, (std::vector<float>{7.0f, 8.0f, 9.0f}));

  std::vector<poseCoord> none;
  // A missing file leaves the vector empty for both readers.
  readPDBcoords("fmt_no_such_file.pdb", none);
  readPDBcoordss("fmt_no_such_file.pdb", none);
  EXPECT_TRUE(none.empty());
}

TEST(PoseFiles, OutputNameKeepsTheDirectory) {
  // The name is cut at the first dot after the last slash, and "_out.pdb" is added. So "a.b.pdb"
  // gives "a_out.pdb", dots inside directory names are kept, ".hidden" leaves only "_out.pdb", and
  // a name with no dot just gets the suffix.
  const std::pair<const char*, const char*> cases[] = {
      {"model.pdb", "model_out.pdb"},          {"a.b.pdb", "a_out.pdb"},
      {"./run/model.pdb", "./run/model_out.pdb"}, {"/x.y/z/m.pdb", "/x.y/z/m_out.pdb"},
      {"model", "model_out.pdb"},              {"run.d/model", "run.d/model_out.pdb"},
      {"dir/.hidden", "dir/_out.pdb"},         {"", "_out.pdb"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(poseOutputName(in), out) << in;
}

TEST(PoseFiles, ReadWriteReproducesColumns1To66OfRealFiles) {
  const vk_test::InScratchDir scratch;
  for (const char* name : {"1A8O.pdb", "1LCD.pdb", "2BEG.pdb", "disordered.pdb", "pept.pdb"}) {
    const std::vector<std::string> lines = readLines(dataFile(name));
    const std::string copy = std::string("fmt_pose_") + name;
    writeFile(copy, lines);
    std::vector<poseCoord> pose;
    readPDBcoords(copy, pose);
    // The output goes to poseOutputName(copy), next to the template.
    writePDBcoords(copy, pose);
    const std::vector<std::string> out = readLines(poseOutputName(copy));
    std::vector<std::string> selected;
    for (const std::string& l : lines)
      if ((l.compare(0, 4, "ATOM") == 0 || l.compare(0, 6, "HETATM") == 0) && name2elt(l) != "H")
        selected.push_back(l.substr(0, 66));
    ASSERT_EQ(pose.size(), selected.size()) << name;
    ASSERT_EQ(out.size(), selected.size()) << name;
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], selected[i]) << name << " line " << i;
  }
}

TEST(PoseFiles, WritersPutThePoseIntoTheTemplate) {
  const vk_test::InScratchDir scratch;
  std::vector<std::string> lines = mixedTemplate();
  // An eight-character line is still an atom line, so the pose grows to eight entries.
  lines.push_back("ATOM     12  C");  // short selected line: padded, occupancy blank
  const std::string path = writeFile("fmt_mixed_w.pdb", lines);
  std::vector<poseCoord> pose;
  readPDBcoords(path, pose);
  ASSERT_EQ(pose.size(), 8u);
  for (std::size_t i = 0; i < pose.size(); ++i) {
    // y = -1000.25 fills all eight columns of its field, and 1/3 is written as 0.333.
    pose[i].xyz = {float(i) + 0.5f, -1000.25f, 1.0f / 3.0f};
    // B is written with two decimals: 2.345f lies just above 2.345 and prints as 2.35, and each
    // later entry adds 1.
    pose[i].B = 2.345f + float(i);
  }
  writePDBcoords(path, pose);
  const std::vector<std::string> out = readLines("fmt_mixed_w_out.pdb");
  ASSERT_EQ(out.size(), 8u);
  // Columns 1 to 30 are copied from the template line, followed by x, y and z. Occupancy 1.00
  // comes from the template, and B comes from the pose.
  EXPECT_EQ(out[0], lines[1].substr(0, 30) + "   0.500-1000.250   0.333  1.00  2.35");
  // This template line ends before the occupancy columns, so six blanks stand in its place before
  // B.
  EXPECT_EQ(out[3], "ATOM      6  O   ASN A   1       3.500-1000.250   0.333        5.35");
  // The eight-character template line is padded with blanks to 30 columns before the coordinates.
  EXPECT_EQ(out[7], "ATOM     12  C" + std::string(16, ' ') + "   7.500-1000.250   0.333" + std::string(6, ' ') + "  9.35");

  // A shorter pose stops the writer at its end.
  pose.resize(2);
  pose[1].xyz.clear();  // a record without coordinates writes zeros
  writePDBcoords(path, pose);
  const std::vector<std::string> shortOut = readLines("fmt_mixed_w_out.pdb");
  ASSERT_EQ(shortOut.size(), 2u);
  EXPECT_EQ(shortOut[1], lines[2].substr(0, 30) + "   0.000   0.000   0.000  1.00  3.35");
}

// The name-based writer must skip the same lines as readPDBcoordss does, or the fourth entry would
// land on the OXT line instead of CB.
TEST(PoseFiles, NameSelectedWriterStaysInStepAcrossOxt) {
  const vk_test::InScratchDir scratch;
  const std::string path = writeFile("fmt_oxt.pdb", mixedTemplate());
  std::vector<poseCoord> pose;
  readPDBcoordss(path, pose);
  ASSERT_EQ(pose.size(), 4u);
  for (poseCoord& p : pose)
    for (float& v : p.xyz) v += 100.0f;
  writePDBcoordss(path, pose);
  const std::vector<std::string> out = readLines("fmt_oxt_out.pdb");
  ASSERT_EQ(out.size(), 4u);
  // This writer ends each line after z, so every line is exactly 54 characters.
  for (const std::string& l : out) EXPECT_EQ(l.size(), 54u);
  // CB's coordinates 0.5, 0.25 and -0.125, each plus 100, give 100.500, 100.250 and 99.875.
  EXPECT_EQ(out[3], mixedTemplate()[8].substr(0, 30) + " 100.500 100.250  99.875");
  std::vector<poseCoord> back;
  readPDBcoordss("fmt_oxt_out.pdb", back);
  ASSERT_EQ(back.size(), pose.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].elt, pose[i].elt);
    // Exact equality holds because each shifted value is written without loss at three decimals.
    EXPECT_EQ(back[i].xyz, pose[i].xyz);
  }
}

TEST(PoseFiles, WritersKeepTheTemplateDirectoryAndTolerateMissingFiles) {
  const vk_test::InScratchDir scratch;
  ::mkdir("fmt_run.d", 0755);
  const std::string path = writeFile("./fmt_run.d/model.pdb", mixedTemplate());
  // Removing an old output makes the line count come only from this write.
  std::remove("./fmt_run.d/model_out.pdb");
  std::vector<poseCoord> pose;
  readPDBcoordss(path, pose);
  writePDBcoordss(path, pose);
  EXPECT_EQ(readLines("./fmt_run.d/model_out.pdb").size(), 4u);

  // An unreadable template is reported and makes no output.
  std::remove("fmt_absent_out.pdb");
  ::testing::internal::CaptureStdout();
  // A template that cannot be read makes the writer return false. It prints the open error and the
  // system's error text for that path.
  EXPECT_FALSE(writePDBcoords("fmt_absent.pdb", pose));
  EXPECT_FALSE(writePDBcoords("fmt_no_dir/model.pdb", pose));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "error to open the file\ncannot read fmt_absent.pdb: No such file or directory\n"
            "error to open the file\ncannot read fmt_no_dir/model.pdb: No such file or directory\n");
  // Failing before any writing leaves no output file behind.
  EXPECT_FALSE(exists("fmt_absent_out.pdb"));
}

TEST(ReadInitDat, SlotsModelsAndTerLines) {
  const vk_test::InScratchDir scratch;
  // The first line gives the header number. Each TER closes a model of count slots, and an atom
  // line goes to slot residue-number minus 1.
  const std::vector<std::string> lines = {
      "  42 header",
      atomLine(1, " CA ", ' ', "ALA", ' ', 1, 1.0f, 2.0f, 3.0f),
      atomLine(2, " CA ", ' ', "ALA", ' ', 3, 4.0f, 5.0f, 6.0f),
      "TER",
      atomLine(3, " CA ", ' ', "ALA", ' ', 2, 7.0f, 8.0f, 9.0f),  // line right after TER: read
      atomLine(4, " CA ", ' ', "ALA", ' ', 2, 7.5f, 8.5f, 9.5f),  // same slot: replaces
      atomLine(5, " CA ", ' ', "ALA", ' ', 4, 1.0f, 1.0f, 1.0f),  // past count: skipped
      atomLine(6, " CA ", ' ', "ALA", 'A', 1, 1.0f, 1.0f, 1.0f),  // chain column set: slot 0, skipped
      atomLine(7, " CA ", ' ', "ALA", ' ', -1, 1.0f, 1.0f, 1.0f),
      "TER",
      "TER",  // right after a TER line: not a TER
      atomLine(8, " CA ", ' ', "ALA", ' ', 3, 1.0f, 1.0f, 1.0f),
      "TER",
      atomLine(9, " CA ", ' ', "ALA", ' ', 1, 1.0f, 1.0f, 1.0f),  // model without TER: dropped
  };
  const std::string path = writeFile("fmt_init.dat", lines);
  // The header starts at -7 so the test can see it overwritten.
  int header = -7;
  std::vector<std::vector<poseCoord>> models;
  readinitdat(path, 3, header, models);
  EXPECT_EQ(header, 42);
  // Only models closed by a TER are kept, so the final atom line adds none.
  ASSERT_EQ(models.size(), 3u);
  for (const auto& m : models) ASSERT_EQ(m.size(), 3u);

  const std::vector<poseCoord>& m0 = models[0];
  EXPECT_EQ(m0[0].xyz, (std::vector<float>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(m0[0].resnum, 1);
  EXPECT_TRUE(m0[0].present);
  // A slot that no line filled holds zero coordinates, resnum -1 and present false.
  EXPECT_EQ(m0[1].xyz, (std::vector<float>{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(m0[1].resnum, -1);
  EXPECT_FALSE(m0[1].present);
  EXPECT_EQ(m0[2].resnum, 3);
  EXPECT_EQ(m0[2].xyz, (std::vector<float>{4.0f, 5.0f, 6.0f}));

  const std::vector<poseCoord>& m1 = models[1];
  EXPECT_FALSE(m1[0].present);
  // A second line for the same residue replaces the first one's coordinates.
  EXPECT_EQ(m1[1].xyz, (std::vector<float>{7.5f, 8.5f, 9.5f}));
  EXPECT_FALSE(m1[2].present);
  EXPECT_TRUE(models[2][2].present);
  // In the third model, the second TER was read as an ordinary line, and residue 3 filled slot 2.
  EXPECT_FALSE(models[2][0].present);

  // Count 0 and a negative count read no slot; a missing file sets the header to 0.
  for (int count : {0, -5}) {
    std::vector<std::vector<poseCoord>> few;
    readinitdat(path, count, header, few);
    ASSERT_EQ(few.size(), 3u);
    EXPECT_TRUE(few[0].empty());
  }
  std::vector<std::vector<poseCoord>> none;
  // A missing file sets the header to 0 and adds no models.
  readinitdat("fmt_no_such.dat", 3, header, none);
  EXPECT_EQ(header, 0);
  EXPECT_TRUE(none.empty());
}

}  // namespace
