// The Model built from the readers' grouping pass.
#include "atom_site.hpp"

#include <iterator>
#include <utility>

#include "fields.hpp"
#include "pdb_reader.hpp"

namespace vornask {
namespace detail {

namespace {
// Slices the fixed PDB columns into views of `line`, valid only while the line is; the residue key
// begins at the altloc column, and chain and residue number keep their defaults.
AtomSite lineSite(std::string_view line, std::size_t fullLength) {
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
  // Decided by the caller's fullLength, not by the view's size.
  s.previousB = fullLength <= 60;
  return s;
}
}  // namespace

void ModelBuilder::atom(std::string_view line, std::size_t fullLength) { site(lineSite(line, fullLength)); }

void ModelBuilder::site(const AtomSite& s) {
  prepareSite(s, scratch_);
  atomPrepared(scratch_);
}

void ModelBuilder::prepareAtom(std::string_view line, std::size_t fullLength, PreparedAtom& p) {
  prepareSite(lineSite(line, fullLength), p);
}

// Touches no builder state, so it can run on any thread; a short line's B stays 0 until
// atomPrepared, in file order, gives it the previous record's.
void ModelBuilder::prepareSite(const AtomSite& s, PreparedAtom& p) {
  Atom& a = p.atom;
  a.record.assign(s.record);
  a.serial = static_cast<int32_t>(parseLong(s.serial));
  a.name.assign(s.name);
  a.altloc.assign(s.altloc);
  a.xyz.resize(3);
  a.xyz[0] = parseFloat(s.x);
  a.xyz[1] = parseFloat(s.y);
  a.xyz[2] = parseFloat(s.z);
  p.previousB = s.previousB;
  a.B = s.previousB ? 0.0f : parseFloat(s.B);
  p.heavy = !isHydrogenName(s.name) && !isTerminalOxygenName(s.name);
  if (p.heavy) p.heavyCopy = a;
  p.key.assign(s.residueKey);
  p.icode.assign(s.icode);
}

void ModelBuilder::atomPrepared(PreparedAtom& p) {
  Atom& a = p.atom;
  // A 70-column line with B 12.5 followed by a 55-column line gives both atoms 12.5.
  if (p.previousB) a.B = prevB_;
  prevB_ = a.B;
  if (p.heavy) {
    p.heavyCopy.B = a.B;
    heavyAtoms_.push_back(std::move(p.heavyCopy));
  }
  atoms_.push_back(std::move(a));
  // Swapping keeps the latest record's key and insertion code, so closeResidue names the residue
  // after its last atom.
  prevKey_.swap(p.key);
  prevIcode_.swap(p.icode);
}

void ModelBuilder::closeResidue(int32_t prevNum) {
  // The pending atoms gather in reused buffers; the residue gets exactly sized lists.
  residue_.heavyatoms.assign(std::make_move_iterator(heavyAtoms_.begin()), std::make_move_iterator(heavyAtoms_.end()));
  residue_.atoms.assign(std::make_move_iterator(atoms_.begin()), std::make_move_iterator(atoms_.end()));
  atoms_.clear();
  heavyAtoms_.clear();
  // The number is passed in because the grouping closes a residue only once a record with another
  // number arrives.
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
