// vornask matrix: the RMSD of every ordered pair of a set of structures, on several threads,
// in shards of rows, as a long table that streams or as a square matrix.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "command_line.hpp"
#include "commands.hpp"
#include "measure_cli.hpp"
#include "../compare/pair_table.hpp"
#include "progress.hpp"

namespace vornask {

namespace {

// "I/N" with 1 <= I <= N. Signs are refused: a scan of "-3" as an unsigned number would give
// a huge N.
bool parseShard(const std::string& text, std::size_t& index, std::size_t& count) {
  unsigned long i = 0, n = 0;
  char slash = 0, extra = 0;
  if (text.find_first_of("+-") != std::string::npos) return false;
  if (std::sscanf(text.c_str(), "%lu %c %lu %c", &i, &slash, &n, &extra) != 3 || slash != '/') return false;
  if (n < 1 || i < 1 || i > n) return false;
  index = i;
  count = n;
  return true;
}

// Longest line of a list file: far beyond any path (PATH_MAX is 4096), so that a file that is no
// list (/dev/zero, a binary file) fails at once instead of being read into memory whole.
constexpr std::streamsize kMaxListLine = 65536;

// The paths of a list file: one a line; blank lines and lines starting with '#' are skipped.
bool readList(const std::string& path, std::vector<std::string>& files, std::string& reason) {
  std::ifstream in(path);
  if (!in) {
    reason = std::strerror(errno);
    return false;
  }
  std::unique_ptr<char[]> buf(new char[kMaxListLine + 1]);
  for (std::size_t lineNo = 1;; ++lineNo) {
    in.getline(buf.get(), kMaxListLine + 1);
    if (in.fail() && !in.bad() && in.gcount() == kMaxListLine) {
      reason = "line " + std::to_string(lineNo) + " is longer than " + std::to_string(kMaxListLine) +
               " characters (not a list of paths?)";
      return false;
    }
    if (in.gcount() == 0 && !in) break;
    std::string line(buf.get(), (std::size_t)(in.gcount() - (in.eof() ? 0 : 1)));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t b = line.find_first_not_of(" \t");
    if (b != std::string::npos && line[b] != '#') {
      const std::size_t e = line.find_last_not_of(" \t");
      files.push_back(line.substr(b, e - b + 1));
    }
    if (!in) break;
  }
  if (in.bad()) {
    reason = "read error";
    return false;
  }
  return true;
}

}  // namespace

int runMatrixCommand(int argc, char** argv) {
  CLI::App app{"RMSD (or --metric) of every ordered pair (i, j) of the structures, i = j included: "
               "structure i is the reference, j the model, measured as vornask rmsd measures them. The "
               "long table (ref, model, rmsd, pairs; one row a pair) streams and the outputs of shards "
               "concatenate into the whole.",
               "vornask matrix"};
  bool quiet = false, square = false, progress = false;
  OutputFormat format = OutputFormat::text;
  MeasureArgs args;
  int threads = 0;
  std::string shard, listFile, metricName = "rmsd";
  std::vector<std::string> files;
  setUpCommand(app, quiet, &format);
  addMeasureOptions(app, args);
  addReadingOptions(app);
  app.add_option("--threads", threads, "Threads computing pairs, up to 256 (default: every core)")
      ->check(CLI::Range(0, 256));
  app.add_option("--metric", metricName,
                 "Value of each pair: rmsd (the default), tm (TM-score), gdt_ts or lddt (lDDT on alpha "
                 "carbons with --atoms ca, the default, else on heavy atoms); the scores pair residues by "
                 "--match (order, number or sequence) and take L from the reference")
      ->check(CLI::IsMember({"rmsd", "tm", "gdt_ts", "lddt"}));
  app.add_option("--shard", shard, "Compute only shard I of N (1 <= I <= N) of the rows; shard 1 "
                                   "prints the header, so shard outputs concatenate");
  app.add_flag("--square", square, "Print the N x N matrix (rows: reference, columns: model)");
  app.add_option("--list", listFile, "File listing the structure files, one a line ('#' lines skipped)");
  app.add_flag("--progress", progress,
               "Progress on standard error even when it is not a terminal (on a terminal it is "
               "shown for runs longer than a second)");
  app.add_option("FILE", files, "Structure files");
  const int parsed = parseCommand(app, argc, argv, quiet);
  if (parsed >= 0) return parsed;

  MeasureOptions opt;
  std::string error;
  if (!measureOptionsOf(args, opt, error)) {
    commandError("matrix", error);
    return kExitUsage;
  }
  std::size_t shardIndex = 1, shardCount = 1;
  if (!shard.empty() && !parseShard(shard, shardIndex, shardCount)) {
    commandError("matrix", "--shard wants I/N with 1 <= I <= N, not '" + shard + "'");
    return kExitUsage;
  }
  if (files.empty() == listFile.empty()) {
    commandError("matrix", "give the structure files, or --list LISTFILE, not both");
    return kExitUsage;
  }
  if (!listFile.empty() && !readList(listFile, files, error)) {
    commandError("matrix", "cannot read " + listFile + ": " + error);
    return kExitInput;
  }
  if (files.empty()) {
    commandError("matrix", listFile + " lists no files");
    return kExitInput;
  }
  if (threads == 0) threads = (int)std::max(1u, std::thread::hardware_concurrency());

  PairMetric metric = PairMetric::rmsd;
  parsePairMetric(metricName, metric);
  ProgressLine line(progress);
  PairMatrix matrix(opt, metric);
  std::vector<std::string> labels;
  const bool allModels = args.models == "all";
  // The files are read on the threads, each whole on one; their structures join the matrix in
  // argument order, and the messages each reading gave come out in that order too.
  int status = kExitOk;
  // Each file's structures are made ready for the pairs on the thread that read it, when the
  // matrix allows it (the Models are then dropped there too).
  std::vector<std::vector<PairMatrix::Entry>> prepared(matrix.preparesApart() ? files.size() : 0);
  if (!allModels) matrix.reserve(files.size());
  StructureFilePrepare prepareFile;
  if (!prepared.empty())
    prepareFile = [&](std::size_t f, std::vector<Model>& models) {
      for (const Model& m : models) prepared[f].push_back(matrix.prepare(m));
      models.clear();
    };
  {
    HeldErrors held;  // a failed file is reported once, in the command's line with the reader's words
    readStructureFilesInOrder(files, commandReadOptions(), allModels, threads,
                              [&](std::size_t f, bool ok, std::vector<Model>& models, const std::string& reason) {
                                if (!ok) {
                                  line.finish();
                                  commandError("matrix", "cannot read " + files[f] + ": " + held.reasonOr(reason));
                                  status = kExitInput;
                                  return false;
                                }
                                held.release();
                                const std::size_t count = prepared.empty() ? models.size() : prepared[f].size();
                                for (std::size_t m = 0; m < count; ++m) {
                                  if (prepared.empty()) matrix.add(models[m]);
                                  else matrix.add(std::move(prepared[f][m]));
                                  labels.push_back(allModels ? files[f] + "#" + std::to_string(m + 1) : files[f]);
                                  const std::size_t i = matrix.size() - 1;
                                  if (matrix.atomCount(i) == 0 || (opt.fit && matrix.fitAtomCount(i) == 0)) {
                                    line.finish();
                                    commandError("matrix", "no atoms selected in " + labels.back());
                                    status = kExitInput;
                                    return false;
                                  }
                                }
                                if (!prepared.empty()) std::vector<PairMatrix::Entry>().swap(prepared[f]);
                                line.show("read " + groupedCount(f + 1) + " of " + groupedCount(files.size()) +
                                          " files");
                                return true;
                              },
                              prepareFile);
  }
  if (status != kExitOk) return status;

  const std::size_t n = matrix.size();
  const std::size_t first = n * (shardIndex - 1) / shardCount, last = n * shardIndex / shardCount;
  PairTableOptions table;
  table.format = format;
  table.square = square;
  table.header = shardIndex == 1;
  table.specified = metric == PairMetric::rmsd && opt.specified();
  table.valueName = pairMetricName(metric);

  const uint64_t total = (uint64_t)(last - first) * n;
  const double pairsStart = line.elapsed();
  const PairTableGaps gaps = writePairTable(matrix, labels, first, last, threads, table, std::cout, [&](uint64_t done) {
    const double t = line.elapsed() - pairsStart, rate = t > 0 ? done / t : 0;
    line.show("read " + groupedCount(files.size()) + " files, pairs " + groupedCount(done) + " of " +
              groupedCount(total) + ", " + shortCount(rate) + "/s, " +
              duration(rate > 0 ? (total - done) / rate : -1) + " left");
  });
  std::cout.flush();
  line.finish();
  if (gaps.missing) {
    commandError("matrix", "no atom pairs in " + groupedCount(gaps.missing) + " pair(s), first " +
                               labels[gaps.firstRow] + " and " + labels[gaps.firstColumn] + " (left empty)");
    return kExitInput;
  }
  return kExitOk;
}

}  // namespace vornask
