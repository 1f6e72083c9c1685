// Structure records shared by every structure-handling routine, and the element-key rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornask {

// One coordinate record of a PDB file.
struct Atom {
  int32_t serial = 0;
  std::string altloc;
  std::string record;
  std::string name;  // columns 13-16, blanks included
  float B = 0.0f;
  std::vector<float> xyz;
};

struct Residue {
  int32_t num = 0;
  std::string icode;
  std::string name;  // one-letter code, empty when the residue key is unknown
  std::vector<Atom> heavyatoms;
  std::vector<Atom> atoms;
};

struct Chain {
  std::string id;
  std::vector<Residue> residues;
};

struct Model {
  std::vector<Chain> chains;
};

// Flat per-atom record of a pose.
struct poseCoord {
  std::vector<float> xyz;
  float B = 0.0f;
  std::string elt;
  int32_t resnum = 0;
  bool present = false;
};

// Per-residue coordinate sets, moved as a rigid group by the group rotations.
struct Rot {
  std::vector<float> ca;
  std::vector<std::vector<float>> scxyz;
  std::vector<std::string> scname;
  std::vector<float> n;
  std::vector<float> c;
  std::vector<float> o;
  // Nineteen further lists that nothing fills; copies carry them.
  std::vector<float> extra1, extra2, extra3, extra4, extra5, extra6, extra7, extra8, extra9, extra10;
  std::vector<float> extra11, extra12, extra13, extra14, extra15, extra16, extra17, extra18, extra19;
};

// Element key of a four-character PDB atom name: "C", "N", "CA" or "O" for those stripped names,
// otherwise the name's second character. A name shorter than two characters that is none of the
// four gives an empty key.
std::string name2eltx(std::string name);

}  // namespace vornask
