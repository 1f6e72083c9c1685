// Poses read from and written into PDB templates, and multi-model initial-coordinate files.
#include "pose_files.hpp"

#include <cstddef>
#include <iostream>
#include <string_view>

#include "../chemistry/naming.hpp"
#include "append_moved.hpp"
#include "atomic_file.hpp"
#include "fields.hpp"
#include "line_reader.hpp"
#include "pdb_writer.hpp"
#include "../core/messages.hpp"

namespace vornask {

// The field, line and text-output helpers of this folder.
using namespace detail;

namespace {

// Tests a fixed prefix: "ATOM" takes any line that starts with those four letters, while HETATM
// needs all six.
bool isCoordRecord(std::string_view line) { return fieldIs(line, 0, "ATOM") || fieldIs(line, 0, "HETATM"); }

// Selection of readPDBcoords / writePDBcoords.
bool selectedWithElement(std::string_view line) { return isCoordRecord(line) && name2eltOf(line) != "H"; }

// Selection of readPDBcoordss / writePDBcoordss.
bool selectedByName(std::string_view line, std::size_t fullLength) {
  // The 54-character minimum is tested on fullLength and covers the z field of columns 47-54.
  return fullLength >= 54 && fieldIs(line, 0, "ATOM") && !fieldIs(line, 13, "H") && !fieldIs(line, 13, "OXT");
}

// Reads an 8-column field at a 0-based offset: offsets 30, 38 and 46 are columns 31-38, 39-46 and
// 47-54.
float coordField(std::string_view line, std::size_t off) { return static_cast<float>(fieldDouble(line, off, 8)); }

poseCoord coordsOf(std::string_view line) {
  poseCoord p;
  // Only xyz is set here. B, elt, resnum and present keep their defaults until the caller fills
  // them.
  p.xyz = {coordField(line, 30), coordField(line, 38), coordField(line, 46)};
  return p;
}

float coordOf(const poseCoord& p, std::size_t i) { return i < p.xyz.size() ? p.xyz[i] : 0.0f; }

// Template columns 1-30, blank-filled when the line is shorter.
void writeLeadingColumns(TextOut& out, std::string_view line) {
  const std::string_view head = fieldAt(line, 0, 30);
  out.text(head);
  // Blank padding up to column 30 keeps the coordinates that follow starting at column 31,
  // whatever the template line's length.
  for (std::size_t i = head.size(); i < 30; ++i) out.text(" ");
}

void writeCoords(TextOut& out, const poseCoord& p) {
  for (std::size_t k = 0; k < 3; ++k) out.fixed(coordOf(p, k), 3, 8);
}

bool reportUnopenedOutput(const TextOut& out) {
  out.reportOpenFailure();
  // Unlike a template failure, the second line here is the output's own failure text.
  detail::Message(MessageLevel::error) << out.failure() << '\n';
  return false;
}

// A writer without a readable template has nothing to write: its output is not touched. A
// template that fails to read half-way is reported alike, and what was written is dropped.
bool reportUnreadableTemplate(const std::string& path, const LineReader& in) {
  detail::Message(MessageLevel::error) << "error to open the file" << '\n';
  detail::Message(MessageLevel::error) << "cannot read " << path << ": "
            << (in.systemError() != 0 ? errorText(in.systemError()) : std::string("the file could not be read to its end")) << '\n';
  return false;
}

}  // namespace

void readPDBcoords(std::string path, std::vector<poseCoord>& out) {
  LineReader in(path.c_str());
  // Unlike the writers, an unopenable file here appends nothing and prints nothing.
  if (!in.ok()) return;
  // Records collect in a local vector and are appended only when the whole file was read, so a
  // read failing half-way leaves `out` unchanged.
  std::vector<poseCoord> pose;
  std::string_view line;
  while (in.next(line)) {
    if (!isCoordRecord(line)) continue;
    std::string elt = name2eltOf(line);
    if (elt == "H") continue;
    poseCoord p = coordsOf(line);
    p.B = static_cast<float>(fieldDouble(line, 60, 6));
    p.elt = std::move(elt);
    p.resnum = 0;
    p.present = false;
    pose.push_back(std::move(p));
  }
  if (!in.failed()) detail::appendMoved(out, pose);
}

void readPDBcoordss(std::string path, std::vector<poseCoord>& out) {
  LineReader in(path.c_str());
  if (!in.ok()) return;
  std::vector<poseCoord> pose;
  std::string_view line;
  while (in.next(line)) {
    if (!selectedByName(line, in.fullLength())) continue;
    poseCoord p = coordsOf(line);
    p.B = 0.0f;
    // Here elt holds the atom-name field of columns 13-16, not the element key that readPDBcoords
    // stores.
    p.elt = fieldString(line, 12, 4);
    pose.push_back(std::move(p));
  }
  if (!in.failed()) detail::appendMoved(out, pose);
}

std::string poseOutputName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Searching for the dot from the file-name start skips dots in directories. For
  // "./run/model.pdb", nameStart is 6, the dot is at 11, and the result is "./run/model_out.pdb".
  // A path ending in "/" gets "_out.pdb" appended.
  const std::size_t dot = path.find('.', nameStart);
  const std::size_t nameEnd = dot == std::string::npos ? path.size() : dot;
  return path.substr(0, nameEnd) + "_out.pdb";
}

