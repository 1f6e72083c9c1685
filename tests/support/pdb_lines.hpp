// Small helpers for tests: PDB ATOM lines and temporary files.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

// Writes the lines, each followed by `eol` (except the last when finalNewline is false).
inline std::string writeFile(const std::string& path, const std::vector<std::string>& lines,
                             bool finalNewline = true, const std::string& eol = "\n") {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out << lines[i];
    if (i + 1 < lines.size() || finalNewline) out << eol;
  }
  return path;
}

inline std::string dataFile(const std::string& name) { return std::string(VORNASK_TEST_DATA) + "/" + name; }

}  // namespace testpdb
