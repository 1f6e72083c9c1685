// Reading the ATOM records of the first model of a PDB file into a Model.
#pragma once

#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>

#include "atom_site.hpp"
#include "fields.hpp"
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

// The grouping pass shared by the readers and by callers that need a single pass without building
// a Model (the vornask tool). For each accepted "ATOM  " line, in this order: v.closeResidue(prevNum)
// when the residue number changes, v.atom(line, fullLength), v.closeChain(prevChainId) when the
// chain identifier changes; at the end, if any line was accepted, closeResidue and closeChain once
// more. Returns false (after printing "error to open the file", unless `report` is false) when
// the file cannot be opened or a read fails before its end; the visitor may then have seen part
// of the file, and the closing calls are not made.
template <class Visitor>
bool scanPdbAtomRecords(const char* path, bool dropHydrogens, Visitor& v, bool report = true) {
  using detail::fieldAt;
  using detail::fieldInt;
  using detail::fieldIs;
  detail::LineReader reader(path, 4096);
  if (!reader.ok()) {
    if (report) detail::Message(MessageLevel::error) << "error to open the file" << '\n';
    return false;
  }
  detail::ResidueGrouping<Visitor> grouping(v);
  std::string_view line;
  while (reader.next(line)) {
    if (fieldIs(line, 0, "ATOM  ") && !fieldIs(line, 13, "OXT") && !(dropHydrogens && fieldIs(line, 13, "H"))) {
      const int32_t num = fieldInt(line, 22, 4);
      grouping.beforeAtom(num);
      v.atom(line, reader.fullLength());
      grouping.afterAtom(num, fieldAt(line, 21, 1));
    }
    if (fieldIs(line, 0, "ENDMDL")) break;
  }
  // Models after the first are not parsed, but a compressed file is still checked to its end.
  if (reader.failed() || !reader.verifyRest()) {
    if (report) detail::Message(MessageLevel::error) << "error to open the file" << '\n';
    return false;
  }
  grouping.finish();
  return true;
}

}  // namespace vornask
