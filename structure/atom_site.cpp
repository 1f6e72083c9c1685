// The Model built from the readers' grouping pass.
#include "atom_site.hpp"

#include <iterator>
#include <utility>

#include "fields.hpp"
#include "pdb_reader.hpp"

namespace vornask {
namespace detail {

void ModelBuilder::atom(std::string_view line, std::size_t fullLength) {
  AtomSite s;
  s.record = fieldAt(line, 0, 6);
  s.serial = fieldAt(line, 6, 5);
  s.name = fieldAt(line, 12, 4);
  s.altloc = fieldAt(line, 16, 1);
  s.residueKey = fieldAt(line, 16, 4);
  s.icode = fieldAt(line, 26, 1);
  s.x = fieldAt(line, 30, 8);
  s.y = fieldAt(line, 38, 8);
  s.z = fieldAt(line, 46, 8);
  s.B = fieldAt(line, 60, 6);
  s.previousB = fullLength <= 60;
  site(s);
}

void ModelBuilder::site(const AtomSite& s) {
  Atom a;
  a.record.assign(s.record);
  a.serial = static_cast<int32_t>(parseLong(s.serial));
  a.name.assign(s.name);
  a.altloc.assign(s.altloc);
  a.xyz = {parseFloat(s.x), parseFloat(s.y), parseFloat(s.z)};
  if (!s.previousB) prevB_ = parseFloat(s.B);
  a.B = prevB_;
  heavy_.push_back(!isHydrogenName(s.name) && !isTerminalOxygenName(s.name));
  atoms_.push_back(std::move(a));
  prevKey_.assign(s.residueKey);
  prevIcode_.assign(s.icode);
}

void ModelBuilder::closeResidue(int32_t prevNum) {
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

void ModelBuilder::closeChain(std::string_view prevChain) {
  chain_.id.assign(prevChain);
  model_.chains.push_back(std::move(chain_));
  chain_ = Chain();
}

}  // namespace detail
}  // namespace vornask
