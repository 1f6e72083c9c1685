// Reading the ATOM records of the first model of a PDB file into a Model.
#pragma once

#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>

#include "fields.hpp"
#include "line_reader.hpp"
#include "model.hpp"

namespace vornask {

// Appends the chains of the file to `model`; drops hydrogens (column 14 "H") and terminal
// oxygens (columns 14-16 "OXT"). Only "ATOM  " records are read; "ENDMDL" ends the reading.
// Residues are runs of lines with one residue number; chains are runs of lines with one chain
// identifier, the residue check coming first. An unreadable file prints "error to open the file"
// and leaves the model unchanged. ATOM lines too short for a field read that field as empty.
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
// more. Returns false (after printing "error to open the file") when the file cannot be opened.
template <class Visitor>
bool scanPdbAtomRecords(const char* path, bool dropHydrogens, Visitor& v) {
  using detail::fieldAt;
  using detail::fieldInt;
  using detail::fieldIs;
  detail::LineReader reader(path, 4096);
  if (!reader.ok()) {
    std::cout << "error to open the file" << std::endl;
    return false;
  }
  bool started = false;
  int32_t prevNum = 0;
  char prevChain = 0;
  std::size_t prevChainLen = 0;
  std::string_view line;
  while (reader.next(line)) {
    if (fieldIs(line, 0, "ATOM  ") && !fieldIs(line, 13, "OXT") && !(dropHydrogens && fieldIs(line, 13, "H"))) {
      const int32_t num = fieldInt(line, 22, 4);
      const std::string_view chain = fieldAt(line, 21, 1);
      if (started && num != prevNum) v.closeResidue(prevNum);
      v.atom(line, reader.fullLength());
      const bool chainChanged = chain.size() != prevChainLen || (prevChainLen == 1 && chain[0] != prevChain);
      if (started && chainChanged) v.closeChain(std::string_view(&prevChain, prevChainLen));
      prevChainLen = chain.size();
      if (prevChainLen) prevChain = chain[0];
      prevNum = num;
      started = true;
    }
    if (fieldIs(line, 0, "ENDMDL")) break;
  }
  if (started) {
    v.closeResidue(prevNum);
    v.closeChain(std::string_view(&prevChain, prevChainLen));
  }
  return true;
}

}  // namespace vornask
