// Every file writer under faults: a full device, a file-size limit reached in the middle of the
// output or at its final flush, kept permissions and links, and pose writers without a template.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "structure/coord_records.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/pose_files.hpp"
#include "support/capture.hpp"
#include "support/files.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;
namespace fs = std::filesystem;

namespace {

// Outputs far below and far above the writers' 64 KiB buffer, and a size limit below both.
constexpr int kSmall = 20;
constexpr int kLarge = 5000;
constexpr rlim_t kLimit = 512;

// For its lifetime, writes past `bytes` fail with EFBIG instead of stopping the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_;
  void (*oldHandler_)(int);
};

Model modelOf(int atoms) {
  Chain chain;
  chain.id = "A";
  for (int i = 0; i < atoms; ++i) {
    Residue r;
    r.num = i + 1;
    r.name = "A";
    r.icode = " ";
    Atom a;
    a.record = "ATOM  ";
    a.name = " CA ";
    a.altloc = " ";
    a.xyz = {1.5f * i, -2.0f, 0.25f * i};
    r.atoms.push_back(a);
    chain.residues.push_back(r);
  }
  Model m;
  m.chains.push_back(chain);
  return m;
}

coordtype recordsOf(int atoms) {
  coordtype c;
  for (int i = 0; i < atoms; ++i) {
    c.record.push_back("ATOM  ");
    c.serial.push_back(i + 1);
    c.name.push_back(" CA ");
    c.altloc.push_back(" ");
    c.resname.push_back("ALA");
    c.chain.push_back("A");
    c.resnum.push_back(i + 1);
    c.icode.push_back(" ");
    c.x.push_back(0.5f * i);
    c.y.push_back(1.0f);
    c.z.push_back(-0.5f * i);
    c.occupancy.push_back(1.0f);
    c.B.push_back(20.0f);
    c.element.push_back("C");
    c.charge.push_back("  ");
  }
  return c;
}

// A pose template of `atoms` ATOM lines and a pose that moves every atom.
std::vector<poseCoord> poseTemplate(const std::string& path, int atoms) {
  std::vector<std::string> lines;
  std::vector<poseCoord> pose;
  for (int i = 0; i < atoms; ++i) {
    lines.push_back(vk_test::atomLine(i + 1, " CA ", ' ', "ALA", 'A', i + 1, 1.0f * i, 2.0f, 3.0f));
    poseCoord p;
    p.xyz = {1.0f * i + 0.5f, 2.5f, 3.5f};
    p.B = 15.0f;
    pose.push_back(p);
  }
  vk_test::writeFile(path, lines);
  return pose;
}

// A writer set up in a folder: the call that writes, the file it replaces, and how its messages
// name that file.
struct Prepared {
  std::function<bool()> write;
  std::string file;
  std::string named;
};

struct Writer {
  const char* name;
  const char* writeError;  // first line printed when a write fails
  std::function<Prepared(const std::string& dir, int size)> prepare;
};

// Runs `f` with `dir` as the working directory.
bool inFolder(const std::string& dir, const std::function<bool()>& f) {
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  const bool ok = f();
  fs::current_path(old);
  return ok;
}

const std::vector<Writer>& writers() {
  static const std::vector<Writer> all = {
      {"writePDBStructure to fin.pdb", "error to write the file",
       [](const std::string& dir, int n) {
         return Prepared{[dir, m = modelOf(n)] { return inFolder(dir, [&] { return writePDBStructure("x", m); }); },
                         dir + "/fin.pdb", "fin.pdb"};
       }},
      {"writePDBStructure", "error to write the file",
       [](const std::string& dir, int n) {
         const std::string out = dir + "/model.pdb";
         return Prepared{[out, m = modelOf(n)] { return writePDBStructure("x", m, out); }, out, out};
       }},
      {"writePDBStructureyy", "error to write the file",
       [](const std::string& dir, int n) {
         const std::string out = dir + "/model.pdb";
         return Prepared{[out, m = modelOf(n)] { return writePDBStructureyy(m, out); }, out, out};
       }},
      {"writePDB", "error to write the file",
       [](const std::string& dir, int n) {
         const std::string out = dir + "/records.pdb";
         return Prepared{[out, c = recordsOf(n)] { return writePDB(out.c_str(), c); }, out, out};
       }},
      {"writePDBcoords", "error to write the file",
       [](const std::string& dir, int n) {
         const std::string tmpl = dir + "/pose.pdb";
         return Prepared{[tmpl, p = poseTemplate(tmpl, n)] { return writePDBcoords(tmpl, p); },
                         dir + "/pose_out.pdb", dir + "/pose_out.pdb"};
       }},
      {"writePDBcoordss", "error to write the file",
       [](const std::string& dir, int n) {
         const std::string tmpl = dir + "/pose.pdb";
         return Prepared{[tmpl, p = poseTemplate(tmpl, n)] { return writePDBcoordss(tmpl, p); },
                         dir + "/pose_out.pdb", dir + "/pose_out.pdb"};
       }},
      {"writeMRC", "Error writing MRC map.",
       [](const std::string& dir, int n) {
         ElectronDensity ed;
         ed.density.dimension(n, 4, 4);
         for (std::size_t i = 0; i < ed.density.size(); ++i) ed.density[i] = 0.25f * (float)(i % 97);
         ed.cellGrid = {n, 4, 4};
         ed.cellDim = {1.0f * n, 4, 4};
         ed.cellAngles = {90, 90, 90};
         const std::string out = dir + "/map.mrc";
         return Prepared{[out, ed] { return ed.writeMRC(out); }, out, out};
       }},
  };
  return all;
}

