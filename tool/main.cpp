// The vornask command: RMSD of the alpha carbons of two structure files, and the subcommands.
#include "commands.hpp"

int main(int argc, char** argv) { return vornask::runVornask(argc, argv); }
