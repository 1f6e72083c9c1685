// The subcommands of the vornask program and the dispatch between them and the two-file command.
#pragma once

namespace vornask {

// Each runs one subcommand; argv[0] is the subcommand's name. Returns the exit status.
int runRmsdCommand(int argc, char** argv);
int runMatrixCommand(int argc, char** argv);
int runRsccCommand(int argc, char** argv);
int runSimulateCommand(int argc, char** argv);
int runSseCommand(int argc, char** argv);
int runMapinfoCommand(int argc, char** argv);
int runScoreCommand(int argc, char** argv);
int runFitCommand(int argc, char** argv);

// The vornask program: a first argument that names a subcommand runs it; anything else is the
// two-file command (so a file named like a subcommand is given as ./rmsd).
int runVornask(int argc, char** argv);

}  // namespace vornask
