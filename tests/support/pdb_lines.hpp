// Small helpers for tests: PDB ATOM lines and temporary files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace vornask;

namespace testpdb {

// A standard 80-column ATOM line; `name` is the four-character name field, `key` the residue name.
inline std::string atomLine(int serial, const char* name, char altloc, const char* res, char chain,
                            int resnum, float x, float y, float z, float b = 10.0f, char icode = ' ',
                            const char* record = "ATOM  ") {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-6s%5d %-4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s  ",
                record, serial, name, altloc, res, chain, resnum, icode, x, y, z, 1.0, b, " C");
  return buf;
}

// A path for a scratch file of this test process, in the test temporary directory.
inline std::string tempPath(const std::string& name) {
  return testing::TempDir() + "vornask_" + std::to_string(getpid()) + "_" + name;
}

// Writes the lines to `path`, each followed by `eol` (except the last when finalNewline is false);
// returns the path.
inline std::string writeFile(const std::string& path, const std::vector<std::string>& lines,
                             bool finalNewline = true, const std::string& eol = "\n") {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out << lines[i];
    if (i + 1 < lines.size() || finalNewline) out << eol;
  }
  return path;
}

// The same into the scratch file `name` of this test process (see tempPath).
inline std::string writeTemp(const std::string& name, const std::vector<std::string>& lines,
                             bool finalNewline = true, const std::string& eol = "\n") {
  return writeFile(tempPath(name), lines, finalNewline, eol);
}

// The lines of a text file, as getline gives them.
inline std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

inline std::string dataFile(const std::string& name) { return std::string(VORNASK_TEST_DATA) + "/" + name; }

}  // namespace testpdb
