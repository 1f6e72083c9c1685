// The score subcommand as a user runs it: its outputs, the moved models, the plot and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "structure/atom_table.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"
#include "tool/tool_runner.hpp"

using vk_test::runVornask;
using vk_test::ToolRun;
using Json = nlohmann::json;

namespace {

// Every row of kRot has unit length (row 0: 0.1296 + 0.2304 + 0.64 = 1), the rows are mutually
// orthogonal and the determinant is +1. It is therefore a proper rotation, and its short decimal
// entries keep the moved coordinates exact up to the three-decimal rounding.
const double kRot[3][3] = {{0.36, 0.48, -0.8}, {-0.8, 0.6, 0.0}, {0.48, 0.64, 0.6}};
const double kShift[3] = {12.5, -7.25, 3.0};

// The ATOM lines of a PDB file moved by x -> R x + t and written back with three decimals.
std::string movedCopy(const std::string& path, const std::string& name) {
  std::vector<std::string> lines;
  for (std::string l : vk_test::readLines(path)) {
    // Only ATOM and HETATM records go into the copy; every other line, TER and END included, is
    // left out.
    if (l.compare(0, 6, "ATOM  ") != 0 && l.compare(0, 6, "HETATM") != 0) continue;
    // The fixed-width PDB layout puts x, y and z in columns 31-38, 39-46 and 47-54, hence the
    // 0-based offsets 30, 38 and 46.
    const double x[3] = {std::stod(l.substr(30, 8)), std::stod(l.substr(38, 8)), std::stod(l.substr(46, 8))};
    char buf[32];
    for (int i = 0; i < 3; ++i) {
      // Row i of R dotted with x, plus t_i, printed eight wide with three decimals. For values
      // that fit eight columns, the replace below overwrites just the old field and every later
      // column stays in place.
      std::snprintf(buf, sizeof buf, "%8.3f", kRot[i][0] * x[0] + kRot[i][1] * x[1] + kRot[i][2] * x[2] + kShift[i]);
      l.replace(30 + 8 * i, 8, buf);
    }
    lines.push_back(l);
  }
  return vk_test::writeTemp(name, lines);
}

// A failed read is reported with the reader's reason through EXPECT_TRUE, but the caller still
// goes on with whatever the table holds.
vornask::AtomTable readTable(const std::string& path) {
  vornask::AtomTable t;
  std::string reason;
  EXPECT_TRUE(vornask::readAtomTable(path.c_str(), t, reason)) << path << ": " << reason;
  return t;
}

// Each search restarts one character past the last hit, so overlapping occurrences are counted
// too.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(ScoreCommand, JsonHoldsEveryScoreAndTheSuperpositionReproducesTheTmScore) {
  const std::string ref = vk_test::dataFile("compare/1A8O_ref.pdb"), model = vk_test::dataFile("compare/1A8O_far.pdb");
  // One reference and one model give a JSON array of one object; --per-residue adds its residues
  // array.
  const ToolRun r = runVornask("score --match number --format json --per-residue " + ref + " " + model);
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = Json::parse(r.out);
  ASSERT_EQ(j.size(), 1u);
  const Json& s = j[0];
  for (const char* key : {"rmsd", "rmsd_plain", "tm_score", "gdt_ts", "gdt_ha", "lddt", "pairs", "L", "d0"})
    EXPECT_TRUE(s[key].is_number()) << key;
  // L is the reference length and is the divisor of the TM-score recomputed below.
  EXPECT_EQ(s["L"], 66);
  // TM-score recomputed from the printed superposition on the two files' alpha carbons.
  const vornask::AtomTable a = readTable(ref), b = readTable(model);
  double sum = 0;
  ASSERT_EQ(a.residueCount(), b.residueCount());
  // Reference atom i is set against model atom i, so the check relies on both files listing their
  // atoms in the same order; only alpha carbons enter the sum.
  for (std::size_t i = 0; i < a.atomCount(); ++i) {
    if (a.name(i) != " CA ") continue;
    double d2 = 0;
    for (int k = 0; k < 3; ++k) {
      // Component k of t + R·b_i − a_i: the translation minus the reference coordinate, then row k
      // of the rotation times the model point in the inner loop.
      double x = s["translation"][k].get<double>() - a.xyz[3 * i + k];
      for (int c = 0; c < 3; ++c) x += s["rotation"][k][c].get<double>() * b.xyz[3 * i + c];
      d2 += x * x;
    }
    // Each pair adds 1 / (1 + d²/d0²): a pair exactly on its reference adds 1, and one at distance
    // d0 adds 0.5.
    sum += 1 / (1 + d2 / (s["d0"].get<double>() * s["d0"].get<double>()));
  }
  // The 1e-12 tolerance requires rotation, translation and d0 to be printed with enough digits to
  // rebuild the score almost to the last bit.
  EXPECT_NEAR(sum / 66, s["tm_score"].get<double>(), 1e-12);
  ASSERT_EQ(s["residues"].size(), a.residueCount());
  EXPECT_EQ(s["residues"][0]["chain"], "A");
  EXPECT_TRUE(s["residues"][0]["ca_distance"].is_number());

