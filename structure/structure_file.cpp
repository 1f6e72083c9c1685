// Telling PDB from mmCIF by content, and the one entry point that reads either.
#include "structure_file.hpp"

#include <cstring>
#include <iostream>
#include <memory>

#include "append_moved.hpp"
#include "cif_syntax.hpp"
#include "input_file.hpp"
#include "../core/messages.hpp"

namespace vornask {

StructureFileKind detectStructureFile(const std::string& path) {
  StructureFileKind kind;
  detail::InputFile in(path.c_str());
  kind.compressed = in.compressed();
  if (!in.ok() || in.failed()) {
    kind.systemError = in.systemError();
    return kind;
  }
  // The first token is nearly always in the first bytes: a small buffer on the stack.
  constexpr std::size_t kChunk = 4096;
  char buf[kChunk];
  bool inComment = false, done = false;
  char token[5];
  std::size_t tokenLen = 0;  // characters of the first token seen, up to five
  while (!done) {
    const std::size_t got = in.read(buf, kChunk);
    if (got == 0) break;
    for (std::size_t i = 0; i < got && !done; ++i) {
      const char c = buf[i];
      if (tokenLen > 0) {
        done = detail::cifBlank(c);
        if (!done) token[tokenLen++] = c;
        done = done || tokenLen == 5;
      } else if (inComment) {
        inComment = c != '\n';
      } else if (c == '#') {
        inComment = true;
      } else if (!detail::cifBlank(c)) {
        token[tokenLen++] = c;
      }
    }
  }
  if (!done && in.failed()) {
    kind.systemError = in.systemError();
    return kind;
  }
  if (tokenLen == 0) {
    kind.format = StructureFormat::empty;
    return kind;
  }
  const bool cif = detail::cifEquals(std::string_view(token, tokenLen), "data_");
  kind.format = cif ? StructureFormat::mmcif : StructureFormat::pdb;
  return kind;
}

namespace detail {

std::string unreadableReason(const StructureFileKind& kind) {
  if (kind.systemError != 0) return std::strerror(kind.systemError);
  return "the file could not be read";
}

}  // namespace detail

bool readStructure(const std::string& path, Model& model) {
  Model read;
  detail::ModelBuilder builder(read);
  std::string reason;
  StructureFileKind kind;
  if (!detail::scanStructureFile(path.c_str(), builder, reason, kind)) {
    detail::Message(MessageLevel::error) << "cannot read a structure from " << path << ": " << reason << '\n';
    return false;
  }
  detail::appendMoved(model.chains, read.chains);
  return true;
}

}  // namespace vornask
