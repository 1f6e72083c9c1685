// The rmsd and matrix subcommands as a user runs them: values, output formats, shards, threads,
// usage errors and input failures.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/lcg.hpp"
#include "support/pdb_lines.hpp"
#include "tool/tool_runner.hpp"

using vk_test::runVornask;
using vk_test::ToolRun;
using Json = nlohmann::json;

namespace {

std::vector<std::string> fixtures() {
  return {vk_test::dataFile("1A8O.pdb"),       vk_test::dataFile("2BEG.pdb"), vk_test::dataFile("1LCD.pdb"),
          vk_test::dataFile("disordered.pdb"), vk_test::dataFile("pept.pdb"),
          std::string(VORNASK_EXAMPLES) + "/1LCD_model1.pdb", std::string(VORNASK_EXAMPLES) + "/1LCD_model2.pdb"};
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = line.find(',', start);
      cells.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

// The ATOM lines of a PDB file with every coordinate moved by x -> R x + t, rounded as a PDB
// file stores it; every other line as it was.
std::string movedCopy(const std::string& path, const std::string& name, const double R[3][3], const double t[3],
                      double noise = 0.0, uint64_t seed = 1) {
  vk_test::Lcg64 rng(seed);
  std::vector<std::string> lines = vk_test::readLines(path);
  for (std::string& l : lines) {
    if ((l.compare(0, 6, "ATOM  ") != 0 && l.compare(0, 6, "HETATM") != 0) || l.size() < 54) continue;
    const double x[3] = {std::stod(l.substr(30, 8)), std::stod(l.substr(38, 8)), std::stod(l.substr(46, 8))};
    char buf[32];
    for (int i = 0; i < 3; ++i) {
      const double v = R[i][0] * x[0] + R[i][1] * x[1] + R[i][2] * x[2] + t[i] + noise * (rng.uniform() - 0.5);
      std::snprintf(buf, sizeof buf, "%8.3f", v);
      l.replace(30 + 8 * i, 8, buf);
    }
  }
  return vk_test::writeFile(vk_test::scratchPath(name), lines);
}

const double kRot[3][3] = {{0.36, 0.48, -0.8}, {-0.8, 0.6, 0.0}, {0.48, 0.64, 0.6}};  // a rotation
const double kShift[3] = {12.5, -7.25, 3.0};

}  // namespace

TEST(RmsdCommand, DivisorReferenceEqualsTheTwoFileCommandOnEveryFixturePair) {
  const std::vector<std::string> files = fixtures();
  std::string all;
  for (const std::string& f : files) all += " " + f;
  for (const std::string& a : files) {
    // The bare command reads faithfully; without HETATM records and with every location kept it reads
    // what the two-file command reads of these files.
    const std::string reading = " --no-hetatm --altloc all";
    const ToolRun r = runVornask("rmsd --divisor reference --format csv" + reading + " " + a + all);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csvRows(r.out);
    ASSERT_EQ(rows.size(), files.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ref", "model", "model_number", "rmsd", "pairs", "divisor"}));
    const ToolRun text = runVornask("rmsd --divisor reference" + reading + " " + a + all);
    ASSERT_EQ(text.status, 0);
    std::istringstream lines(text.out);
    std::string line;
    std::getline(lines, line);  // header
    for (std::size_t k = 0; k < files.size(); ++k) {
      const ToolRun spec = runVornask(a + " " + files[k]);
      ASSERT_EQ(spec.status, 0) << a << " " << files[k];
      // csv holds the float in full: it prints back as the two-file command's six digits.
      char six[32];
      std::snprintf(six, sizeof six, "%g\n", (double)std::stof(rows[k + 1][3]));
      EXPECT_EQ(six, spec.out) << a << " vs " << files[k];
      // The text table shows the same six digits.
      std::getline(lines, line);
      std::istringstream cells(line);
      std::string ref, model, number, rmsd;
      cells >> ref >> model >> number >> rmsd;
      EXPECT_EQ(rmsd + "\n", spec.out) << line;
    }
  }
}

TEST(RmsdCommand, DefaultIsTheMeanOverThePairsUsed) {
  // 1LCD's two models: 51 alpha carbons among 73 residues (the rest is DNA).
  const std::string a = std::string(VORNASK_EXAMPLES) + "/1LCD_model1.pdb", b = std::string(VORNASK_EXAMPLES) + "/1LCD_model2.pdb";
  const auto rows = csvRows(runVornask("rmsd --format csv " + a + " " + b).out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(std::stod(rows[1][3]), 2.0315, 1e-4);
  EXPECT_EQ(rows[1][4], "51");
  EXPECT_EQ(rows[1][5], "51");
  // The reference divisor counts the residues read: without HETATM records (waters, the ion) and
  // with every location kept, the residues the two-file command counts.
  const std::string asRead = " --no-hetatm --altloc all ";
  const auto ref = csvRows(runVornask("rmsd --divisor reference --format csv" + asRead + a + " " + b).out);
  EXPECT_NEAR(std::stod(ref[1][3]), 1.69802, 1e-5);
  EXPECT_EQ(ref[1][5], "73");
  // Any measure takes the reference divisor: the same sum over 73.
  const auto sup = csvRows(runVornask("rmsd --superpose --format csv" + asRead + a + " " + b).out);
  const auto supRef = csvRows(runVornask("rmsd --superpose --divisor reference --format csv" + asRead + a + " " + b).out);
  EXPECT_NEAR(std::stod(supRef[1][3]), std::stod(sup[1][3]) * std::sqrt(51.0 / 73.0), 1e-12);
}

TEST(RmsdCommand, MatchSequencePairsARenumberedCopyWithGapsAsNumbersPairTheOriginal) {
  // A copy with residues 160-164 deleted and the rest renumbered from 1 (its chain renamed), moved
  // rigidly: by sequence it gives the pairs (and the value) of --match number on the gapped copy
  // before renumbering.
  const std::string ref = vk_test::dataFile("1A8O.pdb");
  std::vector<std::string> gapped, renumbered;
  int last = -1000, next = 0;
  for (const std::string& l : vk_test::readLines(ref)) {
    if (l.compare(0, 6, "ATOM  ") != 0) continue;
    const int num = std::stoi(l.substr(22, 4));
    if (num >= 160 && num <= 164) continue;
    gapped.push_back(l);
    if (num != last) ++next, last = num;
    char field[16];
    std::snprintf(field, sizeof field, "%4d", next);
    renumbered.push_back(l.substr(0, 21) + "Q" + field + l.substr(26));
  }
  const std::string g = vk_test::writeTemp("seq_gapped.pdb", gapped);
  const std::string moved = movedCopy(vk_test::writeTemp("seq_renumbered.pdb", renumbered), "seq_moved.pdb", kRot, kShift, 1.0, 5);
  const std::string movedGapped = movedCopy(g, "seq_moved_gapped.pdb", kRot, kShift, 1.0, 5);
  const auto byNumber = csvRows(runVornask("rmsd --superpose --atoms backbone --match number --format csv " + ref + " " + movedGapped).out);
  const ToolRun r = runVornask("rmsd --superpose --atoms backbone --match sequence --chains order --format csv " + ref + " " + moved);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto bySequence = csvRows(r.out);
  ASSERT_EQ(byNumber.size(), 2u);
  ASSERT_EQ(bySequence.size(), 2u);
  EXPECT_EQ(bySequence[1][4], byNumber[1][4]);  // pairs
  EXPECT_EQ(bySequence[1][3], byNumber[1][3]);  // rmsd, to the bit
  // By identifier the renamed chain pairs with nothing.
  EXPECT_EQ(runVornask("rmsd --match sequence " + ref + " " + moved).status, 1);
}

TEST(RmsdCommand, SuperposeRecoversAKnownMotionAndAgreesWithAnSvd) {
  const std::string ref = vk_test::dataFile("1A8O.pdb");
  const std::string moved = movedCopy(ref, "moved.pdb", kRot, kShift);
  ToolRun r = runVornask("rmsd --superpose --format json " + ref + " " + moved);
  ASSERT_EQ(r.status, 0) << r.err;
  Json j = Json::parse(r.out);
  ASSERT_EQ(j.size(), 1u);
  // Only the rounding of the written coordinates (0.0005 A) is left.
  EXPECT_LT(j[0]["rmsd"].get<double>(), 1e-3);
  for (int i = 0; i < 3; ++i) {
    double back = 0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(j[0]["rotation"][i][k].get<double>(), kRot[k][i], 1e-4);  // the inverse rotation
      back -= kRot[k][i] * kShift[k];
    }
    EXPECT_NEAR(j[0]["translation"][i].get<double>(), back, 1e-3);
  }

  // With noise, against numpy's SVD solution on the same coordinates.
  const std::string noisy = movedCopy(ref, "noisy.pdb", kRot, kShift, 1.5, 3);
  // (numpy reads the ATOM records' alpha carbons.)
  r = runVornask("rmsd --superpose --no-hetatm --format json " + ref + " " + noisy);
  ASSERT_EQ(r.status, 0) << r.err;
  j = Json::parse(r.out);
  const ToolRun svd = vk_test::runShell("/usr/bin/python3 " + std::string(VORNASK_TEST_DATA) + "/../tool/kabsch_svd.py " +
                                        ref + " " + noisy);
  ASSERT_EQ(svd.status, 0) << svd.err;
  const Json s = Json::parse(svd.out);
  EXPECT_GT(s["rmsd"].get<double>(), 0.3);
  EXPECT_NEAR(j[0]["rmsd"].get<double>(), s["rmsd"].get<double>(), 1e-9);
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(j[0]["rotation"][i][k].get<double>(), s["rotation"][i][k].get<double>(), 1e-9);
    EXPECT_NEAR(j[0]["translation"][i].get<double>(), s["translation"][i].get<double>(), 1e-7);
  }
}

TEST(RmsdCommand, MatchByNumberPairsFilesOfDifferentLengthAndNumbering) {
  using vk_test::atomLine;
  // Reference: residues 1-10. Model: residues 4-15 listed from 15 down, residues 4-10 moved by
  // 2 A along y, 11-15 far away; numbering pairs 7 residues, reading order pairs the wrong ones.
  std::vector<std::string> refLines, modelLines;
  for (int i = 1; i <= 10; ++i) refLines.push_back(atomLine(i, " CA ", ' ', "ALA", 'A', i, 3.8f * i, 0, 0));
  for (int i = 15; i >= 4; --i)
    modelLines.push_back(atomLine(i, " CA ", ' ', "ALA", 'A', i, 3.8f * i, i <= 10 ? 2.0f : 50.0f, 0));
  const std::string ref = vk_test::writeTemp("num_ref.pdb", refLines);
  const std::string model = vk_test::writeTemp("num_model.pdb", modelLines);
  ToolRun r = runVornask("rmsd --match number --format csv " + ref + " " + model);
  ASSERT_EQ(r.status, 0) << r.err;
  auto rows = csvRows(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::stod(rows[1][3]), 2.0);
  EXPECT_EQ(rows[1][4], "7");
  EXPECT_EQ(rows[1][5], "7");
  r = runVornask("rmsd --format csv --atoms ca " + ref + " " + model);
  rows = csvRows(r.out);
  EXPECT_GT(std::stod(rows[1][3]), 10.0);  // residue 1 with residue 15 ...
  // Superposed by number: the paired residues are a rigid copy.
  r = runVornask("rmsd --match number --superpose --format csv " + ref + " " + model);
  rows = csvRows(r.out);
  EXPECT_LT(std::stod(rows[1][3]), 1e-5);
}

TEST(RmsdCommand, FitSelectionDiffersFromTheMeasuredAtoms) {
  using vk_test::atomLine;
  // Chains A and B of 8 CA each; in the model chain A is rotated and moved rigidly, chain B
  // moved with it and then 3 A further along z.
  std::vector<std::string> refLines, modelLines;
  int serial = 1;
  for (char chain : {'A', 'B'})
    for (int i = 1; i <= 8; ++i, ++serial) {
      const double x[3] = {3.8 * i, chain == 'A' ? 0.0 : 10.0, std::sin(i) * 2};
      refLines.push_back(atomLine(serial, " CA ", ' ', "GLY", chain, i, (float)x[0], (float)x[1], (float)x[2]));
      double y[3];
      for (int k = 0; k < 3; ++k)
        y[k] = kRot[k][0] * x[0] + kRot[k][1] * x[1] + kRot[k][2] * x[2] + kShift[k] + (chain == 'B' ? 3.0 * kRot[k][2] : 0);
      modelLines.push_back(atomLine(serial, " CA ", ' ', "GLY", chain, i, (float)y[0], (float)y[1], (float)y[2]));
    }
  const std::string ref = vk_test::writeTemp("fit_ref.pdb", refLines);
  const std::string model = vk_test::writeTemp("fit_model.pdb", modelLines);
  const auto value = [&](const std::string& options) {
    const ToolRun r = runVornask("rmsd --format csv " + options + " " + ref + " " + model);
    EXPECT_EQ(r.status, 0) << options << ": " << r.err;
    const auto rows = csvRows(r.out);
    return rows.size() == 2 ? std::stod(rows[1][3]) : -1.0;
  };
  // Fitted on chain A: A lies on the reference, B is 3 A off.
  EXPECT_NEAR(value("--fit ca:A --atoms ca:A"), 0.0, 2e-3);
  EXPECT_NEAR(value("--fit ca:A --atoms ca:B"), 3.0, 2e-3);
  EXPECT_NEAR(value("--fit ca:A --atoms ca"), std::sqrt(8 * 9.0 / 16), 2e-3);
  // Fitted on everything, the error is shared: less than when fitted on chain A.
  const double both = value("--superpose --atoms ca");
  EXPECT_GT(both, 0.1);
  EXPECT_LT(both, std::sqrt(8 * 9.0 / 16));
  EXPECT_NEAR(value("--fit ca --atoms ca"), both, 1e-9);
  const ToolRun r = runVornask("rmsd --format json --fit ca:A --atoms ca:B " + ref + " " + model);
  const Json j = Json::parse(r.out);
  EXPECT_EQ(j[0]["fit_pairs"], 8);
  EXPECT_EQ(j[0]["pairs"], 8);
}

TEST(RmsdCommand, ModelsAllMeasuresEveryModelOfAnEnsemble) {
  // tests/data/1LCD.pdb holds three models; the examples are its first two as single files.
  const std::string ex1 = std::string(VORNASK_EXAMPLES) + "/1LCD_model1.pdb";
  const std::string ex2 = std::string(VORNASK_EXAMPLES) + "/1LCD_model2.pdb";
  const std::string ensemble = vk_test::dataFile("1LCD.pdb");
  for (const std::string options : {"", "--superpose --atoms backbone"}) {
    const auto rows = csvRows(runVornask("rmsd --models all --format csv " + options + " " + ex1 + " " + ensemble).out);
    ASSERT_EQ(rows.size(), 4u) << options;
    EXPECT_EQ(rows[1][2], "1");
    EXPECT_EQ(rows[3][2], "3");
    const auto single = csvRows(runVornask("rmsd --format csv " + options + " " + ex1 + " " + ex1 + " " + ex2).out);
    EXPECT_EQ(rows[1][3], single[1][3]) << options;
    EXPECT_EQ(rows[2][3], single[2][3]) << options;
    EXPECT_NE(rows[3][3], rows[2][3]);
  }
  const auto matrix = csvRows(runVornask("matrix --models all --format csv " + ensemble).out);
  ASSERT_EQ(matrix.size(), 10u);
  EXPECT_EQ(matrix[2][0], ensemble + "#1");
  EXPECT_EQ(matrix[2][1], ensemble + "#2");
}

TEST(RmsdCommand, UsageErrorsAndInputFailures) {
  const std::string a = vk_test::dataFile("1A8O.pdb");
  const std::string noCa = vk_test::writeTemp("no_ca.pdb", {vk_test::atomLine(1, " N  ", ' ', "GLY", 'A', 1, 0, 0, 0)});
  struct Case {
    std::string args;
    int status;
    std::string err;  // part of the message on standard error
  };
  const std::vector<Case> cases = {
      {"rmsd", 2, "REF is required"},
      {"rmsd " + a, 2, "MODEL is required"},
      {"rmsd --atoms side " + a + " " + a, 2, "unknown atom set"},
      {"rmsd --match size " + a + " " + a, 2, "--match"},
      {"rmsd --format xml " + a + " " + a, 2, "--format"},
      {"rmsd --bogus " + a + " " + a, 2, "--bogus"},
      {"rmsd " + a + " /nonexistent/x.pdb", 1, "cannot read /nonexistent/x.pdb: No such file or directory"},
      {"rmsd /nonexistent/x.pdb " + a, 1, "cannot read /nonexistent/x.pdb"},
      {"rmsd " + a + " " + noCa, 1, "no atom pairs between"},
      {"rmsd --superpose " + noCa + " " + a, 1, "no atom pairs"},
  };
  for (const Case& c : cases) {
    const ToolRun r = runVornask(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
  const ToolRun help = runVornask("rmsd --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--superpose"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
}

TEST(MatrixCommand, ShardsConcatenateToTheWholeAndThreadsChangeNothing) {
  std::string files;
  for (const std::string& f : fixtures()) files += " " + f;
  for (const std::string& options : {std::string("--format csv"), std::string("--format json --superpose"),
                                     std::string("--format csv --atoms backbone --match number")}) {
    // Pairing by number leaves the pairs of files without common keys empty (status 1).
    const ToolRun whole = runVornask("matrix --threads 1 " + options + files);
    ASSERT_LE(whole.status, 1) << options << ": " << whole.err;
    std::string joined;
    for (int i = 1; i <= 3; ++i) {
      const ToolRun part = runVornask("matrix --threads 2 --shard " + std::to_string(i) + "/3 " + options + files);
      ASSERT_LE(part.status, whole.status) << part.err;
      joined += part.out;
    }
    EXPECT_EQ(joined, whole.out) << options;
    for (const char* t : {"2", "3"})
      EXPECT_EQ(runVornask(std::string("matrix --threads ") + t + " " + options + files).out, whole.out) << options << t;
  }
  // 7 files: 49 rows of four columns after the header.
  const auto rows = csvRows(runVornask("matrix --format csv" + files).out);
  ASSERT_EQ(rows.size(), 50u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"ref", "model", "rmsd", "pairs"}));
}

TEST(MatrixCommand, EachPairIsTheRmsdCommandsValue) {
  const std::vector<std::string> files = fixtures();
  std::string all;
  for (const std::string& f : files) all += " " + f;
  for (const std::string& options : {std::string(""), std::string("--superpose"), std::string("--fit backbone --atoms ca"),
                                     std::string("--match number --atoms heavy")}) {
    const auto matrix = csvRows(runVornask("matrix --format csv " + options + all).out);
    ASSERT_EQ(matrix.size(), files.size() * files.size() + 1) << options;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto rmsd = csvRows(runVornask("rmsd --format csv " + options + " " + files[i] + all).out);
      ASSERT_EQ(rmsd.size(), files.size() + 1);
      for (std::size_t j = 0; j < files.size(); ++j) {
        const auto& m = matrix[1 + i * files.size() + j];
        EXPECT_EQ(m[0], files[i]);
        EXPECT_EQ(m[1], files[j]);
        EXPECT_EQ(m[2], rmsd[j + 1][3]) << options << " " << files[i] << " " << files[j];
        EXPECT_EQ(m[3], rmsd[j + 1][4]);
      }
    }
  }
}

TEST(MatrixCommand, SquareListFilesAndFailures) {
  const std::vector<std::string> files = fixtures();
  std::vector<std::string> listed = {"# structures", ""};
  for (const std::string& f : files) listed.push_back(f);
  const std::string list = vk_test::writeTemp("list.txt", listed);
  const ToolRun sq = runVornask("matrix --square --format json --list " + list);
  ASSERT_EQ(sq.status, 0) << sq.err;
  const Json j = Json::parse(sq.out);
  ASSERT_EQ(j["structures"].size(), files.size());
  ASSERT_EQ(j["rmsd"].size(), files.size());
  const auto longRows = csvRows(runVornask("matrix --format csv --list " + list).out);
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t k = 0; k < files.size(); ++k)
      EXPECT_EQ(j["rmsd"][i][k].get<double>(), std::stod(longRows[1 + i * files.size() + k][2]));
  const auto sqCsv = csvRows(runVornask("matrix --square --format csv --list " + list).out);
  ASSERT_EQ(sqCsv.size(), files.size() + 1);
  EXPECT_EQ(sqCsv[0].size(), files.size() + 1);

