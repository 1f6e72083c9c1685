// Example: simulate a density map of a PDB model on a map set up around it, and save it as MRC.
//
//   example_simulate_map [model.pdb [out.mrc [resolution_A [spacing_A]]]]
//
// Defaults: examples/1LCD_model1.pdb (from the source folder), simulated.mrc, 3 A, 1 A voxels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "density/model_density.hpp"
#include "structure/model.hpp"
#include "structure/pdb_reader.hpp"

using namespace vornask;

int main(int argc, char** argv) {
  const std::string here = __FILE__;
  const std::string pdb =
      argc > 1 ? argv[1] : here.substr(0, here.find_last_of('/') + 1) + "1LCD_model1.pdb";
  const std::string out = argc > 2 ? argv[2] : "simulated.mrc";
  const float resolution = argc > 3 ? std::strtof(argv[3], nullptr) : 3.0f;
  const float spacing = argc > 4 ? std::strtof(argv[4], nullptr) : 1.0f;
  if (!(spacing > 0.0f)) {
    std::fprintf(stderr, "the voxel spacing must be positive\n");
    return 1;
  }

  Model model;
  readpdbstructurex(pdb.c_str(), model);
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  size_t atoms = 0;
  for (const Chain& c : model.chains)
    for (const Residue& r : c.residues)
      for (const Atom& a : r.atoms) {
        for (int d = 0; d < 3; ++d) {
          lo[d] = std::min(lo[d], a.xyz[d]);
          hi[d] = std::max(hi[d], a.xyz[d]);
        }
        ++atoms;
      }
  if (atoms == 0) {
    std::fprintf(stderr, "no atoms read from %s\n", pdb.c_str());
    return 1;
  }

  // An orthogonal box with a margin of twice the resolution around the atoms. The origin, in
  // grid units, puts the box's first voxel at the margin's corner: a voxel at index i along an
  // axis sits at (origin + i - 1) * spacing A.
  const float margin = 2.0f * std::max(resolution, 2.0f);
  std::vector<float> cell(3), origin(3);
  std::vector<int> grid(3);
  for (int d = 0; d < 3; ++d) {
    origin[d] = std::floor((lo[d] - margin) / spacing);
    grid[d] = (int)std::ceil((hi[d] + margin) / spacing - origin[d]) + 1;
    cell[d] = (float)grid[d] * spacing;
  }

  ElectronDensity map;
  if (!map.setupFromCell(cell, {90, 90, 90}, grid, origin, resolution)) return 1;

  // The model density becomes the map's values: blur 0 (the mask is not used here), no fixed
  // mask B, B factors softly capped at 600 A^2, no forced mask radius.
  FArray3D<float> rho, mask;
  map.calcRhoCx(model, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  map.density = rho;
  if (!map.writeMRC(out)) return 1;

  std::printf("%zu atoms, grid %d x %d x %d of %.2f A voxels, effective resolution %.2f A: %s\n",
              atoms, grid[0], grid[1], grid[2], spacing, map.effectiveResolution, out.c_str());
  return 0;
}
