// What every subcommand shares: argument parsing, exit statuses, error lines, message routing,
// structure and map input.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "../density/map_loading.hpp"
#include "../structure/checked_reading.hpp"
#include "output_format.hpp"

namespace vornask {

class ElectronDensity;

// Exit statuses of every subcommand.
enum ExitStatus { kExitOk = 0, kExitInput = 1, kExitUsage = 2 };

// Sends the library's messages to standard error, so that standard output holds results only:
// each distinct error or warning line once (an unknown element is reported per atom),
// information unless `quiet`, per-item progress never (a model density prints one line per atom). Called once when a subcommand starts.
void routeLibraryMessages(bool quiet);

// A subcommand's parser, named "vornask NAME", with the options every subcommand has
// (--quiet; --format when `format` is given).
void setUpCommand(CLI::App& app, bool& quiet, OutputFormat* format);

// --threads N: the threads of the library's heavy routines (model density, correlation, Fourier
// transforms), 0 to 256; 0, the default, is every core. The library's thread count is set to
// every core at once and to N when the option is given; the results do not depend on it.
void addThreadsOption(CLI::App& app);

// Option checks for numbers: finite (no NaN or infinity), and finite and at least 0. Their
// messages name the rule, not the largest double.
CLI::Validator finiteNumber();
CLI::Validator finiteNonNegative();

// Parses the arguments (argv[0] is the subcommand's name). Returns -1 when the command is to
// run; otherwise the status to exit with: 0 after printing --help on standard output, 2 after
// a usage error on standard error. Also routes the library's messages (routeLibraryMessages).
int parseCommand(CLI::App& app, int argc, char** argv, const bool& quiet);

// "vornask NAME: message" on standard error.
void commandError(const std::string& command, const std::string& message);

// Sets up the process for writing results: a file-size limit (SIGXFSZ) ends in a failed write
// that the writers report (and the atomic outputs clean up) instead of killing the program.
void prepareOutput();

// Flushes standard output and checks that every write to it succeeded. Returns `status`, or 1
// after "vornask NAME: cannot write standard output: REASON" on standard error when a write
// failed (a full disk, a closed standard output), so a lost result never ends with status 0.
// `command` empty names the program alone.
int finishOutput(const std::string& command, int status);

// The reading options of this run's structure input, set by the options addReadingOptions adds
// (the defaults of ReadOptions otherwise).
ReadOptions& commandReadOptions();
// --hetatm/--no-hetatm, --altloc first|all|LETTER, --model N: what the command reads of each
// structure file.
void addReadingOptions(CLI::App& app);

// The checked readings of structure/checked_reading with commandReadOptions().
bool readStructureParts(const std::string& path, TableModel& parts, std::string& reason);
bool readStructureFile(const std::string& path, Model& model, std::string& reason);
bool readStructureModels(const std::string& path, bool allModels, std::vector<Model>& models,
                         std::string& reason);

// loadCheckedMap of density/map_loading.
bool loadMap(const std::string& path, float resolution, ElectronDensity& map, std::string& reason);

}  // namespace vornask
