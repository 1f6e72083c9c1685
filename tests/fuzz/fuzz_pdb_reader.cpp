// Both PDB structure readers on arbitrary bytes.
#include <cstdint>

#include "structure/pdb_reader.hpp"
#include "support/files.hpp"

using namespace vornask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string path = vk_test::scratchPath("pdb");
  if (!vk_test::writeBytes(path, data, size)) return 0;
  Model a, b;
  readpdbstructurex(path.c_str(), a);
  readpdbstructure(path.c_str(), b);
  // Every atom a reader produces has three coordinates.
  for (const Model* m : {&a, &b})
    for (const Chain& c : m->chains)
      for (const Residue& r : c.residues)
        for (const Atom& at : r.atoms)
          if (at.xyz.size() != 3) __builtin_trap();
  return 0;
}