  // text and csv: one summary row, then with --per-residue a residue table after a blank line.
  const ToolRun csv = runVornask("score --match number --format csv --per-residue " + ref + " " + model);
  ASSERT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "ref,model,rmsd,tm_score,gdt_ts,gdt_ha,lddt,pairs,L");
  EXPECT_NE(csv.out.find("\n\nmodel,chain,number,icode,name,lddt,ca_distance\n"), std::string::npos);
  // Every line ends in '\n': header and summary row (2), the blank line (1), the residue header
  // (1), then one line per reference residue. For 66 residues that makes 70.
  EXPECT_EQ(count(csv.out, "\n"), 2 + 1 + 1 + a.residueCount());
}

TEST(ScoreCommand, OutputMovesEachModelOntoTheReference) {
  const std::string ref = vk_test::dataFile("1A8O.pdb");
  // The copy is the reference under a known rigid motion, so superposing it back must return the
  // reference coordinates.
  const std::string moved = movedCopy(ref, "score_moved.pdb");
  const std::string out = vk_test::scratchPath("score_out.cif");
  // Passing the same model twice makes the output numbered per model.
  ToolRun r = runVornask("score --output " + out + " " + ref + " " + moved + " " + moved);
  ASSERT_EQ(r.status, 0) << r.err;
  // Two models: FILE gets _1 and _2 before its extension; each read back lies on the reference.
  const vornask::AtomTable a = readTable(ref);
  for (const char* suffix : {"_1", "_2"}) {
    // score_out.cif becomes score_out_1.cif and score_out_2.cif. Each must hold as many atoms as
    // the reference and lie within 2e-3 of it, coordinate by coordinate.
    const vornask::AtomTable back = readTable(vk_test::scratchPath(std::string("score_out") + suffix + ".cif"));
    ASSERT_EQ(back.atomCount(), a.atomCount());
    double worst = 0;
    for (std::size_t k = 0; k < a.xyz.size(); ++k) worst = std::max(worst, (double)std::fabs(back.xyz[k] - a.xyz[k]));
    EXPECT_LT(worst, 2e-3) << suffix;  // the rounding of the moved copy's three decimals
  }
  const std::string single = vk_test::scratchPath("score_single.pdb");
  // With one model, the --output path is used exactly as given, with no suffix.
  r = runVornask("score --output " + single + " " + ref + " " + moved);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readTable(single).atomCount(), a.atomCount());
}

