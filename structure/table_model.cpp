// The inputs of the library's Model and poseCoord routines, built from a faithful atom table.
#include "table_model.hpp"

#include <algorithm>

#include "../core/cancellation.hpp"

namespace vornask {

// Resets `out`, then walks the table chain by chain; a chain is kept or skipped as a whole by the
// model number of its first atom, and each run of consecutive table residues with equal number and
// insertion code becomes one Residue.
void buildTableModel(const AtomTable& t, TableModel& out, int32_t modelNumber) {
  out = TableModel();
  for (std::size_t c = 0; c < t.chainCount(); ++c) {
    const std::size_t rBegin = t.chainResBegin[c], rEnd = t.chainResBegin[c + 1];
    if (rBegin == rEnd) continue;
    if (modelNumber != 0 && t.model[t.resAtomBegin[rBegin]] != modelNumber) continue;
    Chain chain;
    chain.id = t.chainId[c];
    for (std::size_t r = rBegin; r < rEnd;) {
      // Cancellation is checked only when the run starts on a table residue index that is a
      // multiple of 256.
      if (r % 256 == 0) checkCancelled();
      // The table residues of one place that follow each other (alternate residue names).
      std::size_t next = r + 1;
      while (next < rEnd && t.resNum[next] == t.resNum[r] && t.resIcode[next] == t.resIcode[r]) ++next;
      Residue residue;
      residue.num = t.resNum[r];
      residue.icode.assign(1, t.resIcode[r] ? t.resIcode[r] : ' ');
      if (t.resCode[r]) residue.name.assign(1, t.resCode[r]);
      // The merged run's atoms are contiguous, from the first residue's start to the start of
      // `next`, so resAtomBegin needs an entry at rEnd.
      for (std::size_t i = t.resAtomBegin[r]; i < t.resAtomBegin[next]; ++i) {
        if (t.isHydrogen(i)) continue;
        Atom atom;
        atom.serial = t.serial[i];
        atom.altloc.assign(1, t.altloc[i] ? t.altloc[i] : ' ');
        atom.record = t.hetatm[i] ? "HETATM" : "ATOM  ";
        atom.name.assign(t.name(i));
        atom.B = t.b[i];
        atom.xyz.assign(&t.xyz[3 * i], &t.xyz[3 * i] + 3);
        poseCoord p;
        p.xyz = atom.xyz;
        p.B = atom.B;
        const std::string_view e = t.elementOf(i);
        if (!e.empty()) {
          p.elt.assign(e);
        } else {
          std::string_view n = t.name(i);
          while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
          while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
          p.elt.assign(n);
        }
        out.pose.push_back(std::move(p));
        // A four-character name such as " OXT" matches; that atom stays in atoms and pose but not
        // in heavyatoms.
        const bool terminalOxygen = atom.name.size() >= 4 && atom.name.compare(1, 3, "OXT") == 0;
        if (!terminalOxygen) residue.heavyatoms.push_back(atom);
        residue.atoms.push_back(std::move(atom));
      }
      // A residue of only hydrogens is dropped together with its name, keeping residueNames one
      // per Model residue.
      if (!residue.atoms.empty()) {
        out.residueNames.emplace_back(t.residueName(r));
        chain.residues.push_back(std::move(residue));
      }
      r = next;
    }
    if (!chain.residues.empty()) out.model.chains.push_back(std::move(chain));
  }
}

std::vector<int32_t> tableModelNumbers(const AtomTable& t) {
  std::vector<int32_t> numbers;
  for (std::size_t c = 0; c < t.chainCount(); ++c) {
    if (t.chainResBegin[c] == t.chainResBegin[c + 1]) continue;
    const int32_t m = t.model[t.resAtomBegin[t.chainResBegin[c]]];
    // Consecutive chains of one model skip the linear search; the search still stops a model
    // number from being listed twice.
    if (numbers.empty() || numbers.back() != m) {
      if (std::find(numbers.begin(), numbers.end(), m) == numbers.end()) numbers.push_back(m);
    }
  }
  return numbers;
}

}  // namespace vornask
