// Atom selections of a Model and the pairing of two selections.
#include "atom_selection.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vornask {

namespace {

// Only text that strtol consumes to its end passes, so "12a" fails; range is checked both through
// errno and against the 32-bit bounds, since long may be wider. Leading blanks and a plus sign are
// accepted.
bool parseInt(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  value = (int32_t)v;
  return true;
}

// FIRST-LAST where FIRST may carry its own minus sign.
bool parseRange(const std::string& text, int32_t& first, int32_t& last) {
  // The search starts at index 1 so that a leading minus belongs to FIRST: "-5-20" splits at index
  // 2 into -5 and 20, while "-5" has no separator and fails.
  const std::size_t dash = text.find('-', 1);
  if (dash == std::string::npos) return false;
  return parseInt(text.substr(0, dash), first) && parseInt(text.substr(dash + 1), last) &&
         first <= last;
}

}  // namespace

bool parseSelection(const std::string& text, Selection& sel, std::string& error) {
  // Fields are filled as parsing proceeds, so on failure sel may hold a partly filled selection.
  sel = Selection();
  const std::size_t c1 = text.find(':');
  const std::string atoms = text.substr(0, c1);
  if (!parseAtomSelection(atoms, sel.atoms)) {
    error = "unknown atom set '" + atoms + "' (ca, backbone, heavy or all)";
    return false;
  }
  if (c1 == std::string::npos) return true;
  const std::size_t c2 = text.find(':', c1 + 1);
  // The text between the first and second colon: "ca:A,B:1-50" gives "A,B", while "ca:" gives an
  // empty list, which is refused.
  const std::string chains = text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
  if (chains.empty()) {
    error = "empty chain list in '" + text + "'";
    return false;
  }
  // The star leaves chains empty, which selectAtoms reads as every chain.
  if (chains != "*") {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = chains.find(',', start);
      const std::string id = chains.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      // A doubled or trailing comma, as in "A,,B" or "A,", yields an empty identifier.
      if (id.empty()) {
        error = "empty chain identifier in '" + text + "'";
        return false;
      }
      sel.chains.push_back(id);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (c2 == std::string::npos) return true;
  if (!parseRange(text.substr(c2 + 1), sel.first, sel.last)) {
    error = "bad residue range '" + text.substr(c2 + 1) + "' in '" + text + "' (FIRST-LAST)";
    return false;
  }
  sel.hasRange = true;
  return true;
}

bool isPlainCa(const Selection& sel) {
  return sel.atoms == AtomSelection::CA && sel.chains.empty() && !sel.hasRange;
}

uint32_t AtomKeyTable::id(const std::string& chain, int32_t num, const std::string& icode,
                          const std::string& name) {
  scratch_.clear();
  scratch_ += chain;
  // The 0x1f separators keep fields from running together, so chain "A" with residue 12 and chain
  // "A1" with residue 2 get different keys.
  scratch_ += '\x1f';
  scratch_ += std::to_string(num);
  scratch_ += '\x1f';
  scratch_ += icode;
  scratch_ += '\x1f';
  scratch_ += name;
  // emplace keeps the id of a key already seen; a new key gets the next id, so ids run 0, 1, 2 in
  // first-seen order.
  const auto it = ids_.emplace(scratch_, (uint32_t)ids_.size()).first;
  return it->second;
}

void selectAtoms(const Model& model, const Selection& sel, AtomKeyTable* keys, SelectedAtoms& out) {
  out = SelectedAtoms();
  // Both counters advance over every residue and atom of the model, whether skipped or not, so the
  // stored indices are positions in the whole model's reading order.
  uint32_t atomIndex = 0, residueIndex = 0;
  for (const Chain& chain : model.chains) {
    if (!sel.chains.empty() && std::find(sel.chains.begin(), sel.chains.end(), chain.id) == sel.chains.end()) {
      residueIndex += (uint32_t)chain.residues.size();
      for (const Residue& residue : chain.residues) atomIndex += (uint32_t)residue.atoms.size();
      continue;
    }
    for (const Residue& residue : chain.residues) {
      const uint32_t r = residueIndex++, firstAtom = atomIndex;
      atomIndex += (uint32_t)residue.atoms.size();
      // Only the residue number is tested, so insertion codes do not affect the range; atoms with
      // fewer than three coordinates are dropped below.
      if (sel.hasRange && (residue.num < sel.first || residue.num > sel.last)) continue;
      for (std::size_t k = 0; k < residue.atoms.size(); ++k) {
        const Atom& atom = residue.atoms[k];
        if (!atomInSelection(atom.name, sel.atoms) || atom.xyz.size() < 3) continue;
        out.xyz.insert(out.xyz.end(), atom.xyz.begin(), atom.xyz.begin() + 3);
        out.atom.push_back(firstAtom + (uint32_t)k);
        out.residue.push_back(r);
        if (keys) out.keys.push_back(keys->id(chain.id, residue.num, residue.icode, atom.name));
      }
    }
  }
  if (!keys) return;
  out.firstOfKey.reserve(out.keys.size());
  for (uint32_t i = 0; i < out.keys.size(); ++i) out.firstOfKey.emplace_back(out.keys[i], i);
  // Sorting the (key, index) pairs and keeping one per key leaves the smallest index, which is the
  // first atom of each key.
  std::sort(out.firstOfKey.begin(), out.firstOfKey.end());
  out.firstOfKey.erase(std::unique(out.firstOfKey.begin(), out.firstOfKey.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; }),
                       out.firstOfKey.end());
  out.firstOfKey.shrink_to_fit();
}

namespace {

// Index of the first atom with key `key`, or -1.
int64_t firstAtomOf(const SelectedAtoms& s, uint32_t key) {
  // Pairing the key with index 0 makes lower_bound land on that key's entry if one exists.
  const auto it = std::lower_bound(s.firstOfKey.begin(), s.firstOfKey.end(),
                                   std::make_pair(key, (uint32_t)0));
  if (it == s.firstOfKey.end() || it->first != key) return -1;
  return it->second;
}

}  // namespace

void pairAtoms(const SelectedAtoms& ref, const SelectedAtoms& model, MatchMode match,
               std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  pairs.clear();
  // Only order mode is handled separately; number and sequence modes both fall through to key
  // pairing, whose ids are comparable only when both selections used the same AtomKeyTable.
  if (match == MatchMode::order) {
    const uint32_t n = (uint32_t)std::min(ref.size(), model.size());
    pairs.reserve(n);
    for (uint32_t k = 0; k < n; ++k) pairs.emplace_back(k, k);
    return;
  }
  for (uint32_t i = 0; i < ref.keys.size(); ++i) {
    const uint32_t key = ref.keys[i];
    if (firstAtomOf(ref, key) != (int64_t)i) continue;  // a repeated key: its first atom only
    const int64_t j = firstAtomOf(model, key);
    if (j >= 0) pairs.emplace_back(i, (uint32_t)j);
  }
}

}  // namespace vornask
