// vornask fit: the fitted model written and read back, the rows, json, non-convergence, errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "density/electron_density.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/structure_file.hpp"
#include "support/files.hpp"
#include "support/fit_maps.hpp"
#include "support/pdb_lines.hpp"
#include "tool/tool_runner.hpp"

using namespace vornask;
using vk_test::runVornask;
using vk_test::ToolRun;

namespace {

// Holds the unmoved model read from the data file and a displaced copy of it, together with the
// paths where the simulated map and the displaced model are written for the command to read.
struct Fixture {
  Model truth, moved;
  std::string map, movedPdb;
};

// Built once by the lambda in a function-local static, so the map and the moved model are written
// a single time and every later test reuses them; an EXPECT failure inside is reported against
// whichever test calls this first.
const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture x;
    readStructure(vk_test::dataFile("1A8O.pdb"), x.truth);
    ElectronDensity map = vk_test::simulatedMap(x.truth, 4.0f, 1.5f, 12.0f, 1.0 / 3.0, 3);
    x.map = vk_test::scratchPath("1a8o_4A.mrc");
    EXPECT_TRUE(map.writeMRC(x.map));
    // A fixed seed gives the same displacement on every run, so the fitted results and tolerances
    // below stay repeatable.
    vk_test::Lcg64 g(9);
    x.moved = vk_test::movedBy(x.truth, vk_test::randomMove(g, 0.2, 2.5, vk_test::centroidOf(x.truth)));
    x.movedPdb = vk_test::scratchPath("1a8o_moved.pdb");
    EXPECT_TRUE(writePDBStructure(nullptr, x.moved, x.movedPdb));
    return x;
  }();
  return f;
}

}  // namespace

// Runs the same fit twice, once per output extension, and reads each written file back to check
// that it lies within 0.1 A CA RMSD of the truth.
TEST(FitCommand, WritesTheFittedModelInEitherFormat) {
  const Fixture& f = fixture();
  for (const std::string name : {"fitted.pdb", "fitted.cif"}) {
    const std::string out = vk_test::scratchPath(name);
    const ToolRun r = runVornask("fit --quiet --format csv --output " + out + " " + f.map + " " + f.movedPdb);
    ASSERT_EQ(r.status, 0) << r.err;
    Model back;
    ASSERT_TRUE(readStructure(out, back)) << name;
    EXPECT_LT(vk_test::caRmsd(back, f.truth), 0.1) << name;
    // Header and one row; the row's rmsd_to_input is the distance the written model moved.
    std::istringstream lines(r.out);
    std::string header, row, extra;
    std::getline(lines, header);
    std::getline(lines, row);
    // A third getline must fail, so the CSV holds exactly the header and one pose row.
    EXPECT_FALSE(std::getline(lines, extra)) << r.out;
    EXPECT_EQ(header.rfind("rank,body,rscc_before,rscc,matchpose_before,matchpose,overlap,shift,angle,rmsd_to_input,iterations,converged,r11", 0), 0u) << header;
    std::vector<std::string> cells;
    std::istringstream cs(row);
    for (std::string c; std::getline(cs, c, ',');) cells.push_back(c);
    // The header lists twelve named columns before r11, so the 24 cells are those twelve followed
    // by twelve more starting at r11.
    ASSERT_EQ(cells.size(), 24u) << row;
    EXPECT_EQ(cells[11], "yes");
    // Cell 9 is rmsd_to_input in the header's order; 2e-3 leaves room for the printed rounding of
    // that value.
    EXPECT_NEAR(std::stod(cells[9]), vk_test::atomRmsd(f.moved, back), 2e-3);
    // Cell 3 is rscc and cell 2 is rscc_before, so the fit must raise the correlation.
    EXPECT_GT(std::stod(cells[3]), std::stod(cells[2]));
  }
}

// With --max-iterations 2 the fit stops early, yet the command exits 0 and reports converged false
// with two iterations.
TEST(FitCommand, JsonCarriesTheTransformAndAnUnconvergedFitIsARowNotAFailure) {
  const Fixture& f = fixture();
  const ToolRun r = runVornask("fit --quiet --format json --max-iterations 2 " + f.map + " " + f.movedPdb);
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["poses"].size(), 1u);
  const nlohmann::json& p = j["poses"][0];
  EXPECT_EQ(p["converged"], false);
  EXPECT_EQ(p["iterations"], 2);
  ASSERT_EQ(p["rotation"].size(), 3u);
  ASSERT_EQ(p["translation"].size(), 3u);
  // The rotation is orthonormal.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      // d is the dot product of rows i and k, so the loop checks that R times its transpose is the
      // identity to 1e-12.
      double d = 0;
      for (int m = 0; m < 3; ++m) d += p["rotation"][i][m].get<double>() * p["rotation"][k][m].get<double>();
      EXPECT_NEAR(d, i == k ? 1.0 : 0.0, 1e-12);
    }
}

TEST(FitCommand, FailuresNameTheFile) {
  const Fixture& f = fixture();
  const std::string away = vk_test::writeTemp("fit_away.pdb", {vk_test::atomLine(1, " CA ", ' ', "GLY", 'A', 1, 900, 0, 0)});
  const std::string noAtoms = vk_test::writeTemp("fit_empty.pdb", {"REMARK nothing here"});
  // Status 1 is for files that cannot be read, written or placed in the map; status 2 is for a bad
  // option value.
  struct Case {
    std::string args;
    int status;
    std::string err;
  } cases[] = {
      {"fit " + f.map + " " + away, 1, away + ": every atom of the model lies outside the map " + f.map},
      {"fit " + f.map + " " + noAtoms, 1, "cannot read " + noAtoms},
      {"fit /nonexistent/m.mrc " + f.movedPdb, 1, "cannot read /nonexistent/m.mrc"},
      {"fit --search sideways " + f.map + " " + f.movedPdb, 2, "--search"},
      {"fit --output /nonexistent/dir/x.pdb " + f.map + " " + f.movedPdb, 1, "cannot write /nonexistent/dir/x.pdb"},
  };
  for (const Case& c : cases) {
    const ToolRun r = runVornask(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    // A failing run prints nothing on standard output, not even a header.
    EXPECT_EQ(r.out, "") << c.args;
  }
}
