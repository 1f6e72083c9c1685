// PDB ATOM lines and the data files of the test suite.
#pragma once

#include <cstdio>
#include <string>

namespace vk_test {

// A standard 80-column ATOM line; `name` is the four-character name field, `res` the residue name.
inline std::string atomLine(int serial, const char* name, char altloc, const char* res, char chain,
                            int resnum, float x, float y, float z, float b = 10.0f, char icode = ' ',
                            const char* record = "ATOM  ") {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-6s%5d %-4s%c%3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s  ",
                record, serial, name, altloc, res, chain, resnum, icode, x, y, z, 1.0, b, " C");
  return buf;
}

// The path of a file of tests/data.
inline std::string dataFile(const std::string& name) { return std::string(VORNASK_TEST_DATA) + "/" + name; }

}  // namespace vk_test
