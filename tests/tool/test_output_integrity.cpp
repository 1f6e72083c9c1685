// Outputs that keep their format whatever the input holds, and failures that end as failures:
// hostile file names and chain ids through every command and format (parsed back by Python's csv,
// json and xml modules), write errors on standard output, file-size limits, numbers that cannot
// mean anything, maps and coordinates that give no numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/pdb_lines.hpp"
#include "tool/tool_runner.hpp"

using vk_test::runShell;
using vk_test::runVornask;
using vk_test::ToolRun;
namespace fs = std::filesystem;

namespace {

// A word for the shell: single-quoted, with quotes inside closed and reopened.
std::string shellWord(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Parses an output file with Python as `format` (csv, json, jsonl, svg) and checks that every
// expected name is one of its values: csv fields hold the bytes as they are, json and svg text
// the name with its invalid bytes replaced by U+FFFD (Python's "replace" decoding, which follows
// the same rule). The names are read from a file, one per NUL-ended record.
const char* kChecker = R"PY(
import csv, io, json, sys, xml.etree.ElementTree as ET
fmt, path, names_path = sys.argv[1:4]
names = [n for n in open(names_path, 'rb').read().split(b'\0') if n]
raw = open(path, 'rb').read()
values = set()
def walk(v):
    if isinstance(v, dict):
        for k, x in v.items():
            values.add(k); walk(x)
    elif isinstance(v, list):
        for x in v: walk(x)
    elif isinstance(v, str):
        values.add(v)
if fmt == 'csv':
    text = raw.decode('utf-8', 'surrogateescape')
    rows = list(csv.reader(io.StringIO(text, newline='')))
    width = {len(r) for r in rows}
    assert len(width) == 1, 'rows of different lengths: %r' % sorted(width)
    for r in rows: values.update(r)
    want = [n.decode('utf-8', 'surrogateescape') for n in names]
elif fmt in ('json', 'jsonl'):
    text = raw.decode('utf-8')  # strict: the output must be UTF-8
    docs = [json.loads(l) for l in text.splitlines() if l] if fmt == 'jsonl' else [json.loads(text)]
    for d in docs: walk(d)
    want = [n.decode('utf-8', 'replace') for n in names]
else:
    root = ET.fromstring(raw)
    for e in root.iter():
        if e.text: values.add(e.text)
    want = [n.decode('utf-8', 'replace') for n in names]
for w in want:
    assert any(w in v for v in values), 'missing %r' % w
print('ok')
)PY";

struct Checked {
  bool ok;
  std::string why;
};

Checked parsesBack(const std::string& format, const std::string& output, const std::vector<std::string>& names) {
  const std::string script = vk_test::scratchPath("check_output.py"), list = vk_test::scratchPath("names.bin");
  vk_test::writeBytes(script, kChecker, std::strlen(kChecker));
  std::string records;
  for (const std::string& n : names) records += n + '\0';
  vk_test::writeBytes(list, records.data(), records.size());
  const ToolRun py = runShell("/usr/bin/python3 " + script + " " + format + " " + shellWord(output) + " " + list);
  return {py.status == 0 && py.out == "ok\n", py.out + py.err};
}

// pept.pdb with every chain id set to `chain`.
std::string withChain(const std::string& text, char chain) {
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (line.compare(0, 6, "ATOM  ") == 0 && line.size() > 21) line[21] = chain;
    out += line + "\n";
    from = end + 1;
  }
  return out;
}

// A fresh folder holding pept.pdb under hostile names; the 4 KB one is a path of long folder names.
std::vector<std::string> hostileCopies(const std::string& dir, const std::string& text) {
  std::vector<std::string> names = {"a,b.pdb", "say \"hi\".pdb", "two\nlines.pdb", "tab\there.pdb",
                                    "back\\slash.pdb", "bad\xff\xfe utf8 \xe9t\xc3.pdb", " padded .pdb"};
  std::string deep = dir;
  while (deep.size() < 4000) {
    deep += "/" + std::string(200, 'd');
    fs::create_directory(deep);
  }
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back(dir + "/" + n);
  paths.push_back(deep + "/long.pdb");
  for (const std::string& p : paths) vk_test::writeBytes(p, text.data(), text.size());
  return paths;
}

std::string words(const std::vector<std::string>& paths) {
  std::string s;
  for (const std::string& p : paths) s += " " + shellWord(p);
  return s;
}

// A map of pept.pdb written by the simulate command, whose box holds the model.
std::string peptideMap(const std::string& name) {
  const std::string out = vk_test::scratchPath(name);
  const ToolRun r = runVornask("simulate -q " + vk_test::dataFile("pept.pdb") + " -o " + out +
                               " --cell 32 32 32 --cell-grid 20 20 20 --origin-index -6 -15 5 --resolution 3");
  EXPECT_EQ(r.status, 0) << r.err;
  return out;
}

