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
#include "../structure/atom_site.hpp"
#include "../structure/fields.hpp"
#include "../structure/line_reader.hpp"
#include "../structure/structure_file.hpp"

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

bool readStructureFile(const std::string& path, Model& model, std::string& reason) {
  model = Model();
  if (readStructure(path, model)) return true;
  // readStructure has said why on its message line; the kind of file gives the short reason.
  const StructureFileKind kind = detectStructureFile(path);
  reason = kind.format == StructureFormat::unreadable ? detail::unreadableReason(kind)
                                                      : "no structure read (see the reader's message)";
  return false;
}

namespace {

// Every model of a PDB file: the ATOM records of each block ended by ENDMDL (the last block needs
// none), each grouped as readpdbstructurex groups the first. Blocks without atoms are left out.
bool readPdbModels(const std::string& path, std::vector<Model>& models, std::string& reason) {
  detail::LineReader reader(path.c_str(), 4096);
  if (!reader.ok()) {
    reason = std::strerror(errno);
    return false;
  }
  models.clear();
  for (bool more = true; more;) {
    more = false;
    Model model;
    detail::ModelBuilder builder(model);
    detail::ResidueGrouping<detail::ModelBuilder> grouping(builder);
    std::string_view line;
    while (reader.next(line)) {
      if (detail::fieldIs(line, 0, "ATOM  ") && !detail::fieldIs(line, 13, "OXT") && !detail::fieldIs(line, 13, "H")) {
        const int32_t num = detail::fieldInt(line, 22, 4);
        grouping.beforeAtom(num);
        builder.atom(line, reader.fullLength());
        grouping.afterAtom(num, detail::fieldAt(line, 21, 1));
      }
      if (detail::fieldIs(line, 0, "ENDMDL")) {
        more = true;
        break;
      }
    }
    grouping.finish();
    if (!model.chains.empty()) models.push_back(std::move(model));
  }
  if (reader.failed()) {
    reason = "the file could not be read to its end";
    return false;
  }
  if (models.empty()) {
    reason = "not a PDB or mmCIF file (no ATOM records)";
    return false;
  }
  return true;
}

}  // namespace

bool readStructureModels(const std::string& path, bool allModels, std::vector<Model>& models,
                         std::string& reason) {
  if (allModels) {
    const StructureFileKind kind = detectStructureFile(path);
    if (kind.format == StructureFormat::pdb) return readPdbModels(path, models, reason);
    if (kind.format == StructureFormat::mmcif)
      std::cerr << "vornask: " << path << ": the models of an mmCIF file are not told apart; its first model is read"
                << std::endl;
  }
  models.assign(1, Model());
  return readStructureFile(path, models.front(), reason);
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
