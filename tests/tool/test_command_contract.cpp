// The promises every subcommand keeps: --help offers only what the command takes, text output
// has six significant digits, a failure is one line on standard error, and the earlier
// spellings of renamed options still work, with a note.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "tool/tool_runner.hpp"

using vk_test::runShell;
using vk_test::runVornask;
using vk_test::ToolRun;

namespace {

const std::string kModel = std::string(VORNASK_EXAMPLES) + "/1LCD_model1.pdb";
const std::string kModel2 = std::string(VORNASK_EXAMPLES) + "/1LCD_model2.pdb";
const std::string kMap = std::string(VORNASK_EXAMPLES) + "/1LCD_model1_4A.mrc";

// Arguments with which each subcommand succeeds (quiet, so standard error holds only what
// goes wrong).
std::map<std::string, std::string> runnableArgs() {
  return {{"rmsd", kModel + " " + kModel2},
          {"matrix", kModel + " " + kModel2},
          {"rscc", kMap + " " + kModel},
          {"simulate", kModel + " -o " + vk_test::scratchPath("contract.mrc") + " --cell 60 60 60 --cell-grid 20 20 20"},
          {"sse", kModel},
          {"mapinfo", kMap},
          {"score", kModel + " " + kModel2},
          {"fit", kMap + " " + kModel2 + " --angle-step 60 --poses 1 --max-iterations 3 --threads 2"}};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// The closed choices --help offers: option -> the values of its {a,b,c} set.
std::map<std::string, std::vector<std::string>> offeredChoices(const std::string& help) {
  std::map<std::string, std::vector<std::string>> out;
  static const std::regex option(R"((--[a-z0-9-]+) [A-Z]+:\{([^}]*)\})");
  for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
    std::vector<std::string> values;
    std::istringstream list((*it)[2].str());
    for (std::string v; std::getline(list, v, ',');) values.push_back(v);
    out[(*it)[1].str()] = values;
  }
  return out;
}

// Significant digits of a number written as text: leading zeros, sign, point and exponent not
// counted.
int significantDigits(const std::string& token) {
  std::string mantissa = token.substr(0, token.find_first_of("eE"));
  std::string digits;
  for (char c : mantissa)
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  return (int)digits.size();
}

bool isFractionalNumber(const std::string& token) {
  static const std::regex number(R"([-+]?(\d+\.\d*|\.\d+|\d+)([eE][-+]?\d+)?)");
  return std::regex_match(token, number) && token.find_first_of(".eE") != std::string::npos;
}

}  // namespace

TEST(CommandContract, EveryChoiceTheHelpOffersIsAccepted) {
  std::size_t tried = 0;
  for (const auto& [command, args] : runnableArgs()) {
    const ToolRun help = runVornask(command + " --help");
    ASSERT_EQ(help.status, 0) << command;
    const auto choices = offeredChoices(help.out);
    for (const auto& [option, values] : choices)
      for (const std::string& value : values) {
        const ToolRun r = runVornask(command + " -q " + args + " " + option + " " + value);
        EXPECT_EQ(r.status, 0) << "vornask " << command << " " << option << " " << value << ": " << r.err;
        ++tried;
      }
    // Every offered choice set came through the parsing above (not one missed by its form).
    if (command != "simulate") {
      EXPECT_TRUE(choices.count("--format")) << command;
    }
  }
  EXPECT_GT(tried, 40u);
  // mapinfo writes no csv, so it does not offer it; what it does not offer it refuses.
  const auto mapinfo = offeredChoices(runVornask("mapinfo --help").out);
  EXPECT_EQ(mapinfo.at("--format"), (std::vector<std::string>{"text", "json"}));
  EXPECT_EQ(runVornask("mapinfo --format csv " + kMap).status, 2);
}

TEST(CommandContract, TextOutputHasSixSignificantDigits) {
  std::map<std::string, std::string> runs = runnableArgs();
  runs.erase("simulate");  // writes a map, prints nothing
  runs["matrix --square"] = runs["matrix"];
  runs["score --per-residue"] = runs["score"];
  runs["rmsd --superpose"] = runs["rmsd"];
  std::size_t numbers = 0;
  for (const auto& [command, args] : runs) {
    const ToolRun r = runVornask(command + " -q " + args);
    ASSERT_EQ(r.status, 0) << command << ": " << r.err;
    std::istringstream words(r.out);
    for (std::string w; words >> w;) {
      if (!isFractionalNumber(w)) continue;
      ++numbers;
      EXPECT_LE(significantDigits(w), 6) << "vornask " << command << " printed " << w;
    }
  }
  const ToolRun two = runVornask(kModel + " " + kModel2);
  ASSERT_EQ(two.status, 0);
  EXPECT_LE(significantDigits(lines(two.out).at(0)), 6) << two.out;
  EXPECT_GT(numbers, 100u);
  // mapinfo's loaded values in text are the float values rounded, not other values: the
  // finest nominal resolution of a 1.5 A grid is the float just below 3.
  const ToolRun info = runVornask("mapinfo " + kMap);
  EXPECT_NE(info.out.find("max_nominal_resolution: 3\n"), std::string::npos) << info.out;
  EXPECT_NE(runVornask("mapinfo --format json " + kMap).out.find("\"max_nominal_resolution\": 2.9999998"),
            std::string::npos);
}

