// Scratch files for tests: one directory per process, whole-file reads and writes, little-endian words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vk_test {

// This process's scratch directory: made on first use with a unique name under the system
// temporary directory (so parallel test processes never share a file), and removed with all
// it holds when the process that made it ends. Aborts the process if it cannot be made.
const std::string& scratchDir();

// The path of `name` inside the scratch directory; subfolders named in it are not made.
std::string scratchPath(const std::string& name);

// A new empty folder inside the scratch directory.
std::string freshScratchFolder();

// For its lifetime the working directory is a new empty scratch folder, for code that writes
// fixed or relative file names into the working directory; the old one is restored at the end.
class InScratchDir {
 public:
  InScratchDir();
  ~InScratchDir();
  InScratchDir(const InScratchDir&) = delete;
  InScratchDir& operator=(const InScratchDir&) = delete;
  const std::string& path() const { return dir_; }

 private:
  std::string old_, dir_;
};

// Writes `size` bytes to `path`, replacing the file; false when it cannot be written whole.
bool writeBytes(const std::string& path, const void* data, std::size_t size);

// Writes the lines to `path`, each followed by `eol` (except the last when finalNewline is
// false); returns the path.
std::string writeFile(const std::string& path, const std::vector<std::string>& lines,
                      bool finalNewline = true, const std::string& eol = "\n");

// The same into the scratch file `name` (see scratchPath); returns its path.
std::string writeTemp(const std::string& name, const std::vector<std::string>& lines,
                      bool finalNewline = true, const std::string& eol = "\n");

// The scratch file `name` holding exactly `text`; returns its path.
std::string writeTempText(const std::string& name, const std::string& text);

// The lines of a text file, as getline gives them; none when it cannot be read.
std::vector<std::string> readLines(const std::string& path);

// The whole file as text, or as bytes; empty when it cannot be read.
std::string readText(const std::string& path);
std::vector<unsigned char> readBytes(const std::string& path);

// The 32-bit little-endian integer, or float, at byte `off` of `bytes` (which must hold it).
std::int32_t intAt(const std::vector<unsigned char>& bytes, std::size_t off);
float floatAt(const std::vector<unsigned char>& bytes, std::size_t off);

}  // namespace vk_test