  const std::string a = vk_test::dataFile("1A8O.pdb");
  const std::string noCa = vk_test::writeTemp("m_no_ca.pdb", {vk_test::atomLine(1, " N  ", ' ', "GLY", 'A', 1, 0, 0, 0)});
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"matrix", 2, "not both"},
      {"matrix --list " + list + " " + a, 2, "not both"},
      {"matrix --shard 0/2 " + a, 2, "--shard"},
      {"matrix --shard 3/2 " + a, 2, "--shard"},
      {"matrix --shard 1-2 " + a, 2, "--shard"},
      {"matrix --threads -1 " + a, 2, "--threads"},
      {"matrix --threads 100000 " + a, 2, "--threads"},
      {"matrix --list /nonexistent/list " , 1, "cannot read /nonexistent/list"},
      {"matrix " + a + " /nonexistent/x.pdb", 1, "cannot read /nonexistent/x.pdb"},
      {"matrix " + a + " " + noCa, 1, "no atoms selected in " + noCa},
  };
  for (const Case& c : cases) {
    const ToolRun r = runVornask(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
  // Pairs without a common key are left empty, and the run reports them.
  const std::string other = vk_test::writeTemp("m_chain_z.pdb", {vk_test::atomLine(1, " CA ", ' ', "GLY", 'Z', 900, 0, 0, 0)});
  const ToolRun r = runVornask("matrix --match number --format csv " + a + " " + other);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no atom pairs in 2 pair(s)"), std::string::npos) << r.err;
  const auto rows = csvRows(r.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2][2], "");
  EXPECT_EQ(rows[2][3], "0");
}

