// What every subcommand shares: argument parsing, exit statuses, error lines, message routing,
// structure and map input.
#include "command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>

#include "../core/messages.hpp"
#include "../core/threads.hpp"
#include "../density/electron_density.hpp"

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
  AtomTable table;
  if (!readFaithfulTable(path.c_str(), commandReadOptions(), table, reason)) return false;
  buildTableModel(table, parts);
  return true;
}

bool readStructureFile(const std::string& path, Model& model, std::string& reason) {
  TableModel parts;
  model = Model();
  if (!readStructureParts(path, parts, reason)) return false;
  model = std::move(parts.model);
  return true;
}

bool readStructureModels(const std::string& path, bool allModels, std::vector<Model>& models,
                         std::string& reason) {
  models.clear();
  ReadOptions options = commandReadOptions();
  if (allModels) options.models = ReadOptions::Models::all;
  AtomTable table;
  if (!readFaithfulTable(path.c_str(), options, table, reason)) return false;
  TableModel parts;
  for (const int32_t number : tableModelNumbers(table)) {
    buildTableModel(table, parts, number);
    models.push_back(std::move(parts.model));
  }
  return true;
}

bool loadMap(const std::string& path, float resolution, ElectronDensity& map, std::string& reason) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    reason = std::strerror(errno);
    return false;
  }
  std::fclose(f);
  if (!map.readMRCandResize(path, resolution, 0.0f)) {
    reason = "not a map the MRC reader loads (its message above says why)";
    return false;
  }
  return true;
}

}  // namespace vornask
