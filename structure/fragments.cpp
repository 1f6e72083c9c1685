// Fragment libraries: entry lines grouped into groups and fragments.
#include "fragments.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

#include "append_moved.hpp"
#include "fields.hpp"
#include "line_reader.hpp"

namespace vornask {

// The field, line and text-output helpers of this folder.
using namespace detail;

namespace {

// A strtod field truncated toward zero, held within the 32-bit range.
int32_t intField(std::string_view line, std::size_t off, std::size_t len) {
  // The NaN check and the clamps come before the cast, because converting a NaN or out-of-range
  // double to int32_t is undefined. For example, " -7.9" gives -7 and "3e10" gives the int32
  // maximum.
  const double v = fieldDouble(line, off, len);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

float floatField(std::string_view line, std::size_t off) { return static_cast<float>(fieldDouble(line, off, 8)); }

// Entry fields sit at the offsets given in calCoord. The twelve values start at 31 + 9k, so k = 0
// reads offset 31 and k = 11 reads offset 130. Fields cut off by a short line read as 0.
calCoord entryOf(std::string_view line) {
  calCoord e;
  e.name = fieldString(line, 0, 2);
  e.xyz = {floatField(line, 2), floatField(line, 11), floatField(line, 20)};
  e.ss = fieldString(line, 29, 1);
  for (std::size_t k = 0; k < 12; ++k) e.vals[k] = floatField(line, 31 + 9 * k);
  return e;
}

}  // namespace

void readfragment(std::string path, std::vector<fragcoord>& out) {
  LineReader in(path.c_str());
  if (!in.ok()) return;
  std::vector<fragcoord> frags;
  std::string_view line;
  // An empty file appends nothing. The first line only supplies the first fragment's id and tag
  // and is never read as an entry.
  if (!in.next(line)) return;
  fragcoord pending;
  pending.fragid = intField(line, 22, 4);
  pending.fragtag = intField(line, 26, 4);
  int32_t current = 0;
  std::vector<calCoord> group;
  while (in.next(line)) {
    if (in.fullLength() > 34) {
      group.push_back(entryOf(line));
      continue;
    }
    // The group is cleared after the move because a moved-from vector is valid but unspecified.
    pending.groups.push_back(std::move(group));
    group.clear();
    const int32_t v = intField(line, 22, 4);
    // current starts at 0, so a first separator numbered 0 adds its group to the pending fragment
    // without closing it.
    if (v != current) {
      frags.push_back(std::move(pending));
      pending = fragcoord();
      pending.fragid = v;
      pending.fragtag = intField(line, 26, 4);
    }
    current = v;
  }
  // The pending fragment and any open group are discarded. Results are appended only when the
  // reader did not fail.
  if (!in.failed()) detail::appendMoved(out, frags);
}

}  // namespace vornask