TEST(MatrixCommand, MetricsAreTheScoreCommandsValuesForEveryThreadCount) {
  const std::string dir = vk_test::dataFile("compare/");
  const std::vector<std::string> files = {dir + "1A8O_ref.pdb", dir + "1A8O_noise.pdb", dir + "1A8O_gaps.pdb",
                                          dir + "1A8O_far.pdb", dir + "1A8O_hinge.pdb"};
  std::string all;
  for (const std::string& f : files) all += " " + f;
  const struct {
    const char* metric;
    const char* column;
    const char* atoms;
  } metrics[] = {{"tm", "tm_score", "ca"}, {"gdt_ts", "gdt_ts", "ca"}, {"lddt", "lddt", "heavy"}};
  for (const auto& m : metrics) {
    const std::string options = std::string("--match number --metric ") + m.metric + " --atoms " + m.atoms;
    const ToolRun one = runVornask("matrix --format csv --threads 1 " + options + all);
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* t : {"2", "3", "7"})
      EXPECT_EQ(runVornask(std::string("matrix --format csv --threads ") + t + " " + options + all).out, one.out) << t;
    const auto rows = csvRows(one.out);
    ASSERT_EQ(rows.size(), files.size() * files.size() + 1);
    EXPECT_EQ(rows[0][2], m.column);
    // Row (i, j) is vornask score's value of j against i, to the bit.
    for (std::size_t i = 0; i < files.size(); i += 2) {
      const auto score = csvRows(runVornask(std::string("score --match number --format csv --atoms ") + m.atoms + " " +
                                            files[i] + all).out);
      const int col = std::string(m.metric) == "tm" ? 3 : std::string(m.metric) == "gdt_ts" ? 4 : 6;
      for (std::size_t j = 0; j < files.size(); ++j) EXPECT_EQ(rows[1 + i * files.size() + j][2], score[1 + j][col]) << i << " " << j;
    }
  }
}