// `path` with the 32-bit word at byte `offset` replaced by `value`.
std::string patchedCopy(const std::string& path, const std::string& name, std::size_t offset, float value) {
  std::string bytes = vk_test::readText(path);
  std::memcpy(&bytes[offset], &value, 4);
  const std::string out = vk_test::scratchPath(name);
  vk_test::writeBytes(out, bytes.data(), bytes.size());
  return out;
}

}  // namespace

TEST(OutputIntegrity, HostileNamesKeepEveryFormatParseable) {
  const std::string dir = vk_test::freshScratchFolder();
  const std::string pept = vk_test::readText(vk_test::dataFile("pept.pdb"));
  const std::vector<std::string> paths = hostileCopies(dir, pept);
  // A chain id that is not UTF-8 comes from the file's contents.
  const std::string oddChain = dir + "/odd_chain.pdb";
  const std::string oddText = withChain(pept, '\xff');
  vk_test::writeBytes(oddChain, oddText.data(), oddText.size());
  const std::string map = peptideMap("integrity.mrc");
  const std::string hostileMap = dir + "/map,\"\xff\".mrc";
  fs::copy_file(map, hostileMap);

  struct Run {
    std::string args, format;  // how the output parses: csv, json, or jsonl (a json value a line)
    std::vector<std::string> names;
  };
  const std::string all = words(paths);
  std::vector<Run> runs;
  for (const char* f : {"csv", "json"}) {
    const std::string fmt = std::string(" --format ") + f;
    const std::string parse = std::string(f) == "json" ? "jsonl" : "csv";
    runs.push_back({"rmsd" + fmt + " " + shellWord(paths[0]) + all, f, paths});
    runs.push_back({"matrix" + fmt + all, parse, paths});
    runs.push_back({"matrix --square" + fmt + all, f, paths});
    runs.push_back({"sse" + fmt + " " + shellWord(paths[5]), f, {std::string(f) == "json" ? paths[5] : "A"}});
    runs.push_back({"sse" + fmt + " " + shellWord(oddChain), f, {"\xff"}});
    runs.push_back({"rscc" + fmt + " " + shellWord(hostileMap) + " " + shellWord(paths[5]), f,
                    std::string(f) == "json" ? std::vector<std::string>{hostileMap, paths[5]} : std::vector<std::string>{}});
    runs.push_back({"rscc" + fmt + " " + shellWord(map) + " " + shellWord(oddChain), f, {"\xff"}});
  }
  runs.push_back({"mapinfo --format json " + shellWord(hostileMap), "json", {hostileMap}});
  for (Run& run : runs) {
    SCOPED_TRACE(run.args);
    const ToolRun r = runVornask(run.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = vk_test::scratchPath("integrity_out.txt");
    vk_test::writeBytes(out, r.out.data(), r.out.size());
    const Checked c = parsesBack(run.format, out, run.names);
    EXPECT_TRUE(c.ok) << c.why;
  }
  // The plot's SVG parses as XML and names the files with invalid bytes replaced.
  const std::string plot = dir + "/plot.svg";
  const ToolRun r = runVornask("rscc --plot " + shellWord(plot) + " " + shellWord(hostileMap) + " " +
                               shellWord(oddChain) + " >/dev/null");
  ASSERT_EQ(r.status, 0) << r.err;
  const Checked c = parsesBack("svg", plot, {oddChain});
  EXPECT_TRUE(c.ok) << c.why;
}

TEST(OutputIntegrity, AFailedWriteOfStandardOutputEndsWithStatusOne) {
  const std::string pept = vk_test::dataFile("pept.pdb");
  const std::string map = peptideMap("stdout.mrc");
  const std::vector<std::string> commands = {
      pept + " " + pept,        "rmsd " + pept + " " + pept, "matrix " + pept + " " + pept,
      "matrix --square --format json " + pept + " " + pept, "sse --format json " + pept,
      "rscc " + map + " " + pept, "mapinfo " + map,         "rmsd --help"};
  for (const std::string& c : commands) {
    for (const char* redirect : {" >/dev/full", " >&-"}) {
      // runShell sends standard output to its own file; this run sends it where the case says.
      const std::string errFile = vk_test::scratchPath("stdout_err.txt");
      const int rc = std::system((std::string(VORNASK_TOOL_PATH) + " " + c + redirect + " 2>" + errFile).c_str());
      const std::string err = vk_test::readText(errFile);
      EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1) << c << redirect;
      EXPECT_NE(err.find("cannot write standard output: "), std::string::npos) << c << redirect << ": " << err;
    }
  }
}

