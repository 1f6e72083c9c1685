// Scratch directory of a test process and the whole-file helpers around it.
#include "support/files.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace vk_test {

namespace {

// errno is read before any other call can change it; the process aborts, so no caller continues
// after a failure.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "test support: %s: %s\n", what.c_str(), std::strerror(errno));
  std::abort();
}

// mkdtemp on `prefix` + "XXXXXX"; the made folder's path.
std::string makeUniqueFolder(const std::string& prefix) {
  // mkdtemp fills in the six X's in place, so it needs a writable copy of the template.
  std::string tmpl = prefix + "XXXXXX";
  if (!mkdtemp(tmpl.data())) fail("cannot make folder " + tmpl);
  return tmpl;
}

// The process's scratch directory; only the process that made it removes it, so a forked
// child (a death test) that exits leaves its parent's files alone.
struct Scratch {
  std::string dir;
  pid_t owner;
  Scratch() : owner(getpid()) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // When no temporary directory can be found, /tmp is used.
    if (ec || base.empty()) base = "/tmp";
    dir = makeUniqueFolder((base / "vornask_test_").string());
  }
  ~Scratch() {
    // A forked child has a different pid and returns here, leaving its parent's files alone.
    if (getpid() != owner) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

const std::string& scratchDir() {
  // A function-local static is built on the first call, and its destructor runs at process exit.
  static const Scratch scratch;
  return scratch.dir;
}

std::string scratchPath(const std::string& name) { return scratchDir() + "/" + name; }

std::string freshScratchFolder() { return makeUniqueFolder(scratchDir() + "/folder_"); }

InScratchDir::InScratchDir() {
  std::error_code ec;
  // The old directory is saved before the change so the destructor can go back to it.
  old_ = std::filesystem::current_path(ec).string();
  if (ec) fail("cannot read the working directory");
  dir_ = freshScratchFolder();
  if (chdir(dir_.c_str()) != 0) fail("cannot enter " + dir_);
}

InScratchDir::~InScratchDir() {
  // Failing to return aborts, because later tests would run in the wrong directory.
  if (chdir(old_.c_str()) != 0) fail("cannot return to " + old_);
}

bool writeBytes(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose runs even after a short write, and both must succeed.
  return std::fclose(f) == 0 && ok;
}

std::string writeFile(const std::string& path, const std::vector<std::string>& lines, bool finalNewline,
                      const std::string& eol) {
  // Binary mode writes eol exactly as given.
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out << lines[i];
    // For lines {"a", "b"} without a final newline the file holds "a\nb".
    if (i + 1 < lines.size() || finalNewline) out << eol;
  }
  return path;
}

std::string writeTemp(const std::string& name, const std::vector<std::string>& lines, bool finalNewline,
                      const std::string& eol) {
  return writeFile(scratchPath(name), lines, finalNewline, eol);
}

std::string writeTempText(const std::string& name, const std::string& text) {
  const std::string path = scratchPath(name);
  // The result of writeBytes is not checked; the path is returned either way.
  writeBytes(path, text.data(), text.size());
  return path;
}

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<unsigned char> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // istreambuf_iterator copies every byte, whitespace included, up to end of file.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

std::int32_t intAt(const std::vector<unsigned char>& b, std::size_t off) {
  // The byte at off is the least significant; bytes 1, 0, 0, 0 give 1.
  const std::uint32_t u = (std::uint32_t)b[off] | ((std::uint32_t)b[off + 1] << 8) |
                          ((std::uint32_t)b[off + 2] << 16) | ((std::uint32_t)b[off + 3] << 24);
  std::int32_t v;
  // memcpy carries the bit pattern over unchanged, so four 0xff bytes give -1.
  std::memcpy(&v, &u, 4);
  return v;
}

float floatAt(const std::vector<unsigned char>& b, std::size_t off) {
  // Bytes 00 00 80 3f assemble to 0x3f800000, which as a float is 1.0.
  const std::int32_t i = intAt(b, off);
  float v;
  std::memcpy(&v, &i, 4);
  return v;
}

}  // namespace vk_test
