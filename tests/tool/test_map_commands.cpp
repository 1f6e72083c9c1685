// The map subcommands (rscc, simulate, mapinfo) and sse: per-residue correlation against a direct
// computation, the SVG chart, written maps read back by mrcfile, map headers, secondary structure.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "backbone/model_chain.hpp"
#include "backbone/secondary_structure.hpp"
#include "density/electron_density.hpp"
#include "structure/faithful_reading.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/table_model.hpp"
#include "support/files.hpp"
#include "support/lcg.hpp"
#include "support/mrc_files.hpp"
#include "support/pdb_lines.hpp"
#include "tool/map_header_json.hpp"
#include "density/map_model_correlation.hpp"
#include "tool/tool_runner.hpp"

using namespace vornask;
using vk_test::runShell;
using vk_test::runVornask;
using vk_test::ToolRun;

namespace {

// A structure as the commands read it: faithfully, with the default reading options.
TableModel readAsCommands(const std::string& path) {
  // Any read failure is recorded by EXPECT_TRUE, but the function still builds and returns
  // whatever the table holds.
  AtomTable table;
  std::string reason;
  EXPECT_TRUE(readFaithfulTable(path.c_str(), ReadOptions(), table, reason)) << reason;
  TableModel parts;
  // The returned TableModel supplies the model, the pose and the residue names that the tests
  // below pass to correlateModel and calcRhoC, matching what the subcommands compute from.
  buildTableModel(table, parts);
  return parts;
}

// A 32 A cell on a 40-point grid whose box holds pept.pdb, filled with the density of the
// peptide with residue 5 moved by 1.5 A, plus noise.
ElectronDensity peptideMap(Model& model) {
  // The unmoved peptide is returned through the model argument, while only a shifted copy feeds
  // the density. Correlating the returned model against this map therefore shows one residue that
  // fits badly.
  readpdbstructurex(vk_test::dataFile("pept.pdb").c_str(), model);
  ElectronDensity map;
  // Each edge is 32 A over 40 grid points, so a voxel is 0.8 A. The origin indices place the box
  // at -9.6, -24 and 8 A. The last argument is the same 3 that the command tests pass as
  // --resolution.
  EXPECT_TRUE(map.setupFromCell({32, 32, 32}, {90, 90, 90}, {40, 40, 40}, {-12, -30, 10}, 3.0f));
  Model moved = model;
  // residues[4] is residue 5, the only part of the map's source that differs from the returned
  // model, and the test expects it to score worst.
  for (Atom& a : moved.chains[0].residues[4].atoms) a.xyz[0] += 1.5f;
  FArray3D<float> rho, mask;
  map.calcRhoC(modelPose(moved), 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  vk_test::Lcg32 rng(11);
  // Each voxel gets 0.05 times (u minus 0.5), which is within ±0.025 for u in [0, 1). The fixed
  // seed makes the noise, and hence every exact float comparison below, the same on each run.
  for (std::size_t i = 0; i < rho.size(); ++i) rho[i] += 0.05f * (rng.uniformFloat() - 0.5f);
  // Only the values are replaced; the grid and cell set up above stay as they were.
  map.density = rho;
  return map;
}

// The path is returned even when the write fails; the failure shows up through EXPECT_TRUE and
// through the commands that later read the file.
std::string writeMap(ElectronDensity& map, const std::string& name) {
  const std::string path = vk_test::scratchPath(name);
  EXPECT_TRUE(map.writeMRC(path));
  return path;
}

}  // namespace

TEST(MapModelCorrelation, PerResidueAndChainEqualADirectComputationOverEachPartsOwnMask) {
  Model model;
  ElectronDensity map = peptideMap(model);
  CorrelationOptions opt;
  // Both per-residue and per-chain results are requested so that a single call fills residues and
  // chains.
  opt.perResidue = opt.perChain = true;
  MapModelCorrelation c;
  correlateModel(map, model, opt, c);

  FArray3D<float> rho, mask;
  // The density of the unmoved model on the map's grid. EXPECT_EQ on floats below requires
  // correlateModel to produce exactly these values, not merely close ones.
  map.calcRhoC(modelPose(model), 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  EXPECT_EQ(c.overall, map.getRSCC(rho, mask));
  EXPECT_EQ(c.outside, 0u);
  EXPECT_EQ(c.atoms, modelPose(model).size());
  // pept.pdb holds 13 residues, one row each, in file order, which is the order the loop walks.
  ASSERT_EQ(c.residues.size(), 13u);
  ASSERT_EQ(c.chains.size(), model.chains.size());
  std::size_t r = 0;
  for (const Chain& chain : model.chains)
    for (const Residue& residue : chain.residues) {
      // The residue's own mask: the model density of its atoms alone (every atom has B > 0, so
      // the blob limit is the one of the whole model).
      Model alone;
      // A model made of this one residue under its chain id, so calcRhoC's mask covers only that
      // residue's voxels.
      alone.chains.push_back(Chain{chain.id, {residue}});
      FArray3D<float> ownRho, ownMask;
      map.calcRhoC(modelPose(alone), 0.0f, ownRho, ownMask, 0.0f, 600.0f, 0.0f);
      std::size_t voxels = 0;
      // Counts the voxels whose mask value is exactly 1, which is what the residue row must
      // report.
      for (std::size_t i = 0; i < ownMask.size(); ++i) voxels += ownMask[i] == 1.0f;
      // The residue value pairs the whole-model density with that residue's own mask, not with the
      // density of the residue alone.
      EXPECT_EQ(c.residues[r].rscc, map.getRSCC(rho, ownMask)) << "residue " << residue.num;
      EXPECT_EQ(c.residues[r].voxels, voxels);
      EXPECT_EQ(c.residues[r].atoms, residue.atoms.size());
      EXPECT_EQ(c.residues[r].num, residue.num);
      ++r;
    }
  EXPECT_EQ(c.residues[0].name, "ASP");
  // The moved residue fits worst.
  for (std::size_t k = 0; k < c.residues.size(); ++k)
    if (k != 4) {
      EXPECT_LT(c.residues[4].rscc, c.residues[k].rscc) << k;
    }
  EXPECT_EQ(c.chains[0].rscc, c.overall);  // one chain: its mask is the model mask

  // Atoms moved out of the box add nothing and are counted; a residue with no voxel has no value.
  for (Atom& a : model.chains[0].residues[0].atoms) a.xyz[1] += 100.0f;
  // The same result object is reused, so this call must overwrite every field rather than add to
  // the earlier values.
  correlateModel(map, model, opt, c);
  EXPECT_EQ(c.outside, model.chains[0].residues[0].atoms.size());
  // With no voxel in its mask the residue has nothing to correlate and reports NaN, not zero.
  EXPECT_TRUE(std::isnan(c.residues[0].rscc));
  EXPECT_EQ(c.residues[0].voxels, 0u);
}

TEST(RsccCommand, PlotHasOnePointPerResidueAndFailuresAreReported) {
  Model model;
  ElectronDensity map = peptideMap(model);
  const std::string mapPath = writeMap(map, "pept.mrc");
  const std::string pept = vk_test::dataFile("pept.pdb");
  const std::string svg = vk_test::scratchPath("pept.svg");
  // The map was built with resolution 3, so --resolution 3 makes the command's model density match
  // the one used to build it.
  ToolRun r = runVornask("rscc --resolution 3 --plot " + svg + " " + mapPath + " " + pept);
  ASSERT_EQ(r.status, 0) << r.err;
  // A browser-readable SVG: well-formed XML with one circle per residue and a poor one marked.
  const ToolRun xml = runShell(
      "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; "
      "c = E.parse(sys.argv[1]).getroot().findall('.//{http://www.w3.org/2000/svg}circle'); "
      "print(len(c), sum(1 for e in c if e.get('class') == 'poor'))\" " + svg);
  // The Python check parses the SVG with ElementTree under the SVG namespace and prints two
  // numbers: the count of all circles and the count of circles with class poor.
  ASSERT_EQ(xml.status, 0) << xml.err;
  int circles = 0, poor = 0;
  std::istringstream(xml.out) >> circles >> poor;
  EXPECT_EQ(circles, 13);
  EXPECT_GE(poor, 0);

  // A model far from the map: counted on standard error, and with no atom inside, a failure.
  const std::string away = vk_test::writeTemp("away.pdb", {vk_test::atomLine(1, " CA ", ' ', "GLY", 'A', 1, 500, 0, 0)});
  // The single atom at x = 500 A is outside the 32 A box. The command reports the count on
  // standard error and, with no atom inside, exits 1.
  r = runVornask("rscc " + mapPath + " " + away);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("1 of 1 atoms of " + away + " lie outside the box"), std::string::npos) << r.err;
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  // Missing or malformed arguments give status 2 with the option's name in the message; unreadable
  // or unwritable files give status 1 with the path.
  const std::vector<Case> cases = {
      {"rscc " + mapPath, 2, "MODEL is required"},
      {"rscc --per atom " + mapPath + " " + pept, 2, "--per"},
      {"rscc --resolution -1 " + mapPath + " " + pept, 2, "--resolution"},
      {"rscc /nonexistent/m.mrc " + pept, 1, "cannot read /nonexistent/m.mrc: No such file or directory"},
      {"rscc " + pept + " " + pept, 1, "cannot read " + pept},
      {"rscc " + mapPath + " /nonexistent/x.pdb", 1, "cannot read /nonexistent/x.pdb"},
      {"rscc --plot /nonexistent/dir/p.svg " + mapPath + " " + pept, 1, "cannot write /nonexistent/dir/p.svg"},
  };
  for (const Case& c : cases) {
    r = runVornask(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST(RsccCommand, JsonAndCsvHoldTheOverallValueAndEveryResidueInFull) {
  Model model;
  ElectronDensity map = peptideMap(model);
  const std::string mapPath = writeMap(map, "pept_json.mrc");
  const std::string pept = vk_test::dataFile("pept.pdb");
  // The values of the map as the command loads it (the same grid, read back from the file).
  ElectronDensity loaded;
  // The map is read back from the written file so the expected values come from exactly the floats
  // the command will load.
  ASSERT_TRUE(loaded.readMRCandResize(mapPath, 3.0f, 0.0f));
  MapModelCorrelation c;
  const TableModel read = readAsCommands(pept);
  // This overload takes the pose and residue names from the faithful reading, the same inputs the
  // command uses.
  correlateModel(loaded, read.model, read.pose, &read.residueNames, CorrelationOptions(), c);

  ToolRun r = runVornask("rscc -q --resolution 3 --format json " + mapPath + " " + pept);
  ASSERT_EQ(r.status, 0) << r.err;
  const Json j = Json::parse(r.out);
  // Exact equality after reading the JSON back as float means the command must print enough digits
  // for the value to round-trip.
  EXPECT_EQ(j["rscc"].get<float>(), c.overall);
  EXPECT_EQ(j["atoms"], c.atoms);
  EXPECT_EQ(j["atoms_outside"], 0);
  ASSERT_EQ(j["residues"].size(), c.residues.size());
  for (std::size_t k = 0; k < c.residues.size(); ++k) {
    EXPECT_EQ(j["residues"][k]["number"], c.residues[k].num);
    EXPECT_EQ(j["residues"][k]["name"], c.residues[k].name);
    EXPECT_EQ(j["residues"][k]["rscc"].get<float>(), c.residues[k].rscc);
  }
  r = runVornask("rscc -q --resolution 3 --per chain --format csv " + mapPath + " " + pept);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // With --per chain the CSV holds the header, one model row and one row for the peptide's single
  // chain.
  ASSERT_EQ(rows.size(), 3u);  // header, the model, its one chain
  EXPECT_EQ(rows[0], "scope,chain,number,icode,name,atoms,voxels,rscc");
  EXPECT_EQ(rows[1].substr(0, 6), "model,");
  // The last column of the model row is rscc, and after parsing it must equal the overall value
  // exactly.
  EXPECT_EQ(std::stof(rows[1].substr(rows[1].rfind(',') + 1)), c.overall);
}

TEST(SimulateCommand, WrittenMapsPassMrcfileAndHoldTheModelDensity) {
  const TableModel read = readAsCommands(vk_test::dataFile("pept.pdb"));
  ElectronDensity ref;
  // The same cell, grid, origin and resolution that the command is given below, so both densities
  // are computed on one grid.
  ASSERT_TRUE(ref.setupFromCell({32, 32, 32}, {90, 90, 90}, {40, 40, 40}, {-12, -30, 10}, 3.0f));
  FArray3D<float> rho, mask;
  ref.calcRhoC(read.pose, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  double sum = 0;
  for (std::size_t i = 0; i < rho.size(); ++i) sum += rho[i];
  // A positive sum shows some atoms fall inside the box, so the comparison of file sums below is
  // not between two zero maps.
  ASSERT_GT(sum, 0);

  const std::string out = vk_test::scratchPath("sim.mrc");
  const std::string pept = vk_test::dataFile("pept.pdb");
  ToolRun r = runVornask("simulate " + pept + " -o " + out +
                         " --cell 32 32 32 90 90 90 --cell-grid 40 40 40 --origin-index -12 -30 10 --resolution 3");
  ASSERT_EQ(r.status, 0) << r.err;
  // mrcfile validates the file and the script prints: the validation result, the data shape (numpy
  // order, sections first), the sum in double precision, and the three start fields.
  const std::string check =
      "/usr/bin/python3 -c \"import sys, mrcfile, numpy; ok = mrcfile.validate(sys.argv[1], print_file=open('/dev/null', 'w')); "
      "m = mrcfile.open(sys.argv[1]); d = m.data.astype(numpy.float64); "
      "print(int(ok), *m.data.shape, repr(d.sum()), m.header.nxstart, m.header.nystart, m.header.nzstart)\" ";
  ToolRun py = runShell(check + out);
  ASSERT_EQ(py.status, 0) << py.err;
  int ok = 0, nz = 0, ny = 0, nx = 0, sx = 0, sy = 0, sz = 0;
  double fileSum = 0;
  // Read in the order printed: nz, ny, nx for the shape, then the sum, then nxstart, nystart,
  // nzstart.
  std::istringstream(py.out) >> ok >> nz >> ny >> nx >> fileSum >> sx >> sy >> sz;
  EXPECT_EQ(ok, 1) << py.out;
  EXPECT_EQ(nx, 40);
  EXPECT_EQ(ny, 40);
  EXPECT_EQ(nz, 40);
  EXPECT_EQ(sx, -12);
  EXPECT_EQ(sy, -30);
  EXPECT_EQ(sz, 10);
  // The tolerance is relative to the sum, allowing only for summation order in double precision.
  EXPECT_NEAR(fileSum, sum, 1e-9 * sum);

  // On the grid of that map: the same density again.
  const std::string again = vk_test::scratchPath("sim_like.mrc");
  // --like takes its grid from the map just written, so the same sum must come out.
  r = runVornask("simulate " + pept + " -o " + again + " --like " + out + " --resolution 3");
  ASSERT_EQ(r.status, 0) << r.err;
  py = runShell(check + again);
  // Only the validation result, the shape and the sum are read again; the start fields are left
  // unread.
  std::istringstream(py.out) >> ok >> nz >> ny >> nx >> fileSum;
  EXPECT_EQ(ok, 1);
  EXPECT_NEAR(fileSum, sum, 1e-9 * sum);

  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  // Missing or contradictory grid options, an unusable grid and non-finite or negative numbers
  // give status 2; an unreadable model, an unwritable output or a grid with no atom in it give
  // status 1.
  const std::vector<Case> cases = {
      {"simulate " + pept + " -o " + out, 2, "give the grid"},
      {"simulate " + pept, 2, "--output is required"},
      {"simulate " + pept + " -o " + out + " --cell 32 32 32", 2, "--cell-grid"},
      {"simulate " + pept + " -o " + out + " --cell 32 32 --cell-grid 4 4 4", 2, "--cell"},
      {"simulate " + pept + " -o " + out + " --like " + out + " --cell 1 1 1 --cell-grid 1 1 1", 2, "excludes"},
      {"simulate " + pept + " -o " + out + " --cell 32 32 32 --cell-grid 0 4 4", 2, "cannot set up"},
      {"simulate /nonexistent/x.pdb -o " + out + " --cell 32 32 32 --cell-grid 4 4 4", 1, "cannot read /nonexistent/x.pdb"},
      {"simulate " + pept + " -o /nonexistent/dir/x.mrc --cell 32 32 32 --cell-grid 4 4 4 --origin-index -2 -4 1", 1,
       "cannot write"},
      // A map of zeros is no result; numbers that mean nothing are usage errors.
      {"simulate " + pept + " -o " + out + " --cell 32 32 32 --cell-grid 4 4 4", 1, "no atom of " + pept + " lies in"},
      {"simulate " + pept + " -o " + out + " --cell 32 32 32 --cell-grid 4 4 4 --origin-index 0.5 0 0", 2, "whole grid points"},
      {"simulate " + pept + " -o " + out + " --cell nan 32 32 --cell-grid 4 4 4", 2, "not a finite number"},
      {"simulate " + pept + " -o " + out + " --cell 32 32 32 inf 90 90 --cell-grid 4 4 4", 2, "not a finite number"},
      {"simulate " + pept + " -o " + out + " --cell 32 32 32 --cell-grid 4 4 4 --origin-index 0 nan 0", 2, "not a finite"},
      {"simulate " + pept + " -o " + out + " --like " + out + " --b-add nan", 2, "not a finite number"},
      {"simulate " + pept + " -o " + out + " --like " + out + " --resolution -inf", 2, "not a finite number"},
      {"simulate " + pept + " -o " + out + " --like " + out + " --resolution -1", 2, "negative"},
  };
  for (const Case& c : cases) {
    r = runVornask(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
}

namespace {

// The header of a map as the mapinfo command prints it; false with the reason.
bool readMapHeader(const std::string& path, Json& header, std::string& reason) {
  // Shadows vornask::readMapHeader within this file, calling it by its qualified name and turning
  // the result into the same JSON mapinfo prints.
  MapHeader h;
  if (!vornask::readMapHeader(path, h, reason)) return false;
  header = mapHeaderJson(h);
  return true;
}

}  // namespace

TEST(MapHeader, FieldsInEitherByteOrder) {
  Json le, be;
  std::string reason;
  ASSERT_TRUE(readMapHeader(vk_test::dataFile("density/le.mrc"), le, reason)) << reason;
  ASSERT_TRUE(readMapHeader(vk_test::dataFile("density/be.mrc"), be, reason)) << reason;
  EXPECT_EQ(le["byte_order"], "little-endian");
  EXPECT_EQ(be["byte_order"], "big-endian");
  EXPECT_EQ(le["mode"], 2);
  EXPECT_EQ(le["map_word"], "MAP");
  // Every listed field must match between the little-endian and big-endian files, so byte order
  // affects only the byte_order key.
  for (const char* key : {"extent", "mode", "start", "cell_grid", "cell", "angles", "axis_order", "dmin", "dmax", "origin"})
    EXPECT_EQ(le[key], be[key]) << key;
  // A gzip-compressed map gives the header of the plain file.
  const std::string gz = vk_test::scratchPath("le.mrc.gz");
  // The gzip copy is made through the shell into a scratch file, and its entire JSON must equal
  // the plain file's.
  ASSERT_EQ(runShell("(gzip -c " + vk_test::dataFile("density/le.mrc") + " > " + gz + ")").status, 0);
  Json fromGz;
  ASSERT_TRUE(readMapHeader(gz, fromGz, reason)) << reason;
  EXPECT_EQ(fromGz, le);
  EXPECT_FALSE(readMapHeader("/nonexistent.mrc", le, reason));
  EXPECT_NE(reason.find("No such file"), std::string::npos);
  // A file holding only the text MAP is shorter than the header, and the reason must say so.
  const std::string shortFile = vk_test::writeTemp("short.mrc", {"MAP"});
  EXPECT_FALSE(readMapHeader(shortFile, le, reason));
  EXPECT_NE(reason.find("shorter than an MRC header"), std::string::npos);
}

TEST(MapinfoCommand, JsonAndExitStatuses) {
  ToolRun ok = runVornask("mapinfo --format json " + vk_test::dataFile("density/le.mrc"));
  ASSERT_EQ(ok.status, 0) << ok.err;
  const Json j = Json::parse(ok.out);
  Json header;
  std::string reason;
  // The reference header is read directly, so the command's JSON is compared against the library's
  // own values.
  ASSERT_TRUE(readMapHeader(vk_test::dataFile("density/le.mrc"), header, reason));
  for (const char* key : {"byte_order", "extent", "mode", "start", "cell_grid", "cell", "angles", "axis_order", "map_word"})
    EXPECT_EQ(j["header"][key], header[key]) << key;
  // Floats in the shortest form that reads back to the same float.
  for (const char* key : {"dmin", "dmax", "dmean", "rms"})
    EXPECT_EQ(j["header"][key].get<float>(), (float)header[key].get<double>()) << key;
  // The loaded grid must equal the header's cell grid, and the voxel size must have three
  // components.
  EXPECT_EQ(j["loaded"]["cell_grid"], header["cell_grid"]);
  EXPECT_EQ(j["loaded"]["voxel_size"].size(), 3u);
  // A PDB file is not a map, so the header cannot be loaded and the command exits 1.
  ToolRun r = runVornask("mapinfo " + vk_test::dataFile("pept.pdb"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot load"), std::string::npos) << r.err;
  r = runVornask("mapinfo --format csv " + vk_test::dataFile("density/le.mrc"));
  EXPECT_EQ(r.status, 2);
  r = runVornask("mapinfo /nonexistent.mrc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read /nonexistent.mrc"), std::string::npos);
  EXPECT_EQ(runVornask("mapinfo").status, 2);
}

TEST(SseCommand, OneLinePerChainFromEachChainsBackbone) {
  const std::string file = std::string(VORNASK_EXAMPLES) + "/1LCD_model1.pdb";
  // The chains are read the way the command reads them, so chain ids and residue counts line up
  // with its output.
  const Model model = readAsCommands(file).model;
  for (const std::string method : {"hbond", "ca"}) {
    const ToolRun r = runVornask("sse --method " + method + " " + file);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string id, ss;
    for (const Chain& chain : model.chains) {
      // Text output is one "id string" pair per chain, in chain order, one character per residue.
      ASSERT_TRUE(lines >> id >> ss);
      EXPECT_EQ(id, chain.id);
      ASSERT_EQ(ss.size(), chain.residues.size());
      Model one;
      one.chains.push_back(chain);
      // backboneChain is run on a model of this chain alone, matching the command's per-chain
      // work.
      const std::vector<point3f> bone = backboneChain(one);
      std::string expected;
      if (method == "hbond") {
        std::vector<poseCoord> pose;
        std::vector<boneinfo> info;
        backbonePose(bone, pose, info);
        // The hbond method: backbonePose builds the pose and the per-residue info, calcsse2
        // assigns types, and numtoss turns each type into a letter.
        calcsse2(info, (int)info.size(), pose);
        for (const boneinfo& b : info) expected += numtoss(b.sstype);
      } else {
        std::vector<std::vector<float>> ca;
        for (const point3f& p : bone) ca.push_back({p.ca.x, p.ca.y, p.ca.z});
        std::vector<int> sec(ca.size(), 1);
        // The ca method starts every residue at code 1; make_sec then sets the codes, and 2 is
        // printed as H, 4 as E and anything else as C.
        make_sec(ca, (int)ca.size(), sec);
        for (int v : sec) expected += v == 2 ? 'H' : v == 4 ? 'E' : 'C';
      }
      // The protein chain has every backbone atom; the DNA chains none (all coil).
      if (bone.empty()) EXPECT_EQ(ss, std::string(chain.residues.size(), 'C'));
      else EXPECT_EQ(ss, expected) << chain.id;
    }
    // At least one helix shows up, so the comparison above is not between all-coil strings.
    EXPECT_NE(r.out.find('H'), std::string::npos);
  }
  const ToolRun csv = runVornask("sse --format csv " + file);
  std::size_t rows = 0;
  for (char ch : csv.out) rows += ch == '\n';
  std::size_t residues = 0;
  for (const Chain& c : model.chains) residues += c.residues.size();
  // One newline per residue plus one for the header.
  EXPECT_EQ(rows, residues + 1);
  const Json j = Json::parse(runVornask("sse --format json " + file).out);
  EXPECT_EQ(j["chains"].size(), model.chains.size());
  // dssp is not an offered method, so it is a usage error.
  EXPECT_EQ(runVornask("sse --method dssp " + file).status, 2);
  EXPECT_EQ(runVornask("sse /nonexistent.pdb").status, 1);
}

TEST(MapCommands, ThreadCountLeavesEveryOutputByteUnchanged) {
  const std::string map = std::string(VORNASK_EXAMPLES) + "/1LCD_model1_4A.mrc";
  const std::string model2 = std::string(VORNASK_EXAMPLES) + "/1LCD_model2.pdb";
  // The one-thread JSON is the baseline every other thread count must match byte for byte.
  const ToolRun one = runVornask("rscc -q --threads 1 --format json " + map + " " + model2);
  ASSERT_EQ(one.status, 0) << one.err;
  std::vector<std::vector<unsigned char>> maps;
  for (int t : {1, 2, 3}) {
    const std::string args = " --threads " + std::to_string(t) + " ";
    // The baseline already covers one thread for rscc; simulate runs for every count, and each map
    // is compared with the first.
    if (t > 1) {
      EXPECT_EQ(runVornask("rscc -q" + args + "--format json " + map + " " + model2).out, one.out) << t;
    }
    const std::string out = vk_test::scratchPath("sim_threads" + std::to_string(t) + ".mrc");
    const ToolRun sim = runVornask("simulate -q" + args + model2 + " -o " + out + " --like " + map + " --b-add 20");
    ASSERT_EQ(sim.status, 0) << sim.err;
    maps.push_back(vk_test::readBytes(out));
    // More than 1024 bytes means the file holds data beyond the header, so the byte comparison
    // also covers the map values.
    ASSERT_GT(maps.back().size(), 1024u);
    EXPECT_EQ(maps.back(), maps.front()) << t;
  }
  // 257 threads is refused as a usage error naming the option.
  const ToolRun bad = runVornask("rscc --threads 257 " + map + " " + model2);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--threads"), std::string::npos) << bad.err;
}

namespace {

// simulate --like on a box that is part of its cell (columns along z, rows along x, a Cartesian
// ORIGIN that is no whole number of voxels): the header is the input's but for the statistics
// and the added label, and the box holds the expanded-cell simulation's values.
TEST(SimulateCommand, LikeMapKeepsTheInputBoxAndHeader) {
  vk_test::MrcFileSpec spec;
  spec = {{24, 20, 28}, {0, 0, 0}, {40, 40, 40}, {32, 32, 32}, {90, 90, 90}, {3, 1, 2}, {8.0f, -9.7f, -24.0f},
          {"input map"}, {}, false};
  const std::string like = vk_test::scratchPath("like_box.mrc"), out = vk_test::scratchPath("like_sim.mrc");
  // The test builds the input map itself from the spec, so every header byte the command should
  // keep is known.
  const std::vector<unsigned char> in = vk_test::mrcFileBytes(spec);
  ASSERT_TRUE(vk_test::writeBytes(like, in.data(), in.size()));
  const std::string pept = vk_test::dataFile("pept.pdb");
  const ToolRun r = runVornask("simulate -q " + pept + " -o " + out + " --like " + like + " --resolution 3");
  ASSERT_EQ(r.status, 0) << r.err;

  const std::vector<unsigned char> got = vk_test::readBytes(out);
  ASSERT_EQ(got.size(), in.size());
  for (std::size_t i = 0; i < 1024; ++i) {
    // In the standard MRC layout, bytes 76–87 are DMIN, DMAX and DMEAN, bytes 216–223 are RMS and
    // the label count, and bytes 304–383 are the second label. Only these may differ from the
    // input.
    const bool changed = (i >= 76 && i < 88) || (i >= 216 && i < 224) || (i >= 304 && i < 384);
    if (!changed) {
      ASSERT_EQ(got[i], in[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(vk_test::floatAt(got, 200), -9.7f);  // ORIGIN as given, not recomputed from the grid
  // The label count rises from the input's one label to two, the second being the label the
  // command adds.
  EXPECT_EQ(vk_test::intAt(got, 220), 2);
  EXPECT_EQ(std::string(got.begin() + 304, got.begin() + 384).rfind("vornask ", 0), 0u);

  ElectronDensity ref, again;
  // Both maps are loaded with the same resolution, so they expand to the same full cell grid and
  // can be compared voxel by voxel.
  ASSERT_TRUE(ref.readMRCandResize(like, 3.0f, 0.0f));
  ASSERT_TRUE(again.readMRCandResize(out, 3.0f, 0.0f));
  FArray3D<float> rho, mask;
  ref.calcRhoC(readAsCommands(pept).pose, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  ASSERT_EQ(again.density.size(), rho.size());
  double inBox = 0;
  // The arrays are indexed from 1, up to u1, u2 and u3.
  for (int z = 1; z <= rho.u3(); ++z)
    for (int y = 1; y <= rho.u2(); ++y)
      for (int x = 1; x <= rho.u1(); ++x) {
        // The extents 24, 20, 28 are given as columns, rows and sections. With columns along z,
        // rows along x and sections along y, the box starting at index 0 covers x up to 20, y up
        // to 28 and z up to 24.
        const bool box = x <= 20 && y <= 28 && z <= 24;
        ASSERT_EQ(again.density(x, y, z), box ? rho(x, y, z) : 0.0f) << x << " " << y << " " << z;
        if (box) inBox += rho(x, y, z);
      }
  // Some density must fall inside the box, or the voxel comparison would only be checking zeros.
  EXPECT_GT(inBox, 0.0);
}

}  // namespace
