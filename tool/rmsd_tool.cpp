// The vornask command: one-pass reading of the alpha carbons, pairing, and the printed RMSD.
#include "rmsd_tool.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include <system_error>
#include <thread>

#include "../core/messages.hpp"
#include "../core/threads.hpp"
#include "../structure/fields.hpp"
#include "../structure/structure_file.hpp"

namespace vornask {

#ifndef VORNASK_VERSION
#define VORNASK_VERSION "unknown"
#endif

namespace {

const char kUsage[] = "usage: vornask FIRST SECOND";

// Visitor of the readers' grouping pass (PDB lines or mmCIF rows): residues are counted, " CA "
// atoms kept.
struct CaCollector {
  CaTrace& trace;
  void closeResidue(int32_t) { ++trace.residues; }
  void closeChain(std::string_view) {}
  void atom(std::string_view line, std::size_t) {
    if (!detail::fieldIs(line, 12, " CA ")) return;
    trace.ca.push_back(detail::fieldFloat(line, 30, 8));
    trace.ca.push_back(detail::fieldFloat(line, 38, 8));
    trace.ca.push_back(detail::fieldFloat(line, 46, 8));
  }
  void site(const detail::AtomSite& s) {
    if (s.name != " CA ") return;
    trace.ca.push_back(detail::parseFloat(s.x));
    trace.ca.push_back(detail::parseFloat(s.y));
    trace.ca.push_back(detail::parseFloat(s.z));
  }
};

}  // namespace

namespace {

// readCaTrace without its message: `why` says whether the file could not be opened or read.
bool scanCaTrace(const char* path, CaTrace& trace, CaTraceFailure& why) {
  CaTrace read;
  CaCollector collector{read};
  StructureFileKind kind;
  if (!detail::scanStructureFile(path, collector, why.reason, kind)) {
    why.unreadable = kind.format == StructureFormat::unreadable;
    return false;
  }
  trace.residues += read.residues;
  trace.ca.insert(trace.ca.end(), read.ca.begin(), read.ca.end());
  return true;
}

void sayUnreadable(const CaTraceFailure& why) {
  if (why.unreadable) std::cout << "error to open the file" << std::endl;
}

}  // namespace

bool readCaTrace(const char* path, CaTrace& trace, CaTraceFailure* failure) {
  CaTraceFailure why;
  if (scanCaTrace(path, trace, why)) return true;
  sayUnreadable(why);
  if (failure) *failure = std::move(why);
  return false;
}

int runRmsdTool(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage << "\n"
              << "Prints the root-mean-square distance of the alpha carbons of two structure files\n"
              << "(PDB or mmCIF, either of them gzip-compressed, told apart by content), paired in\n"
              << "reading order, without superposition, divided by the residue count of the first\n"
              << "file. Exit status: 0 result printed, 1 a file that cannot be read or holds no\n"
              << "structure, 2 wrong usage." << std::endl;
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "vornask " << VORNASK_VERSION << std::endl;
    return 0;
  }
  if (argc < 3) {
    std::cerr << kUsage << std::endl;
    return 2;
  }
  // The result needs only the first file's residue count and both files' alpha carbons in
  // reading order, so each file is read in one pass without building its Model.
  // With two cores the two files are read at once; what each reading says comes out in the
  // order of the files, as when they are read one after the other.
  CaTrace first, second;
  CaTraceFailure why1, why2;
  bool ok1 = false, ok2 = false;
  detail::CapturedMessages said1, said2;
  const auto readSecond = [&] {
    detail::CaptureMessages capture(said2);
    ok2 = scanCaTrace(argv[2], second, why2);
  };
  {
    std::thread other;
    if (hardwareThreads() >= 2) {
      try {
        other = std::thread(readSecond);
      } catch (const std::system_error&) {
        // No thread to be had: the second file is read after the first.
      }
    }
    {
      detail::CaptureMessages capture(said1);
      ok1 = scanCaTrace(argv[1], first, why1);
    }
    if (other.joinable()) other.join();
    else readSecond();
  }
  said1.replay();
  if (!ok1) sayUnreadable(why1);
  said2.replay();
  if (!ok2) sayUnreadable(why2);
  // The library's own message ("error to open the file") names neither the file nor the
  // reason, so the tool adds one line that does.
  const auto report = [](const char* path, bool ok, const CaTraceFailure& why) {
    if (ok) return;
    if (why.unreadable) std::cerr << "vornask: cannot read " << path << ": " << why.reason << std::endl;
    else std::cerr << "vornask: no structure read from " << path << ": " << why.reason << std::endl;
  };
  report(argv[1], ok1, why1);
  report(argv[2], ok2, why2);
  if (!ok1 || !ok2) return 1;
  // No pair at all would print 0, "identical": a failure instead.
  if (first.ca.empty() || second.ca.empty()) {
    std::cerr << "vornask: no alpha-carbon pair formed: " << (first.ca.empty() ? argv[1] : argv[2])
              << " has no CA atom" << std::endl;
    return 1;
  }
  std::cout << static_cast<double>(pairedCaRmsd(first.ca, second.ca, first.residues)) << std::endl;
  return 0;
}

}  // namespace vornask
