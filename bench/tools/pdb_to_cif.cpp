// Rewrites structure files as mmCIF with writeStructureCif, for the format benchmarks:
// pdb_to_cif IN OUT [IN OUT ...]
#include <cstdio>

#include "structure/cif_writer.hpp"
#include "structure/structure_file.hpp"

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: pdb_to_cif IN OUT [IN OUT ...]\n");
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    vornask::Model model;
    if (!vornask::readStructure(argv[i], model) || !vornask::writeStructureCif(argv[i + 1], model)) return 1;
  }
  return 0;
}