TEST(OutputIntegrity, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
  const std::string pept = vk_test::dataFile("pept.pdb");
  const std::string map = peptideMap("limit.mrc");
  const std::string dir = vk_test::freshScratchFolder();
  const std::string target = dir + "/out.mrc", plot = dir + "/plot.svg";
  vk_test::writeFile(target, {"old map"});
  vk_test::writeFile(plot, {"old plot"});
  const std::vector<std::pair<std::string, std::string>> writers = {
      {"simulate -q " + pept + " -o " + target + " --like " + map, target},
      {"rscc -q --plot " + plot + " " + map + " " + pept, plot},
  };
  for (const auto& w : writers) {
    // 1 block of 512 bytes: smaller than either output.
    const ToolRun r = runShell("ulimit -f 1; " + std::string(VORNASK_TOOL_PATH) + " " + w.first + " >/dev/null");
    EXPECT_EQ(r.status, 1) << w.first;
    EXPECT_NE(r.err.find("cannot write " + w.second + ": File too large"), std::string::npos) << r.err;
    EXPECT_EQ(vk_test::readText(w.second), std::string(w.second == plot ? "old plot\n" : "old map\n"));
  }
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);  // no temporary file left behind
}

TEST(OutputIntegrity, FailuresPrintNothingOnStandardOutput) {
  const std::string pept = vk_test::dataFile("pept.pdb");
  const std::string map = peptideMap("numbers.mrc");
  // Word 11 (byte 40) is the first cell length, 14 (byte 52) the first angle; the data follow
  // the 1024-byte header of a map without symmetry records.
  const std::string zeroCell = patchedCopy(map, "zero_cell.mrc", 40, 0.0f);
  const std::string nanCell = patchedCopy(map, "nan_cell.mrc", 44, std::numeric_limits<float>::quiet_NaN());
  // Three angles of 120 degrees close no cell (zero volume).
  const std::string flatCell = patchedCopy(
      patchedCopy(patchedCopy(map, "flat1.mrc", 52, 120.0f), "flat2.mrc", 56, 120.0f), "flat_cell.mrc", 60, 120.0f);
  const std::string nanVoxel = patchedCopy(map, "nan_voxel.mrc", 1024 + 4 * 77, std::numeric_limits<float>::quiet_NaN());
  const std::string infVoxel = patchedCopy(map, "inf_voxel.mrc", 1024 + 4 * 5, std::numeric_limits<float>::infinity());
  std::string nanText = vk_test::readText(pept);
  const std::size_t at = nanText.find("ATOM  ");
  nanText.replace(at + 38, 8, "     nan");  // the y coordinate of the first atom
  const std::string nanModel = vk_test::scratchPath("nan_coords.pdb");
  vk_test::writeBytes(nanModel, nanText.data(), nanText.size());
  const std::string sim = vk_test::scratchPath("never.mrc");

  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"mapinfo " + pept, 1, "cannot load"},
      {"mapinfo --format json " + pept, 1, "cannot load"},
      {"mapinfo " + zeroCell, 1, "cell lengths"},
      {"rscc " + nanCell + " " + pept, 1, nanCell},
      {"rscc " + flatCell + " " + pept, 1, "make no cell"},
      {"rscc " + nanVoxel + " " + pept, 1, "voxel 77 of the loaded grid is nan"},
      {"mapinfo " + infVoxel, 1, "inf"},
      {"simulate " + pept + " -o " + sim + " --like " + nanVoxel, 1, nanVoxel},
      {"rmsd " + pept + " " + nanModel, 1, nanModel},
      {"rmsd " + nanModel + " " + pept, 1, "is not a number"},
      {"matrix " + pept + " " + nanModel, 1, nanModel},
      {"matrix --list /dev/zero", 1, "longer than"},
      {"rscc " + vk_test::scratchDir() + " " + pept, 1, "cannot read " + vk_test::scratchDir() + ": Is a directory"},
      {"simulate " + pept + " -o " + sim + " --like " + vk_test::scratchDir(), 1, "Is a directory"},
      {"matrix --shard 1/-3 " + pept, 2, "--shard"},
      {"matrix --shard 0/2 " + pept, 2, "--shard"},
      {"rscc --resolution nan " + map + " " + pept, 2, "not a finite number"},
      {"rscc --mask-radius inf " + map + " " + pept, 2, "not a finite number"},
      {"rscc --mask-radius -1 " + map + " " + pept, 2, "negative"},
      {"mapinfo --resolution -nan " + map, 2, "not a finite number"},
  };
  for (const Case& c : cases) {
    const ToolRun r = runVornask(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    // A range message names its rule, not the largest double.
    EXPECT_EQ(r.err.find("179769"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(sim));

  // Once a row is printed, a model that fails has its own row with no value, in file order.
  const ToolRun mixed = runVornask("rmsd --format csv " + pept + " " + nanModel + " " + pept + " /nonexistent.pdb");
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, "ref,model,model_number,rmsd,pairs,divisor\n" + pept + "," + nanModel + ",1,,0,\n" + pept + "," +
                           pept + ",1,0,13,13\n" + pept + ",/nonexistent.pdb,1,,0,\n");
}
