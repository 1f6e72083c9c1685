// A program outside the project that uses the installed library through its umbrella header.
#include <vornask/vornask.hpp>

#include <cstdio>

using namespace vornask;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Model model;
  readpdbstructurex(argv[1], model);
  std::size_t residues = 0;
  for (const Chain& c : model.chains) residues += c.residues.size();
  std::printf("%zu chains, %zu residues, first CA key %s\n", model.chains.size(), residues,
              name2eltx(" CA ").c_str());
  return residues > 0 ? 0 : 1;
}
