// Structure files of any supported kind, told apart by content: PDB and mmCIF, either of them
// gzip-compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "atom_site.hpp"
#include "cif_reader.hpp"
#include "model.hpp"
#include "pdb_reader.hpp"

namespace vornask {

enum class StructureFormat {
  unreadable,  // cannot be opened, or the first read failed
  empty,       // nothing but white space
  pdb,         // anything else that is not mmCIF: read as a PDB file
  mmcif,       // the first token that is not white space or a comment starts with "data_"
};

struct StructureFileKind {
  StructureFormat format = StructureFormat::unreadable;
  bool compressed = false;  // gzip, detected by its magic bytes
  int systemError = 0;      // errno of an unreadable file, when the system gave one
};

// The kind of a structure file, from its first bytes (decompressed for gzip files); "#" starts a
// comment that runs to the end of its line, as in CIF.
StructureFileKind detectStructureFile(const std::string& path);

// Appends the structure of a PDB or mmCIF file, plain or gzip-compressed (told apart by content,
// not by name), to `model`. PDB files are read with exactly the rules of readpdbstructurex; mmCIF
// files by mapping the rows of their first data block's _atom_site category onto the same rules
// (see detail::CifAtomSites), so that both forms of an entry give the same Model except for the
// atom serial numbers (PDB numbers its TER records too). Returns false, leaving the model
// unchanged, with one message on standard output naming the file and the reason when nothing
// could be read: the file cannot be opened or read, it is empty, it holds no ATOM records, its
// mmCIF syntax is broken (the message names the line) or its _atom_site records lack a needed
// column (the message names it).
bool readStructure(const std::string& path, Model& model);

namespace detail {

// The reason text for a failure of scanStructureFile, as "what was found".
std::string unreadableReason(const StructureFileKind& kind);

// The grouping pass over a structure file of either format, for visitors with
// atom(line, fullLength) (PDB lines), site(AtomSite) (mmCIF rows), closeResidue and closeChain.
// Returns false with `reason` set when nothing could be read (see readStructure); prints nothing
// but the messages of damaged compressed data. `kind` receives what the file was taken for.
template <class Visitor>
bool scanStructureFile(const char* path, Visitor& v, std::string& reason, StructureFileKind& kind) {
  struct Counted {
    Visitor& v;
    std::size_t residues = 0;
    void atom(std::string_view line, std::size_t fullLength) { v.atom(line, fullLength); }
    using PreparedAtom = typename AtomPreparation<Visitor>::type;
    static void prepareAtom(std::string_view line, std::size_t fullLength, PreparedAtom& p) {
      AtomPreparation<Visitor>::prepare(line, fullLength, p);
    }
    void atomPrepared(PreparedAtom& p) { AtomPreparation<Visitor>::take(v, p); }
    void site(const AtomSite& s) { v.site(s); }
    void closeResidue(int32_t num) {
      ++residues;
      v.closeResidue(num);
    }
    void closeChain(std::string_view id) { v.closeChain(id); }
  } counted{v};
  kind = detectStructureFile(path);
  switch (kind.format) {
    case StructureFormat::unreadable:
      reason = unreadableReason(kind);
      return false;
    case StructureFormat::empty:
      reason = "empty file";
      return false;
    case StructureFormat::pdb:
      if (!scanPdbAtomRecords(path, true, counted, false)) {
        kind.format = StructureFormat::unreadable;
        reason = "the file could not be read to its end";
        return false;
      }
      if (counted.residues == 0) {
        reason = "not a PDB or mmCIF file (no ATOM records)";
        return false;
      }
      return true;
    case StructureFormat::mmcif: {
      CifAtomSites rows(path, true);
      ResidueGrouping<Counted> grouping(counted);
      AtomSite s;
      while (rows.next(s)) {
        grouping.beforeAtom(s.residueNumber);
        counted.site(s);
        grouping.afterAtom(s.residueNumber, s.chain);
      }
      if (!rows.ok()) {
        if (rows.unreadable()) kind.format = StructureFormat::unreadable;
        reason = rows.unreadable() ? rows.error() : "mmCIF file: " + rows.error();
        return false;
      }
      grouping.finish();
      if (counted.residues == 0) {
        reason = rows.hasAtomSite() ? "mmCIF file whose _atom_site records hold no ATOM records"
                                    : "mmCIF file without _atom_site records";
        return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace detail
}  // namespace vornask
