// The PDB structure readers: ATOM records of the first model grouped into a Model.
#include "pdb_reader.hpp"

#include <iterator>
#include <utility>
#include <vector>

#include "append_moved.hpp"

namespace vornask {

// The field, line and text-output helpers of this folder.
using namespace detail;

namespace {

struct CodeRow {
  std::string_view name, code;
};
const CodeRow kResidueCodes[] = {
    {"ALA", "A"}, {"CYS", "C"}, {"ASP", "D"}, {"GLU", "E"}, {"PHE", "F"}, {"GLY", "G"}, {"HIS", "H"},
    {"ILE", "I"}, {"LYS", "K"}, {"LEU", "L"}, {"MET", "M"}, {"ASN", "N"}, {"PRO", "P"}, {"GLN", "Q"},
    {"ARG", "R"}, {"SER", "S"}, {"THR", "T"}, {"VAL", "V"}, {"TRP", "W"}, {"TYR", "Y"}};

}  // namespace

std::string_view aaToSView(std::string_view key) {
  if (key.size() != 4 || (key[0] != ' ' && key[0] != 'A')) return std::string_view();
  const std::string_view name = key.substr(1);
  for (const CodeRow& row : kResidueCodes)
    if (name == row.name) return row.code;
  return std::string_view();
}

std::string AAtoS(std::string key) { return std::string(aaToSView(key)); }

namespace {

// A file that fails to read half-way leaves the model as it was.
void readInto(const char* path, bool dropHydrogens, Model& model) {
  Model read;
  detail::ModelBuilder builder(read);
  if (!scanPdbAtomRecords(path, dropHydrogens, builder)) return;
  detail::appendMoved(model.chains, read.chains);
}

}  // namespace

void readpdbstructurex(const char* path, Model& model) { readInto(path, true, model); }

void readpdbstructure(const char* path, Model& model) { readInto(path, false, model); }

}  // namespace vornask
