#include "pdb_reader.hpp"

#include <utility>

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
    const bool heavy = !fieldIs(line, 13, "H") && !fieldIs(line, 13, "OXT");
    if (heavy) residue_.heavyatoms.push_back(a);
    residue_.atoms.push_back(std::move(a));
    prevKey_.assign(fieldAt(line, 16, 4));
    prevIcode_.assign(fieldAt(line, 26, 1));
  }

  void closeResidue(int32_t prevNum) {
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
