// Reading the ATOM records of the first model of a PDB file into a Model.
#pragma once

#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "atom_site.hpp"
#include "fields.hpp"
#include "line_blocks.hpp"
#include "line_reader.hpp"
#include "model.hpp"
#include "../core/messages.hpp"

namespace vornask {

// Appends the chains of the file to `model`; drops hydrogens (column 14 "H") and terminal
// oxygens (columns 14-16 "OXT"). Only "ATOM  " records are read; "ENDMDL" ends the reading.
// Residues are runs of lines with one residue number; chains are runs of lines with one chain
// identifier, the residue check coming first. A file that cannot be opened or read to its end
// (a directory, an I/O error, damaged gzip data anywhere in the file, also after the first
// model) prints "error to open the file" and leaves the
// model unchanged. gzip-compressed files are read transparently. ATOM lines too short for a field read that field as empty.
void readpdbstructurex(const char* path, Model& model);
// As readpdbstructurex, but keeps hydrogens (drops only terminal oxygens).
void readpdbstructure(const char* path, Model& model);
// One-letter code of a residue key (alternate location + three-letter name, columns 17-20),
// such as " ALA" or "AALA"; empty for any other key.
std::string AAtoS(std::string key);
// The same rule on a view, without allocating; returns a view of a static string.
std::string_view aaToSView(std::string_view key);

namespace detail {

// How the lines a grouping pass accepts reach its visitor. A visitor that declares PreparedAtom,
// static prepareAtom(line, fullLength, PreparedAtom&) and atomPrepared(PreparedAtom&) has its
// records converted on the parsing threads of a large file and taken in order by atomPrepared;
// any other visitor gets atom(line, fullLength) in order.
struct AcceptedLine {
  std::string_view line;
  std::size_t fullLength = 0;
};
template <class V, class = void>
struct AtomPreparation {
  using type = AcceptedLine;
  static void prepare(std::string_view line, std::size_t fullLength, type& p) { p = AcceptedLine{line, fullLength}; }
  static void take(V& v, type& p) { v.atom(p.line, p.fullLength); }
};
template <class V>
struct AtomPreparation<V, std::void_t<typename V::PreparedAtom>> {
  using type = typename V::PreparedAtom;
  static void prepare(std::string_view line, std::size_t fullLength, type& p) { V::prepareAtom(line, fullLength, p); }
  static void take(V& v, type& p) { v.atomPrepared(p); }
};

inline bool acceptedPdbAtom(std::string_view line, bool dropHydrogens) {
  return fieldIs(line, 0, "ATOM  ") && !fieldIs(line, 13, "OXT") && !(dropHydrogens && fieldIs(line, 13, "H"));
}

constexpr std::size_t kPdbScanMaxLine = 4096;

// One accepted line through the grouping: `take` hands the atom to the visitor.
template <class Grouping, class Take>
void groupAcceptedLine(Grouping& grouping, std::string_view line, Take&& take) {
  const int32_t num = fieldInt(line, 22, 4);
  grouping.beforeAtom(num);
  take();
  grouping.afterAtom(num, fieldAt(line, 21, 1));
}

// The end of a scan: the closing calls after a sound read, the reader's message after a failed one.
template <class Grouping>
bool endPdbScan(bool readOk, bool report, Grouping& grouping) {
  if (!readOk) {
    if (report) Message(MessageLevel::error) << "error to open the file" << '\n';
    return false;
  }
  grouping.finish();
  return true;
}

// The accepted records of one block of a large file, up to its first ENDMDL line.
template <class Prepared>
struct PdbScanBlock {
  std::vector<Prepared> prepared;
  std::vector<std::string_view> lines;
  std::size_t count = 0;
  bool endmdl = false;
};

// scanPdbAtomRecords for a large input on the library's threads: the same calls in the same order.
template <class Visitor>
bool scanPdbAtomRecordsInBlocks(InputFile& in, bool dropHydrogens, Visitor& v, bool report) {
  using Prep = AtomPreparation<Visitor>;
  using Block = PdbScanBlock<typename Prep::type>;
  LineBlockReader blocks(in, parallelReadBlockBytes(), kPdbScanMaxLine);
  ResidueGrouping<Visitor> grouping(v);
  bool ended = false;
  parseBlocksInParallel<Block>(
      blocks,
      [dropHydrogens](const TextBlock& text, Block& b) {
        b.count = 0;
        b.endmdl = false;
        b.lines.clear();
        b.lines.reserve(text.size / 64 + 1);
        forEachLine(text.text(), [&](std::string_view line) {
          if (b.endmdl) return;
          if (acceptedPdbAtom(line, dropHydrogens)) {
            if (b.count == b.prepared.size()) b.prepared.emplace_back();
            Prep::prepare(line, line.size(), b.prepared[b.count++]);
            b.lines.push_back(line);
          }
          if (fieldIs(line, 0, "ENDMDL")) b.endmdl = true;
        });
      },
      [&](Block& b) {
        for (std::size_t k = 0; k < b.count; ++k)
          groupAcceptedLine(grouping, b.lines[k], [&] { Prep::take(v, b.prepared[k]); });
        ended = b.endmdl;
        return !ended;
      });
  const bool readOk = !in.failed() && in.verifyRest();
  return endPdbScan(readOk, report, grouping);
}

}  // namespace detail

// The grouping pass shared by the readers and by callers that need a single pass without building
// a Model (the vornask tool). For each accepted "ATOM  " line, in this order: v.closeResidue(prevNum)
// when the residue number changes, v.atom(line, fullLength), v.closeChain(prevChainId) when the
// chain identifier changes; at the end, if any line was accepted, closeResidue and closeChain once
// more. Returns false (after printing "error to open the file", unless `report` is false) when
// the file cannot be opened or a read fails before its end; the visitor may then have seen part
// of the file, and the closing calls are not made.
template <class Visitor>
bool scanPdbAtomRecords(const char* path, bool dropHydrogens, Visitor& v, bool report = true) {
  using detail::fieldIs;
  if (detail::parallelReadCandidate(path)) {
    detail::InputFile in(path);
    if (detail::parallelReadWorth(in, path)) return detail::scanPdbAtomRecordsInBlocks(in, dropHydrogens, v, report);
  }
  detail::LineReader reader(path, detail::kPdbScanMaxLine);
  if (!reader.ok()) {
    if (report) detail::Message(MessageLevel::error) << "error to open the file" << '\n';
    return false;
  }
  detail::ResidueGrouping<Visitor> grouping(v);
  std::string_view line;
  while (reader.next(line)) {
    if (detail::acceptedPdbAtom(line, dropHydrogens))
      detail::groupAcceptedLine(grouping, line, [&] { v.atom(line, reader.fullLength()); });
    if (fieldIs(line, 0, "ENDMDL")) break;
  }
  // Models after the first are not parsed, but a compressed file is still checked to its end.
  const bool readOk = !reader.failed() && reader.verifyRest();
  return detail::endPdbScan(readOk, report, grouping);
}

}  // namespace vornask
