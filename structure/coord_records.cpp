// Column-wise ATOM records: reading, writing and the random rigid-body move.
#include "coord_records.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string_view>

#include "../geometry/constants.hpp"
#include "../geometry/random.hpp"
#include "../geometry/rotations.hpp"
#include "append_moved.hpp"
#include "fields.hpp"
#include "line_reader.hpp"
#include "pdb_writer.hpp"
#include "../core/messages.hpp"

namespace vornask {

// The field, line and text-output helpers of this folder.
using namespace detail;

// Reads into the local `c` and moves it onto the end of `out` only after the whole file was read.
// Earlier contents of `out` are kept, so two calls concatenate two files.
void readcoordinatefrompdb(const char* path, coordtype& out) {
  // Lines are kept whole; a file that fails to read half-way leaves `out` as it was.
  LineReader in(path, LineReader::kWholeLines);
  if (!in.ok()) {
    detail::Message(MessageLevel::error) << "error to open the file" << '\n';
    return;
  }
  coordtype c;
  std::string_view line;
  bool ended = false;
  while (in.next(line)) {
    // Only "ATOM" followed by two blanks is split into fields. HETATM, MODEL and every other line
    // fall to `other` whole.
    if (fieldIs(line, 0, "ATOM  ")) {
      c.record.emplace_back(fieldAt(line, 0, 6));
      c.serial.push_back(fieldInt(line, 6, 5));
      c.name.emplace_back(fieldAt(line, 12, 4));
      c.altloc.emplace_back(fieldAt(line, 16, 1));
      c.resname.emplace_back(fieldAt(line, 17, 3));
      c.chain.emplace_back(fieldAt(line, 21, 1));
      c.resnum.push_back(fieldInt(line, 22, 4));
      c.icode.emplace_back(fieldAt(line, 26, 1));
      c.x.push_back(fieldFloat(line, 30, 8));
      c.y.push_back(fieldFloat(line, 38, 8));
      c.z.push_back(fieldFloat(line, 46, 8));
      c.occupancy.push_back(fieldFloat(line, 54, 6));
      c.B.push_back(fieldFloat(line, 60, 6));
      c.element.emplace_back(fieldAt(line, 76, 2));
      c.charge.emplace_back(fieldAt(line, 78, 2));
    } else if (fieldIs(line, 0, "ENDMDL")) {
      ended = true;
      break;
    } else {
      c.other.emplace_back(line);
    }
  }
  // A failure after opening prints the same message as a failed open and returns before anything
  // is appended.
  if (in.failed()) {
    detail::Message(MessageLevel::error) << "error to open the file" << '\n';
    return;
  }
  // A getline loop reads one more, empty line after a final newline.
  if (!ended && in.lastLineTerminated()) c.other.emplace_back();
  // Each list is appended separately. `out` stays aligned only if its lists were of equal length
  // before the call.
  detail::appendMoved(out.other, c.other);
  detail::appendMoved(out.record, c.record);
  detail::appendMoved(out.serial, c.serial);
  detail::appendMoved(out.name, c.name);
  detail::appendMoved(out.altloc, c.altloc);
  detail::appendMoved(out.resname, c.resname);
  detail::appendMoved(out.chain, c.chain);
  detail::appendMoved(out.resnum, c.resnum);
  detail::appendMoved(out.icode, c.icode);
  detail::appendMoved(out.x, c.x);
  detail::appendMoved(out.y, c.y);
  detail::appendMoved(out.z, c.z);
  detail::appendMoved(out.occupancy, c.occupancy);
  detail::appendMoved(out.B, c.B);
  detail::appendMoved(out.element, c.element);
  detail::appendMoved(out.charge, c.charge);
}

bool writePDB(const char* path, const coordtype& c) {
  // A null path is passed on as an empty name rather than dereferenced.
  TextOut out(path ? path : "");
  if (!out.ok()) {
    out.reportOpenFailure();
    return false;
  }
  // Writing stops at the shortest field list, so a missing entry never indexes past a vector's
  // end.
  const std::size_t n = std::min({c.record.size(), c.serial.size(), c.name.size(), c.altloc.size(),
                                  c.resname.size(), c.chain.size(), c.resnum.size(), c.icode.size(),
                                  c.x.size(), c.y.size(), c.z.size(), c.occupancy.size(), c.B.size(),
                                  c.element.size(), c.charge.size()});
  for (std::size_t i = 0; i < n; ++i) {
    out.text(c.record[i]);
    out.integer(c.serial[i], 5);
    // The widths fix the columns for a six-character record: name 12-16 (column 12 blank for a
    // four-character name), chain 21-22, x 28-38, element 67-78 (a two-letter element lands in
    // 77-78), charge 79-80.
    out.right(c.name[i], 5);
    out.right(c.altloc[i], 1);
    out.right(c.resname[i], 3);
    out.right(c.chain[i], 2);
    out.integer(c.resnum[i], 4);
    out.right(c.icode[i], 1);
    out.fixed(c.x[i], 3, 11);
    out.fixed(c.y[i], 3, 8);
    out.fixed(c.z[i], 3, 8);
    out.fixed(c.occupancy[i], 2, 6);
    out.fixed(c.B[i], 2, 6);
    out.right(c.element[i], 12);
    out.right(c.charge[i], 2);
    out.newline();
  }
  return out.closeOrReport();
}

namespace {

// One rand() draw scaled to [0, 1].
float draw() { return RandomDoubleX(0.0, 1.0); }

}  // namespace

void rotatepdb(coordtype& c) {
  // Only the coordinate lists are used. A record with atoms but empty x, y or z returns here
  // without drawing.
  const std::size_t n = std::min({c.x.size(), c.y.size(), c.z.size()});
  if (n == 0) return;
  // The six draws are taken in a fixed order: axis height, axis azimuth, three translations, then
  // the angle. Reordering them changes every result for a given seed.
  const float r1 = draw();
  // A uniform height in [-1, 1] with a uniform azimuth gives an axis uniform on the unit sphere.
  // For example, r1 = 0.5 gives az = 0, an axis in the xy plane.
  const float az = 1.0f - 2.0f * r1;
  const float s = std::sqrt(1.0f - az * az);
  const float r2 = draw();
  const float phi = 2.0f * kPi * r2;
  const float a[3] = {s * std::cos(phi), s * std::sin(phi), az};
  const float r3 = draw(), r4 = draw(), r5 = draw();
  // Each component is 0.3 * (2r - 1), so r = 0 gives -0.3 and r = 1 gives +0.3.
  const float t[3] = {0.30000001192092896f * (2.0f * r3 - 1.0f), 0.30000001192092896f * (2.0f * r4 - 1.0f),
                      0.30000001192092896f * (2.0f * r5 - 1.0f)};
  // The pivot is copied before any atom moves, so every atom rotates about the first atom's
  // original place.
  const float p0[3] = {c.x[0], c.y[0], c.z[0]};
  const float r6 = draw();
  const float theta = 2.0f * r6 - 1.0f;
  float R[3][3];
  detail::rodriguesBlock(a, theta, R);
  std::vector<float> nx(n), ny(n), nz(n);
  for (std::size_t k = 0; k < n; ++k) {
    const float d[3] = {c.x[k] - p0[0], c.y[k] - p0[1], c.z[k] - p0[2]};
    float out[3];
    // new = R (p - p0) + p0 + t. The first atom has d = 0, so it moves only by t.
    for (int i = 0; i < 3; ++i) out[i] = R[i][0] * d[0] + R[i][1] * d[1] + R[i][2] * d[2] + p0[i] + t[i];
    nx[k] = out[0];
    ny[k] = out[1];
    nz[k] = out[2];
  }
  // Only the first n entries are overwritten. Longer lists keep their extra coordinates unmoved.
  std::copy(nx.begin(), nx.end(), c.x.begin());
  std::copy(ny.begin(), ny.end(), c.y.begin());
  std::copy(nz.begin(), nz.end(), c.z.begin());
}

}  // namespace vornask