TEST(ScoreCommand, PlotDrawsOnePointPerResidueOfTheReference) {
  const std::string ref = vk_test::dataFile("compare/1A8O_ref.pdb"), model = vk_test::dataFile("compare/1A8O_gaps.pdb");
  const std::string plot = vk_test::scratchPath("score_plot.svg");
  const ToolRun r = runVornask("score --match number --plot " + plot + " " + ref + " " + model);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = vk_test::readText(plot);
  // Circles are counted against the reference, not the model, so residues the model lacks still
  // get a point.
  EXPECT_EQ(count(svg, "<circle"), readTable(ref).residueCount());
  // The deleted residues have no lDDT: drawn as points without data.
  EXPECT_EQ(count(svg, "class=\"nodata\""), 4u);
}

TEST(ScoreCommand, AModelWithoutPairsKeepsItsRowAmongTheOthers) {
  const std::string ref = vk_test::dataFile("compare/1A8O_ref.pdb");
  // A lone alpha carbon in chain Q, residue 900. --match number cannot pair it with any reference
  // residue.
  const std::string far = vk_test::writeTemp("score_far_row.pdb", {vk_test::atomLine(1, " CA ", ' ', "ALA", 'Q', 900, 0, 0, 0)});
  // After the unpairable model, the reference is scored against itself, so one row fails and one
  // succeeds in the same run.
  const std::string args = " --match number " + ref + " " + far + " " + ref;
  // Text: a row of "-" in the model's place, then the scored model.
  ToolRun r = runVornask("score" + args);
  // One failed model is enough for exit status 1, even though another model was scored.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no residue pair between " + ref + " and " + far), std::string::npos) << r.err;
  std::vector<std::string> lines;
  // Splits stdout at each '\n' into lines without their terminators.
  for (std::size_t b = 0, e; (e = r.out.find('\n', b)) != std::string::npos; b = e + 1) lines.push_back(r.out.substr(b, e - b));
  // Header, the failed row and the scored row, in the order the models were given.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_NE(lines[1].find(far), std::string::npos);
  std::size_t dashes = 0;
  for (std::size_t p = 0; (p = lines[1].find(" - ", p)) != std::string::npos; ++p) ++dashes;
  // Each " - " placeholder stands for a missing score. Restarting at p + 1 lets two placeholders
  // that share a space both count.
  EXPECT_GE(dashes, 4u) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 1), "6");  // L still stands: 66
  EXPECT_NE(lines[2].find(ref), std::string::npos);
  // csv: empty values, the counts kept.
  r = runVornask("score --format csv" + args);
  EXPECT_EQ(r.status, 1);
  // The failed row has five empty scores, 0 pairs and L 66. The self comparison gives rmsd 0,
  // every other score 1, and 66 pairs of 66.
  EXPECT_NE(r.out.find("\n" + ref + "," + far + ",,,,,,0,66\n" + ref + "," + ref + ",0,1,1,1,1,66,66\n"), std::string::npos)
      << r.out;
  // json: nulls, in the model's place.
  r = runVornask("score --format json" + args);
  EXPECT_EQ(r.status, 1);
  const Json j = Json::parse(r.out);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["model"], far);
  for (const char* key : {"rmsd", "tm_score", "gdt_ts", "gdt_ha", "lddt"}) EXPECT_TRUE(j[0][key].is_null()) << key;
  EXPECT_EQ(j[0]["pairs"], 0);
  // The self comparison must give a TM-score of exactly 1, not merely close to it.
  EXPECT_EQ(j[1]["tm_score"].get<double>(), 1.0);
  // An unreadable model is such a row too; a run with no scored model prints nothing.
  r = runVornask("score " + ref + " /nonexistent/m.pdb " + ref);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("/nonexistent/m.pdb"), std::string::npos);
  // Both models are unpairable, so the status is 1 and not even a header reaches stdout.
  r = runVornask("score --match number " + ref + " " + far + " " + far);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST(ScoreCommand, ErrorsNameTheFilesAndPrintNothing) {
  const std::string ref = vk_test::dataFile("compare/1A8O_ref.pdb");
  const std::string noCa = vk_test::writeTemp("score_no_ca.pdb", {vk_test::atomLine(1, " N  ", ' ', "ALA", 'A', 1, 0, 0, 0)});
  const std::string far = vk_test::writeTemp("score_far.pdb", {vk_test::atomLine(1, " CA ", ' ', "ALA", 'Q', 900, 0, 0, 0)});
  // Status 1 for inputs that cannot be scored, 2 for rejected options or arguments. The message
  // must appear in stderr and stdout must stay empty.
  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"score --match number " + ref + " " + far, 1, "vornask score: no residue pair between " + ref + " and " + far},
      {"score " + noCa + " " + ref, 1, "vornask score: no alpha carbon in " + noCa},
      {"score " + ref + " /nonexistent/m.pdb", 1, "cannot read /nonexistent/m.pdb"},
      {"score --match name " + ref + " " + ref, 2, "--match"},
      {"score -d -1 " + ref + " " + ref, 2, "-d"},
      {"score " + ref, 2, "MODEL is required"},
  };
  for (const auto& c : cases) {
    const ToolRun r = runVornask(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // A REF shorter than four residues still gets every score.
  const std::string tiny = vk_test::writeTemp(
      "score_tiny.pdb", {vk_test::atomLine(1, " CA ", ' ', "ALA", 'A', 1, 0, 0, 0), vk_test::atomLine(2, " CA ", ' ', "GLY", 'A', 2, 3.8f, 0, 0)});
  const ToolRun r = runVornask("score --format json " + tiny + " " + tiny);
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = Json::parse(r.out);
  EXPECT_DOUBLE_EQ(j[0]["tm_score"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(j[0]["gdt_ha"].get<double>(), 1.0);
}

TEST(ScoreCommand, ThreadsGiveTheBytesAndMessagesOfOneThread) {
  const std::string dir = vk_test::dataFile("compare/");
  const std::string far = vk_test::writeTemp("score_threads_far.pdb", {vk_test::atomLine(1, " CA ", ' ', "ALA", 'Q', 900, 0, 0, 0)});
  // The coordinate columns hold text, so this model fails to read.
  const std::string broken = vk_test::writeTemp("score_threads_broken.pdb", {"ATOM      1  CA  ALA A   1    not a number"});
  // Readable, unreadable and unpaired models mixed, more of them than threads ahead of the caller.
  std::string models;
  // Four rounds of four fixture models, then the unpairable, missing, broken and hinge models: 20
  // models in all.
  for (int round = 0; round < 4; ++round)
    for (const char* m : {"1A8O_noise.pdb", "1A8O_far.pdb", "1A8O_swapped_sidechains.pdb", "1A8O_gaps.pdb"})
      models += " " + dir + m;
  models += " " + far + " /nonexistent/m.pdb " + broken + " " + dir + "1A8O_hinge.pdb";
  for (const char* format : {"text", "csv", "json"}) {
    const std::string args = std::string(" --match number --per-residue --format ") + format + " " + dir + "1A8O_ref.pdb" + models;
    // The single-thread run of each format is the baseline the multi-thread runs must equal.
    const ToolRun one = runVornask("score --threads 1" + args);
    EXPECT_EQ(one.status, 1) << one.err;
    EXPECT_NE(one.err.find("cannot read /nonexistent/m.pdb"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("cannot read " + broken), std::string::npos) << one.err;
    // Each round names the noise model at least once.
    EXPECT_GE(count(one.out, "1A8O_noise.pdb"), 4u);
    for (const char* threads : {"2", "3"}) {
      const ToolRun r = runVornask(std::string("score --threads ") + threads + args);
      EXPECT_EQ(r.status, one.status) << threads;
      // stdout and stderr must match byte for byte at 2 and 3 threads, so rows and messages keep
      // input order.
      EXPECT_EQ(r.out, one.out) << format << " with " << threads << " threads";
      EXPECT_EQ(r.err, one.err) << format << " with " << threads << " threads";
    }
  }
}
