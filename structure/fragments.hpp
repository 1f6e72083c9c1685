// Fragment libraries: entries of named coordinates with twelve values, grouped into fragments.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vornask {

// One entry line of a fragment file.
struct calCoord {
  std::string name;         // columns 1-2
  std::vector<float> xyz;   // columns 3-10, 12-19, 21-28
  std::string ss;           // column 30
  std::array<float, 12> vals{};  // twelve 8-column fields from column 32, one column apart
};

struct fragcoord {
  std::vector<std::vector<calCoord>> groups;
  int32_t fragid = 0;   // columns 23-26 of the line that opened the fragment
  int32_t fragtag = 0;  // columns 27-30 of that line
};

// Appends the fragments of a file. The first line gives the first fragment's id and tag. A line
// longer than 34 characters is an entry of the pending group; any shorter line closes the group,
// and when its number (columns 23-26) differs from the current one it also closes the pending
// fragment (which keeps that group) and opens the next with this line's id and tag. A group or
// fragment still open at the end is dropped. Numbers are read as strtod does; ids are truncated
// toward zero and held within the 32-bit range (nan gives 0). Fields missing from a short entry
// read as 0. An unreadable file appends nothing.
void readfragment(std::string path, std::vector<fragcoord>& frags);

}  // namespace vornask
