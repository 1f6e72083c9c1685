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

namespace {

// A coordinate that is NaN or infinite would make every measure on the model NaN.
bool finiteCoordinates(const Model& model, std::string& reason) {
  for (const Chain& chain : model.chains)
    for (const Residue& residue : chain.residues)
      for (const Atom& atom : residue.atoms)
        for (float v : atom.xyz)
          if (!std::isfinite(v)) {
            reason = "atom " + std::to_string(atom.serial) + " (" + atom.name + " of residue " +
                     std::to_string(residue.num) + " of chain '" + chain.id +
                     "') has coordinates that are not finite numbers";
            return false;
          }
  return true;
}

}  // namespace

bool readStructureFile(const std::string& path, Model& model, std::string& reason) {
  model = Model();
  if (readStructure(path, model)) return finiteCoordinates(model, reason);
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

namespace {

// The cell has finite positive lengths and angles that close a cell of positive volume, and
// every voxel is a finite number.
bool mapGivesNumbers(const ElectronDensity& map, std::string& reason) {
  const auto list = [](const std::vector<float>& v) {
    std::string s;
    for (float x : v) s += (s.empty() ? "" : " ") + defaultText(x);
    return s;
  };
  for (float len : map.cellDim)
    if (!(std::isfinite(len) && len > 0)) {
      reason = "its cell lengths (" + list(map.cellDim) + ") are not finite positive numbers";
      return false;
    }
  // cos a, cos b, cos g of a real cell: each angle in (0, 180) and a positive volume factor.
  double c[3];
  for (int k = 0; k < 3; ++k) {
    const double a = map.cellAngles[k];
    if (!(std::isfinite(a) && a > 0 && a < 180)) {
      reason = "its cell angles (" + list(map.cellAngles) + ") make no cell";
      return false;
    }
    c[k] = std::cos(a * 3.14159265358979323846 / 180.0);
  }
  // The squared volume over abc; angles that close no cell give 0 or less (up to rounding).
  if (!(1 - c[0] * c[0] - c[1] * c[1] - c[2] * c[2] + 2 * c[0] * c[1] * c[2] > 1e-6)) {
    reason = "its cell angles (" + list(map.cellAngles) + ") make no cell";
    return false;
  }
  const float* v = map.density.data();
  for (std::size_t i = 0, n = (std::size_t)map.density.size(); i < n; ++i)
    if (!std::isfinite(v[i])) {
      reason = "voxel " + std::to_string(i) + " of the loaded grid is " + defaultText(v[i]) +
               " (the map's values must be finite numbers)";
      return false;
    }
  return true;
}

}  // namespace

bool loadMap(const std::string& path, float resolution, ElectronDensity& map, std::string& reason) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    reason = std::strerror(errno);
    return false;
  }
  std::fclose(f);
  // A folder opens for reading but holds no map.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  if (!map.readMRCandResize(path, resolution, 0.0f)) {
    reason = "not a map the MRC reader loads (its message above says why)";
    return false;
  }
  return mapGivesNumbers(map, reason);
}

}  // namespace vornask
