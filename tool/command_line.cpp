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

void routeLibraryMessages(bool quiet) {
  // The sink's calls are serialised by the library, so the set needs no lock.
  auto seen = std::make_shared<std::set<std::string>>();
  setMessageSink([quiet, seen](MessageLevel level, const std::string& line) {
    if (level == MessageLevel::progress) return;
    if (quiet && level == MessageLevel::info) return;
    // An error or warning repeated per atom ("Unknown atom E") is said once.
    if (level != MessageLevel::info && !seen->insert(line).second) return;
    std::cerr << line << '\n';
  });
}

void setUpCommand(CLI::App& app, bool& quiet, OutputFormat* format) {
  app.add_flag("-q,--quiet", quiet, "Leave out the library's information messages on standard error");
  if (format) {
    app.add_option_function<std::string>(
           "--format",
           [format](const std::string& v) {
             *format = v == "csv" ? OutputFormat::csv : v == "json" ? OutputFormat::json : OutputFormat::text;
           },
           "Output: text (default), csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
  }
  app.footer("Exit status: 0 success, 1 input failure, 2 usage error.\n");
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

bool readStructureParts(const std::string& path, TableModel& parts, std::string& reason) {
  return readStructureParts(path, commandReadOptions(), parts, reason);
}

bool readStructureFile(const std::string& path, Model& model, std::string& reason) {
  return readStructureFile(path, commandReadOptions(), model, reason);
}

bool readStructureModels(const std::string& path, bool allModels, std::vector<Model>& models,
                         std::string& reason) {
  return readStructureModels(path, commandReadOptions(), allModels, models, reason);
}

bool loadMap(const std::string& path, float resolution, ElectronDensity& map, std::string& reason) {
  return loadCheckedMap(path, resolution, map, reason);
}

}  // namespace vornask