TEST(CommandContract, EachFailureIsOneLineOnStandardError) {
  // A gzip file cut short, a file that is no map, and output folders that do not exist.
  const std::string whole = vk_test::readText(std::string(VORNASK_EXAMPLES) + "/1LCD.cif.gz");
  ASSERT_GT(whole.size(), 300u);
  const std::string gz = vk_test::scratchPath("cut.cif.gz");
  ASSERT_TRUE(vk_test::writeBytes(gz, whole.data(), 300));
  const std::string noMap = kModel, missing = "/nonexistent/out";
  const std::string pept = std::string(VORNASK_TEST_DATA) + "/pept.pdb";
  struct Case {
    std::string args, culprit;
  };
  const std::vector<Case> cases = {
      {"rmsd " + kModel + " " + gz, gz},
      {"rmsd " + gz + " " + kModel, gz},
      {"matrix " + kModel + " " + gz, gz},
      {"score " + kModel + " " + gz, gz},
      {"sse " + gz, gz},
      {"rscc " + noMap + " " + kModel, noMap},
      {"fit " + noMap + " " + kModel, noMap},
      {"mapinfo " + noMap, noMap},
      {"simulate " + kModel + " -o " + missing + ".mrc --like " + noMap, noMap},
      {"simulate " + kModel + " -o " + missing + ".mrc --cell 60 60 60 --cell-grid 20 20 20", missing + ".mrc"},
      {"simulate " + pept + " -o " + vk_test::scratchPath("none.mrc") + " --like " + kMap, pept},
      {"score " + kModel + " " + kModel2 + " -o " + missing + ".pdb", missing + ".pdb"},
      {"fit " + kMap + " " + kModel + " --max-iterations 2 -o " + missing + ".pdb", missing + ".pdb"},
      {"rmsd " + kModel + " /nonexistent.pdb", "/nonexistent.pdb"},
  };
  for (const Case& c : cases) {
    const ToolRun r = runVornask(c.args + " -q");
    EXPECT_EQ(r.status, 1) << c.args;
    const std::vector<std::string> said = lines(r.err);
    ASSERT_EQ(said.size(), 1u) << c.args << ":\n" << r.err;
    EXPECT_NE(said[0].find(c.culprit), std::string::npos) << said[0];
    EXPECT_EQ(said[0].rfind("vornask ", 0), 0u) << said[0];
  }
  // The library's reason is carried in that line: the reader's words, the system's errno text.
  const std::string cutLine = lines(runVornask("rmsd -q " + kModel + " " + gz).err).at(0);
  EXPECT_NE(cutLine.find("truncated"), std::string::npos) << cutLine;
  EXPECT_NE(lines(runVornask("rscc -q " + noMap + " " + kModel).err).at(0).find("'MAP' string missing"),
            std::string::npos);
  EXPECT_NE(lines(runVornask("score -q " + kModel + " " + kModel2 + " -o " + missing + ".pdb").err)
                .at(0)
                .find("No such file or directory"),
            std::string::npos);
}

TEST(CommandContract, EarlierSpellingsGiveTheSameResultWithANote) {
  const std::string cell = kModel + " --cell 60 60 60 -q";
  struct Case {
    std::string old, current;
  };
  const std::vector<Case> cases = {{"--blur 20", "--b-add 20"},
                                   {"--grid 20 20 20", "--cell-grid 20 20 20"},
                                   {"--origin 2 0 -1", "--origin-index 2 0 -1"}};
  const std::string help = runVornask("simulate --help").out;
  for (const Case& c : cases) {
    const std::string oldOut = vk_test::scratchPath("old.mrc"), newOut = vk_test::scratchPath("new.mrc");
    // The grid is given once: by the case itself, or by the current spelling.
    const std::string grid = c.old.rfind("--grid", 0) == 0 ? "" : " --cell-grid 20 20 20";
    const ToolRun o = runVornask("simulate " + cell + grid + " " + c.old + " -o " + oldOut);
    const ToolRun n = runVornask("simulate " + cell + grid + " " + c.current + " -o " + newOut);
    ASSERT_EQ(o.status, 0) << c.old << ": " << o.err;
    ASSERT_EQ(n.status, 0) << c.current << ": " << n.err;
    EXPECT_EQ(vk_test::readText(oldOut), vk_test::readText(newOut)) << c.old;
    const std::string oldName = c.old.substr(0, c.old.find(' ')), newName = c.current.substr(0, c.current.find(' '));
    std::vector<std::string> notes;
    for (const std::string& l : lines(o.err))
      if (l.find(" is deprecated: ") != std::string::npos) notes.push_back(l);
    ASSERT_EQ(notes.size(), 1u) << o.err;
    EXPECT_EQ(notes[0].rfind("vornask simulate: " + oldName + " is deprecated: use " + newName + " (", 0), 0u)
        << notes[0];
    EXPECT_EQ(n.err.find("deprecated"), std::string::npos) << n.err;
    // Offered under the current name only, and refused together with it.
    EXPECT_NE(help.find(newName + " "), std::string::npos) << newName;
    EXPECT_EQ(help.find(oldName + " "), std::string::npos) << oldName;
    EXPECT_EQ(runVornask("simulate " + cell + grid + " " + c.old + " " + c.current + " -o " + oldOut).status, 2);
  }
  // The B factor added changes the map (the case above compares two equal runs, not two no-ops).
  const std::string plain = vk_test::scratchPath("plain.mrc"), added = vk_test::scratchPath("added.mrc");
  ASSERT_EQ(runVornask("simulate " + cell + " --cell-grid 20 20 20 -o " + plain).status, 0);
  ASSERT_EQ(runVornask("simulate " + cell + " --cell-grid 20 20 20 --b-add 20 -o " + added).status, 0);
  EXPECT_NE(vk_test::readText(plain), vk_test::readText(added));
}
