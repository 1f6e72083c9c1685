// The vornask command: RMSD of the alpha carbons of two PDB files.
#include "tool/rmsd_tool.hpp"

int main(int argc, char** argv) { return vornask::runRmsdTool(argc, argv); }
