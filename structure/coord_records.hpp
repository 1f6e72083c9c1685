// Column-wise copies of the ATOM records of a PDB file: reading, writing and a random rigid-body
// perturbation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornask {

// One parallel list per PDB field; entry i of every list but `other` belongs to the i-th ATOM
// record.
struct coordtype {
  std::vector<std::string> other;  // every line that is not an ATOM record, whole, in file order
  std::vector<std::string> record;      // columns 1-6
  std::vector<int32_t> serial;          // 7-11
  std::vector<std::string> name;        // 13-16
  std::vector<std::string> altloc;      // 17
  std::vector<std::string> resname;     // 18-20
  std::vector<std::string> chain;       // 22
  std::vector<int32_t> resnum;          // 23-26
  std::vector<std::string> icode;       // 27
  std::vector<float> x;                 // 31-38
  std::vector<float> y;                 // 39-46
  std::vector<float> z;                 // 47-54
  std::vector<float> occupancy;         // 55-60
  std::vector<float> B;                 // 61-66
  std::vector<std::string> element;     // 77-78
  std::vector<std::string> charge;      // 79-80
};

// Appends the "ATOM  " lines of the file field by field and every other line whole to `other`,
// until a line starting "ENDMDL" (not stored). A file ending with a newline adds one empty line to
// `other`, as a getline loop would. Fields missing from a short line are empty (numbers 0); lines
// of any length are stored whole. A file that cannot be opened or read to its end (a directory,
// an I/O error, damaged gzip data) prints "error to open the file" and leaves `c` unchanged.
void readcoordinatefrompdb(const char* path, coordtype& c);

// Writes one line per ATOM record: record, serial (5), name (5), altloc (1), resname (3),
// chain (2), resnum (4), icode (1), x (11.3), y (8.3), z (8.3), occupancy (6.2), B (6.2),
// element (12), charge (2); the 80-column ATOM line for standard field contents. `other` is not
// written. Lists of unequal length are written up to the shortest. Returns true when the whole
// file was written. An output that cannot be opened prints "error to open the file"; a failed
// write, close or replacement prints "error to write the file" and a line naming the file and
// the reason. A previous file of that name is left as it was by every failure.
bool writePDB(const char* path, const coordtype& c);

// Random rigid-body move of all atoms from six rand() draws: a random unit axis, a translation of
// at most 0.3 A per axis, and a rotation by an angle in [-1, 1] radians about the first atom.
// A record without atoms is left alone and draws nothing; x, y, z lists of unequal length are
// moved up to the shortest.
void rotatepdb(coordtype& c);

}  // namespace vornask