// Files read on several threads give the rows and the messages of reading them one after
// another: each file run alone, in argument order, is the oracle (good files, missing ones,
// damaged gzip files whose reader has its own message, among them).
TEST(RmsdCommand, ManyFilesReadAtOnceKeepRowsAndMessagesInOrder) {
  const std::vector<std::string> good = fixtures();
  const std::string ref = good[0];
  std::vector<std::string> models;
  for (int k = 0; k < 14; ++k) {
    if (k % 4 == 1) {
      models.push_back(vk_test::scratchPath("missing_" + std::to_string(k) + ".pdb"));
    } else if (k % 4 == 3) {
      const std::string gz = vk_test::scratchPath("damaged_" + std::to_string(k) + ".pdb.gz");
      ASSERT_EQ(vk_test::runShell("gzip -c " + good[k % good.size()] + " | head -c " + std::to_string(300 + 40 * k) +
                                  " > " + gz).status, 0);
      models.push_back(gz);
    } else {
      models.push_back(good[k % good.size()]);
    }
  }
  for (const std::string format : {"text", "csv"}) {
    std::string all, outAlone, errAlone;
    for (std::size_t k = 0; k < models.size(); ++k) {
      all += " " + models[k];
      const ToolRun alone = runVornask("rmsd --format csv --superpose " + ref + " " + models[k]);
      errAlone += alone.err;
      if (format == std::string("csv")) {
        const std::size_t body = alone.out.find('\n');
        outAlone += k == 0 ? alone.out : alone.out.substr(body == std::string::npos ? 0 : body + 1);
      }
    }
    const ToolRun r = runVornask(std::string("rmsd --format ") + format + " --superpose " + ref + all);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, errAlone);
    if (format != std::string("csv")) continue;
    // A file without a value has a row of its own in a run with other values; alone it has none.
    std::istringstream lines(r.out);
    std::string kept, line;
    int failed = 0;
    while (std::getline(lines, line)) {
      if (line.find("missing_") != std::string::npos || line.find("damaged_") != std::string::npos) ++failed;
      else kept += line + "\n";
    }
    EXPECT_EQ(kept, outAlone);
    EXPECT_EQ(failed, 7);
  }
  // The matrix stops at the first file it cannot read, after the messages of the files before.
  std::string list;
  for (int k = 0; k < 5; ++k) list += " " + good[k];
  const std::string damaged = models[3];
  const ToolRun m = runVornask("matrix --threads 3" + list + " " + damaged + " " + models[1] + " " + models[7]);
  const ToolRun alone = runVornask("matrix " + damaged);
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(m.err, alone.err);
}