bool writePDBcoords(std::string path, const std::vector<poseCoord>& pose) {
  LineReader in(path.c_str());
  if (!in.ok()) return reportUnreadableTemplate(path, in);
  TextOut out(poseOutputName(path));
  if (!out.ok()) return reportUnopenedOutput(out);
  std::size_t i = 0;
  std::string_view line;
  // Template lines pair with pose records by position alone. Records beyond the template's
  // selected lines are never written, and template lines after the pose is used up are not read.
  while (i < pose.size() && in.next(line)) {
    if (!selectedWithElement(line)) continue;
    const poseCoord& p = pose[i++];
    writeLeadingColumns(out, line);
    writeCoords(out, p);
    out.right(fieldAt(line, 54, 6), 6);
    out.fixed(p.B, 2, 6);
    out.newline();
  }
  if (in.failed()) {
    // A read failure after writing began drops the partial output, so a previous file of that name
    // survives.
    out.discard();
    return reportUnreadableTemplate(path, in);
  }
  return out.closeOrReport();
}

bool writePDBcoordss(std::string path, const std::vector<poseCoord>& pose) {
  LineReader in(path.c_str());
  if (!in.ok()) return reportUnreadableTemplate(path, in);
  TextOut out(poseOutputName(path));
  if (!out.ok()) return reportUnopenedOutput(out);
  std::size_t i = 0;
  std::string_view line;
  while (i < pose.size() && in.next(line)) {
    if (!selectedByName(line, in.fullLength())) continue;
    writeLeadingColumns(out, line);
    writeCoords(out, pose[i++]);
    out.newline();
  }
  if (in.failed()) {
    out.discard();
    return reportUnreadableTemplate(path, in);
  }
  return out.closeOrReport();
}

void readinitdat(std::string path, int count, int& header, std::vector<std::vector<poseCoord>>& out) {
  // Reset first so that every early return, including an empty file, leaves header at 0.
  header = 0;
  LineReader in(path.c_str());
  if (!in.ok()) return;
  std::string_view line;
  if (!in.next(line)) return;
  // Kept aside and stored in header only after the whole file was read.
  const int32_t firstHeader = fieldInt(line, 0, 4);
  std::vector<std::vector<poseCoord>> models;
  if (count < 0) count = 0;
  poseCoord empty;
  empty.xyz = {0.0f, 0.0f, 0.0f};
  empty.B = 0.0f;
  empty.resnum = -1;
  empty.present = false;
  // Every model starts as a copy of this blank set of `count` slots.
  const std::vector<poseCoord> blank(static_cast<std::size_t>(count), empty);
  std::vector<poseCoord> current = blank;
  while (in.next(line)) {
    if (fieldIs(line, 0, "TER")) {
      models.push_back(current);
      current = blank;
      // The line after a TER line is handled as an ordinary line, never as a TER.
      if (!in.next(line)) break;
    }
    if (!fieldIs(line, 0, "ATOM")) continue;
    // Columns 22-26 give the 1-based slot: n = 3 fills current[2]. A repeated n overwrites the
    // earlier line.
    const int32_t n = fieldInt(line, 21, 5);
    if (n < 1 || n > count) continue;
    poseCoord& slot = current[static_cast<std::size_t>(n - 1)];
    slot.xyz = {coordField(line, 30), coordField(line, 38), coordField(line, 46)};
    slot.B = 0.0f;
    slot.elt.clear();
    slot.resnum = n;
    slot.present = true;
  }
  // On a failed read, nothing is appended and header stays 0. Only a TER stores a model, so the
  // lines after the last TER are dropped.
  if (in.failed()) return;
  header = firstHeader;
  detail::appendMoved(out, models);
}

}  // namespace vornask
