// Dispatch between the subcommands of the vornask program and the two-file command.
#include "commands.hpp"

#include <cstring>
#include <iostream>

#include "command_line.hpp"
#include "rmsd_tool.hpp"

namespace vornask {

namespace {

// One entry of the subcommand table: the word matched against the first argument, the function
// that runs it, and the one-line text shown in the program's --help list.
struct Subcommand {
  const char* name;
  int (*run)(int, char**);
  const char* summary;
};

// The order here is the order of the --help list; dispatch compares the first argument with each
// name exactly, so only an exact word selects a subcommand.
const Subcommand kSubcommands[] = {
    {"rmsd", runRmsdCommand, "RMSD of models against a reference: selections, residue matching, superposition"},
    {"matrix", runMatrixCommand, "all-against-all RMSD of many structures, threaded and sharded"},
    {"rscc", runRsccCommand, "map-model correlation, overall and per residue or chain"},
    {"simulate", runSimulateCommand, "model density written as an MRC map"},
    {"sse", runSseCommand, "secondary structure per residue"},
    {"mapinfo", runMapinfoCommand, "header and derived values of an MRC map"},
    {"score", runScoreCommand, "RMSD, TM-score, GDT and lDDT of models against a reference"},
    {"fit", runFitCommand, "rigid-body fit of a model into a map, local or global"},
};

}  // namespace

int runVornask(int argc, char** argv) {
  // Called before any subcommand runs, so a write stopped by the file-size limit fails and is
  // reported rather than ending the process.
  prepareOutput();
  if (argc >= 2)
    for (const Subcommand& s : kSubcommands)
      if (std::strcmp(argv[1], s.name) == 0) return finishOutput(s.name, s.run(argc - 1, argv + 1));
  // Anything else, including no arguments, goes to the two-file command; for --help it prints its
  // own usage first, and the subcommand list is then appended below it.
  const int status = runRmsdTool(argc, argv);
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "\nSubcommands (vornask NAME --help for each):\n";
    for (const Subcommand& s : kSubcommands) {
      // Names are padded with blanks to column 10, so "rmsd" gets 6 blanks; every name in the
      // table is shorter than 10 characters.
      std::cout << "  " << s.name << std::string(10 - std::strlen(s.name), ' ') << s.summary << "\n";
    }
    std::cout << "A file named like a subcommand is given with its folder, as ./rmsd." << std::endl;
  }
  return finishOutput("", status);
}

}  // namespace vornask
