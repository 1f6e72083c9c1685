// What every subcommand shares: argument parsing, exit statuses, error lines, message routing,
// structure and map input.
#include "command_line.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>

#include "../core/messages.hpp"
#include "../core/threads.hpp"

namespace vornask {

namespace {

// The error lines a HeldErrors of this thread holds back (null when none is active).
thread_local std::vector<std::string>* heldLines = nullptr;

// Options kept under an earlier spelling: (parser, old option, current option, why).
struct DeprecatedOption {
  const CLI::App* app;
  CLI::Option* old;
  CLI::Option* current;
  std::string oldName, currentName, why;
};
std::vector<DeprecatedOption>& deprecatedOptions() {
  static std::vector<DeprecatedOption> list;
  return list;
}

}  // namespace

HeldErrors::HeldErrors() : outer_(heldLines) { heldLines = &lines_; }

HeldErrors::~HeldErrors() {
  heldLines = outer_;
  for (const std::string& line : lines_) detail::emitMessage(MessageLevel::error, line + "\n");
}

void HeldErrors::release() {
  std::vector<std::string>* const active = heldLines;
  heldLines = outer_;
  for (const std::string& line : takeLines()) detail::emitMessage(MessageLevel::error, line + "\n");
  heldLines = active;
}

std::string HeldErrors::reasonOr(const std::string& summary) {
  const std::string said = take();
  return said.empty() ? summary : said;
}

std::vector<std::string> HeldErrors::takeLines() {
  std::vector<std::string> lines;
  lines.swap(lines_);
  return lines;
}

std::string HeldErrors::take() {
  std::string all;
  for (const std::string& line : takeLines()) all += (all.empty() ? "" : "; ") + line;
  return all;
}

std::string writeFailure(const std::string& path, HeldErrors& held) {
  const std::vector<std::string> lines = held.takeLines();
  // The writer's own "cannot write PATH: REASON" carries the system's reason.
  const std::string own = "cannot write " + path + ": ";
  for (const std::string& line : lines)
    if (line.rfind(own, 0) == 0) return line.substr(own.size());
  // Otherwise the reason opening for appending gives: it creates nothing where the write could
  // not create the file, and changes nothing where it could.
  errno = 0;
  if (std::FILE* f = std::fopen(path.c_str(), "ab")) std::fclose(f);
  else if (errno != 0) return std::strerror(errno);
  std::string why;
  for (const std::string& line : lines) why += (why.empty() ? "" : "; ") + line;
  return why.empty() ? "write error" : why;
}

void routeLibraryMessages(bool quiet) {
  // The sink's calls are serialised by the library, so the set needs no lock.
  auto seen = std::make_shared<std::set<std::string>>();
  setMessageSink([quiet, seen](MessageLevel level, const std::string& line) {
    if (level == MessageLevel::progress) return;
    if (level == MessageLevel::error && heldLines) {
      heldLines->push_back(line);
      return;
    }
    if (quiet && level == MessageLevel::info) return;
    // An error or warning repeated per atom ("Unknown atom E") is said once.
    if (level != MessageLevel::info && !seen->insert(line).second) return;
    std::cerr << line << '\n';
  });
}

void setUpCommand(CLI::App& app, bool& quiet, OutputFormat* format, const std::vector<std::string>& formats) {
  app.add_flag("-q,--quiet", quiet, "Leave out the library's information messages on standard error");
  if (format && !formats.empty()) {
    std::string help = "Output: " + formats[0] + " (default)";
    for (std::size_t k = 1; k < formats.size(); ++k) help += (k + 1 == formats.size() ? " or " : ", ") + formats[k];
    app.add_option_function<std::string>(
           "--format",
           [format](const std::string& v) {
             *format = v == "csv" ? OutputFormat::csv : v == "json" ? OutputFormat::json : OutputFormat::text;
           },
           help)
        ->check(CLI::IsMember(formats));
  }
  app.footer("Exit status: 0 success, 1 input failure, 2 usage error.\n");
}

void deprecateOption(CLI::App& app, CLI::Option* old, CLI::Option* current, const std::string& why) {
  // The names are taken first: CLI11 names a hidden option "".
  deprecatedOptions().push_back({&app, old, current, old->get_name(), current->get_name(), why});
  old->group("");  // accepted, not offered
}

void addThreadsOption(CLI::App& app) {
  setThreads(0);
  app.add_option_function<int>("--threads", [](int n) { setThreads(n); },
                               "Threads of the density and transform routines, up to 256 (default: every core)")
      ->check(CLI::Range(0, 256));
}

namespace {

// The number an option gives, as CLI11 converts it; false when it is no number at all (CLI11's
// own conversion then reports it).
bool optionNumber(const std::string& text, double& v) {
  char* end = nullptr;
  v = std::strtod(text.c_str(), &end);
  return end != text.c_str();
}

}  // namespace

CLI::Validator finiteNumber() {
  return CLI::Validator(
      [](std::string& text) {
        double v;
        if (optionNumber(text, v) && !std::isfinite(v)) return "'" + text + "' is not a finite number";
        return std::string();
      },
      "FINITE");
}

CLI::Validator finiteNonNegative() {
  return CLI::Validator(
      [](std::string& text) {
        double v;
        if (!optionNumber(text, v)) return std::string();
        if (!std::isfinite(v)) return "'" + text + "' is not a finite number";
        if (v < 0) return "'" + text + "' is negative; the value must be 0 or more";
        return std::string();
      },
      "FINITE>=0");
}

int parseCommand(CLI::App& app, int argc, char** argv, const bool& quiet) {
  // This parser's earlier spellings leave the list whatever the parse gives (the list must never
  // hold the options of a parser that is gone).
  std::vector<DeprecatedOption> mine;
  std::vector<DeprecatedOption>& deprecated = deprecatedOptions();
  for (auto it = deprecated.begin(); it != deprecated.end();) {
    if (it->app == &app) {
      mine.push_back(*it);
      it = deprecated.erase(it);
    } else {
      ++it;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    std::cerr << app.get_name() << ": " << e.what() << "\n"
              << "Run '" << app.get_name() << " --help' for the options." << std::endl;
    return kExitUsage;
  }
  // The earlier spellings used: a note each, and a usage error when given with the current one.
  std::vector<DeprecatedOption> used;
  for (const DeprecatedOption& d : mine)
    if (d.old->count() > 0) used.push_back(d);
  for (const DeprecatedOption& d : used)
    if (d.current->count() > 0) {
      std::cerr << app.get_name() << ": give " << d.currentName << " or its earlier spelling " << d.oldName
                << ", not both\n"
                << "Run '" << app.get_name() << " --help' for the options." << std::endl;
      return kExitUsage;
    }
  for (const DeprecatedOption& d : used)
    std::cerr << app.get_name() << ": " << d.oldName << " is deprecated: use " << d.currentName << " (" << d.why << ")"
              << std::endl;
  routeLibraryMessages(quiet);
  return -1;
}

void commandError(const std::string& command, const std::string& message) {
  std::cerr << "vornask " << command << ": " << message << std::endl;
}

ReadOptions& commandReadOptions() {
  static ReadOptions options;
  return options;
}

void prepareOutput() { std::signal(SIGXFSZ, SIG_IGN); }

int finishOutput(const std::string& command, int status) {
  // errno is not cleared first: after a write that failed earlier it still tells why, as long as
  // nothing else failed since.
  const bool flushed = std::cout.flush().good();
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout) && flushed;
  if (written) return status;
  int err = errno;
  if (err == 0 && fcntl(STDOUT_FILENO, F_GETFD) < 0) err = errno;  // standard output is closed
  const std::string what = "cannot write standard output: " + std::string(err ? std::strerror(err) : "write error");
  if (command.empty()) std::cerr << "vornask: " << what << std::endl;
  else commandError(command, what);
  return status != kExitOk ? status : kExitInput;
}

void addReadingOptions(CLI::App& app) {
  ReadOptions& o = commandReadOptions();
  app.add_flag("--hetatm,!--no-hetatm", o.hetatm, "Read HETATM records: ligands, waters, modified residues (default: on)");
  app.add_option_function<std::string>(
         "--altloc",
         [&o](const std::string& v) { parseAltlocOption(v, o); },
         "Alternate locations: first (default: the first met per atom), all, or a letter (blank and that letter)")
      ->check([](const std::string& v) {
        ReadOptions probe;
        return parseAltlocOption(v, probe) ? std::string() : "--altloc takes first, all or one letter, not '" + v + "'";
      });
  app.add_option_function<int32_t>(
      "--model",
      [&o](int32_t n) {
        o.models = ReadOptions::Models::number;
        o.modelNumber = n;
      },
      "Read the N-th model of an ensemble, counted from 1 in file order (default: the first)");
}

namespace {

// A failed reading's reason in the library's own words where it printed an error line (held
// back, so the failure is reported once), else the reading's summary.
void tellHeld(HeldErrors& held, std::string& reason) { reason = held.reasonOr(reason); }

}  // namespace

bool readStructureTable(const std::string& path, const ReadOptions& options, AtomTable& table,
                        std::string& reason) {
  HeldErrors held;
  if (readFaithfulTable(path.c_str(), options, table, reason)) return true;
  // The reader's own error line says more than its summary ("the file could not be read").
  tellHeld(held, reason);
  return false;
}

bool readStructureParts(const std::string& path, TableModel& parts, std::string& reason) {
  HeldErrors held;
  if (readStructureParts(path, commandReadOptions(), parts, reason)) return true;
  tellHeld(held, reason);
  return false;
}

bool readStructureFile(const std::string& path, Model& model, std::string& reason) {
  HeldErrors held;
  if (readStructureFile(path, commandReadOptions(), model, reason)) return true;
  tellHeld(held, reason);
  return false;
}

bool readStructureModels(const std::string& path, bool allModels, std::vector<Model>& models,
                         std::string& reason) {
  HeldErrors held;
  if (readStructureModels(path, commandReadOptions(), allModels, models, reason)) return true;
  tellHeld(held, reason);
  return false;
}

bool loadMap(const std::string& path, float resolution, ElectronDensity& map, std::string& reason) {
  HeldErrors held;
  if (loadCheckedMap(path, resolution, map, reason)) return true;
  tellHeld(held, reason);
  return false;
}

}  // namespace vornask
