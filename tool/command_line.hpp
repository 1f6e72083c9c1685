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
// (--quiet; --format when `format` is given, offering the `formats` the command writes, the
// first of them the default).
void setUpCommand(CLI::App& app, bool& quiet, OutputFormat* format,
                  const std::vector<std::string>& formats = {"text", "csv", "json"});

// Keeps `old` as an earlier spelling of the option `current`: left out of --help, and when used
// a note on standard error ("vornask NAME: --OLD is deprecated: use --CURRENT (WHY)"); both
// given are a usage error. parseCommand prints the note and makes the check.
void deprecateOption(CLI::App& app, CLI::Option* old, CLI::Option* current, const std::string& why);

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

// Holds back the library's error lines emitted on this thread while it lives, so that a failed
// operation is reported once: in the command's own line, in the library's words. Lines that
// are not taken are printed when it ends (an operation that went on after an error).
class HeldErrors {
 public:
  HeldErrors();
  ~HeldErrors();
  HeldErrors(const HeldErrors&) = delete;
  HeldErrors& operator=(const HeldErrors&) = delete;
  // The held lines joined by "; " (empty when there were none); they are then not printed.
  std::string take();
  // The held lines one by one; they are then not printed.
  std::vector<std::string> takeLines();
  // The held lines joined as take() does, or `summary` when there were none.
  std::string reasonOr(const std::string& summary);
  // Prints the held lines now (an operation that succeeded) and goes on holding.
  void release();

 private:
  std::vector<std::string> lines_;
  std::vector<std::string>* outer_;
};

// Why writing `path` failed, for "cannot write PATH: REASON": the reason of a held library line
// "cannot write PATH: REASON", else the system's reason when the file cannot be opened for
// writing, else the held lines, else "write error". The held lines are taken.
std::string writeFailure(const std::string& path, HeldErrors& held);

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

// readFaithfulTable of `path` with `options`; when it fails, the reason is the reader's own
// error line where it printed one (held back, so the failure is reported once).
bool readStructureTable(const std::string& path, const ReadOptions& options, AtomTable& table,
                        std::string& reason);
// The checked readings of structure/checked_reading with commandReadOptions(); a failure's
// reason is the reader's own error line where it printed one (reported once).
bool readStructureParts(const std::string& path, TableModel& parts, std::string& reason);
bool readStructureFile(const std::string& path, Model& model, std::string& reason);
bool readStructureModels(const std::string& path, bool allModels, std::vector<Model>& models,
                         std::string& reason);

// loadCheckedMap of density/map_loading.
bool loadMap(const std::string& path, float resolution, ElectronDensity& map, std::string& reason);

}  // namespace vornask
