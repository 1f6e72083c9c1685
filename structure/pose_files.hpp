// Poses (flat poseCoord lists) read from and written back into PDB-format templates, and
// multi-model initial-coordinate files.
#pragma once

#include <string>
#include <vector>

#include "model.hpp"

namespace vornask {

// Appends one record per ATOM or HETATM line (columns 1-4 "ATOM" or 1-6 "HETATM") whose element
// (name2elt of the line) is not "H": coordinates from columns 31-54, B from columns 61-66,
// elt = that element, resnum 0, present false. Fields missing from a short line read as 0.
// An unreadable file appends nothing.
void readPDBcoords(std::string path, std::vector<poseCoord>& pose);
// Appends one record per ATOM line of at least 54 characters whose column 14 is not "H" and whose
// columns 14-16 are not "OXT": coordinates, B 0, elt = the four-character atom name field.
void readPDBcoordss(std::string path, std::vector<poseCoord>& pose);

// Output file of the two writers: the directory part of `path` is kept and its file-name part is
// cut at its first "." and followed by "_out.pdb": "model.pdb" gives "model_out.pdb",
// "a.b.pdb" gives "a_out.pdb", "./run/model.pdb" gives "./run/model_out.pdb".
std::string poseOutputName(const std::string& path);

// Walks the template with the selection of readPDBcoords and writes, for the k-th selected line,
// its columns 1-30, the coordinates of pose[k] (8.3 each), its columns 55-60 (width 6) and B of
// pose[k] (6.2). Unselected lines are not copied. Columns missing from a short template line are
// written as blanks. Writing stops at the end of the pose when the pose is shorter than the
// template; coordinates missing from a record are written as 0. Returns true when the whole
// output was written. A template that cannot be opened or read to its end, or an output that
// cannot be opened, prints "error to open the file"; a failed write, close or replacement prints
// "error to write the file"; each is followed by a line naming the file and the reason. The
// output file is left as it was by every failure (not made when the template is unreadable).
bool writePDBcoords(std::string path, const std::vector<poseCoord>& pose);
// The same with the selection of readPDBcoordss; each output line is columns 1-30 of the template
// and the three coordinates of the record (54 characters).
bool writePDBcoordss(std::string path, const std::vector<poseCoord>& pose);

// Reads a file of models of `count` residue slots each: header = the integer of columns 1-4 of
// the first line; every model is ended by a TER line (the line after a TER line is taken as an
// ordinary line, so it is never itself a TER). ATOM lines fill slot n (columns 22-26, 1-based)
// with their coordinates, resnum n and present true; unfilled slots keep (0, 0, 0), resnum -1,
// present false. Slots outside 1 ... count are skipped; a negative count is taken as 0. A model
// not followed by TER is not stored. An unreadable file sets header to 0.
void readinitdat(std::string path, int count, int& header, std::vector<std::vector<poseCoord>>& models);

}  // namespace vornask
