#include "rmsd_tool.hpp"

int runRmsdTool(int, char**) { return 0; }
