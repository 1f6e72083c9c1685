// The PDB structure readers: ATOM records of the first model into a Model.
#include "pdb_reader.hpp"

#include <iterator>
#include <utility>
#include <vector>

namespace vornask {

// The field, line and text-output helpers of this folder.
using namespace detail;

namespace {

struct CodeRow {
  const char* name;
  const char* code;
};
const CodeRow kResidueCodes[] = {
    {"ALA", "A"}, {"CYS", "C"}, {"ASP", "D"}, {"GLU", "E"}, {"PHE", "F"}, {"GLY", "G"}, {"HIS", "H"},
    {"ILE", "I"}, {"LYS", "K"}, {"LEU", "L"}, {"MET", "M"}, {"ASN", "N"}, {"PRO", "P"}, {"GLN", "Q"},
    {"ARG", "R"}, {"SER", "S"}, {"THR", "T"}, {"VAL", "V"}, {"TRP", "W"}, {"TYR", "Y"}};

// Builds the Model from the grouping pass.
class ModelBuilder {
 public:
  explicit ModelBuilder(Model& model) : model_(model) {}

  void atom(std::string_view line, std::size_t fullLength) {
    Atom a;
    a.record = fieldString(line, 0, 6);
    a.serial = fieldInt(line, 6, 5);
    a.name = fieldString(line, 12, 4);
    a.altloc = fieldString(line, 16, 1);
    a.xyz = {fieldFloat(line, 30, 8), fieldFloat(line, 38, 8), fieldFloat(line, 46, 8)};
    if (fullLength > 60) prevB_ = fieldFloat(line, 60, 6);
    a.B = prevB_;
    heavy_.push_back(!fieldIs(line, 13, "H") && !fieldIs(line, 13, "OXT"));
    atoms_.push_back(std::move(a));
    prevKey_.assign(fieldAt(line, 16, 4));
    prevIcode_.assign(fieldAt(line, 26, 1));
  }

  void closeResidue(int32_t prevNum) {
    // The pending atoms gather in reused buffers; the residue gets exactly sized lists.
    std::size_t heavyCount = 0;
    for (bool h : heavy_) heavyCount += h;
    residue_.heavyatoms.reserve(heavyCount);
    for (std::size_t i = 0; i < atoms_.size(); ++i)
      if (heavy_[i]) residue_.heavyatoms.push_back(atoms_[i]);
    residue_.atoms.assign(std::make_move_iterator(atoms_.begin()), std::make_move_iterator(atoms_.end()));
    atoms_.clear();
    heavy_.clear();
    residue_.num = prevNum;
    residue_.icode = prevIcode_;
    residue_.name = std::string(aaToSView(prevKey_));
    chain_.residues.push_back(std::move(residue_));
    residue_ = Residue();
  }

  void closeChain(std::string_view prevChain) {
    chain_.id.assign(prevChain);
    model_.chains.push_back(std::move(chain_));
    chain_ = Chain();
  }

 private:
  Model& model_;
  Residue residue_;
  Chain chain_;
  std::vector<Atom> atoms_;
  std::vector<bool> heavy_;
  std::string prevKey_, prevIcode_;
  float prevB_ = 0.0f;
};

}  // namespace

std::string_view aaToSView(std::string_view key) {
  if (key.size() != 4 || (key[0] != ' ' && key[0] != 'A')) return std::string_view();
  const std::string_view name = key.substr(1);
  for (const CodeRow& row : kResidueCodes)
    if (name == row.name) return row.code;
  return std::string_view();
}

std::string AAtoS(std::string key) { return std::string(aaToSView(key)); }

void readpdbstructurex(const char* path, Model& model) {
  ModelBuilder builder(model);
  scanPdbAtomRecords(path, true, builder);
}

void readpdbstructure(const char* path, Model& model) {
  ModelBuilder builder(model);
  scanPdbAtomRecords(path, false, builder);
}

}  // namespace vornask