std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WriteFaults, FullDeviceIsReportedAndNotReplaced) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const std::string dir = vk_test::freshScratchFolder();
    const Prepared p = w.prepare(dir, kLarge);
    fs::create_symlink("/dev/full", p.file);
    bool ok = true;
    const std::string printed = vk_test::captureStdout([&] { ok = p.write(); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(printed, std::string(w.writeError) + "\ncannot write " + p.named + ": No space left on device\n");
    EXPECT_TRUE(fs::is_symlink(p.file));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

// A size limit below the output makes a write fail: in the middle for large outputs, at the
// final flush (the close) for outputs that fit the buffer.
TEST(WriteFaults, PreviousFileSurvivesAFailedWrite) {
  for (const Writer& w : writers()) {
    for (int size : {kSmall, kLarge}) {
      SCOPED_TRACE(std::string(w.name) + ", " + std::to_string(size) + " atoms");
      const std::string dir = vk_test::freshScratchFolder();
      const Prepared p = w.prepare(dir, size);
      const std::string previous = "previous good file\n";
      vk_test::writeFile(p.file, {"previous good file"});
      const std::set<std::string> before = filesIn(dir);
      bool ok = true;
      std::string printed;
      {
        const FileSizeLimit limit(kLimit);
        printed = vk_test::captureStdout([&] { ok = p.write(); });
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(printed, std::string(w.writeError) + "\ncannot write " + p.named + ": File too large\n");
      EXPECT_EQ(vk_test::readText(p.file), previous);
      EXPECT_EQ(filesIn(dir), before);  // no temporary file left behind
    }
  }
}

TEST(WriteFaults, ReplacedFilesKeepTheirPermissionsAndLinks) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const std::string dir = vk_test::freshScratchFolder();
    const Prepared p = w.prepare(dir, kSmall);

    // A new file gets the permissions a plain create gives.
    const std::string reference = dir + "/reference";
    vk_test::writeFile(reference, {"x"});
    ASSERT_TRUE(p.write());
    const std::string written = vk_test::readText(p.file);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(modeOf(p.file), modeOf(reference));

    // A replaced file keeps its own, unusual ones.
    vk_test::writeFile(p.file, {"previous"});
    ASSERT_EQ(chmod(p.file.c_str(), 0604), 0);
    ASSERT_TRUE(p.write());
    EXPECT_EQ(modeOf(p.file), 0604u);
    EXPECT_EQ(vk_test::readText(p.file), written);

    // A link is followed: the file it names is replaced, the link stays.
    fs::remove(p.file);
    vk_test::writeFile(dir + "/linked", {"previous"});
    fs::create_symlink("linked", p.file);
    ASSERT_TRUE(p.write());
    EXPECT_TRUE(fs::is_symlink(p.file));
    EXPECT_EQ(vk_test::readText(dir + "/linked"), written);
  }
}

// A gzip file of `text` in one stored block whose trailer is missing: its lines read, then the
// input fails as truncated.
std::string truncatedGzip(const std::string& text) {
  std::string gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x01", 11);
  const unsigned n = static_cast<unsigned>(text.size());
  gz += static_cast<char>(n & 0xff);
  gz += static_cast<char>(n >> 8);
  gz += static_cast<char>(~n & 0xff);
  gz += static_cast<char>((~n >> 8) & 0xff);
  return gz + text;
}

// A template that is missing, a folder, or fails to read half-way: nothing to write, so the
// output is not made, and an earlier output survives.
TEST(WriteFaults, PoseWritersWithoutAReadableTemplateLeaveTheOutputAlone) {
  const std::vector<poseCoord> pose(3, poseCoord{{1.0f, 2.0f, 3.0f}, 0.0f, "C", 0, false});
  const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> writers = {
      {"writePDBcoords", [&](const std::string& t) { return writePDBcoords(t, pose); }},
      {"writePDBcoordss", [&](const std::string& t) { return writePDBcoordss(t, pose); }},
  };
  std::string lines;
  for (int i = 0; i < 3; ++i) lines += vk_test::atomLine(i + 1, " CA ", ' ', "ALA", 'A', i + 1, 1, 2, 3) + "\n";
  struct Template {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* reason;
  };
  const std::vector<Template> templates = {
      {"missing", [](const std::string&) {}, "No such file or directory"},
      {"folder", [](const std::string& p) { fs::create_directory(p); }, "Is a directory"},
      {"truncated gzip",
       [&](const std::string& p) {
         const std::string gz = truncatedGzip(lines);
         ASSERT_TRUE(vk_test::writeBytes(p, gz.data(), gz.size()));
       },
       "the file could not be read to its end"},
  };
  for (const auto& entry : writers) {
    // Plain names rather than a structured binding, which C++17 lambdas cannot capture.
    const char* name = entry.first;
    const auto& write = entry.second;
    for (const Template& t : templates) {
      SCOPED_TRACE(std::string(name) + ", " + t.name);
      const std::string dir = vk_test::freshScratchFolder();
      const std::string tmpl = dir + "/model.pdb";
      t.make(tmpl);
      const std::set<std::string> before = filesIn(dir);
      const std::string tail = "error to open the file\ncannot read " + tmpl + ": " + t.reason + "\n";
      bool ok = true;
      std::string printed = vk_test::captureStdout([&] { ok = write(tmpl); });
      EXPECT_FALSE(ok);
      ASSERT_GE(printed.size(), tail.size()) << printed;
      EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail);
      EXPECT_EQ(filesIn(dir), before);  // no output made, no temporary file left

      vk_test::writeFile(dir + "/model_out.pdb", {"earlier output"});
      vk_test::captureStdout([&] { ok = write(tmpl); });
      EXPECT_FALSE(ok);
      EXPECT_EQ(vk_test::readText(dir + "/model_out.pdb"), "earlier output\n");
    }
  }
}

}  // namespace
