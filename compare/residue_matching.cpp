// Pairing the residues of two structures.
#include "residue_matching.hpp"

#include <algorithm>
#include <tuple>

namespace vornask {

// The comparison is exact and case-sensitive; on any other text `out` is left as it was and false
// is returned.
bool parseMatchMode(const std::string& text, MatchMode& out) {
  if (text == "order") out = MatchMode::order;
  else if (text == "number") out = MatchMode::number;
  else if (text == "sequence") out = MatchMode::sequence;
  else return false;
  return true;
}

bool parseChainPairing(const std::string& text, ChainPairing& out) {
  if (text == "identifier") out = ChainPairing::identifier;
  else if (text == "order") out = ChainPairing::order;
  else return false;
  return true;
}

// The atoms of residue r are the range [resAtomBegin[r], resAtomBegin[r + 1]), so r + 1 must be a
// valid index there; names are compared byte for byte, padding included.
int64_t residueAtom(const AtomTable& table, uint32_t r, std::string_view name) {
  for (uint32_t i = table.resAtomBegin[r]; i < table.resAtomBegin[r + 1]; ++i)
    if (table.name(i) == name) return i;
  return -1;
}

namespace {

// The residues of each chain group: one group per identifier (first-appearance order) or per
// chain with residues.
struct ChainGroup {
  std::string id;
  std::vector<uint32_t> residues;
};

// Chains without residues are skipped, so order pairing counts only chains with residues. With
// identifier pairing, a later chain of a known identifier joins that group: chains A, B, A give
// groups A (both A entries, in reading order) and B.
std::vector<ChainGroup> chainGroups(const AtomTable& t, ChainPairing pairing) {
  std::vector<ChainGroup> groups;
  for (std::size_t c = 0; c < t.chainCount(); ++c) {
    const uint32_t b = t.chainResBegin[c], e = t.chainResBegin[c + 1];
    if (b == e) continue;
    ChainGroup* g = nullptr;
    if (pairing == ChainPairing::identifier)
      for (ChainGroup& h : groups)
        if (h.id == t.chainId[c]) g = &h;
    if (!g) {
      groups.push_back({t.chainId[c], {}});
      // g is taken afresh for every chain, since a later push_back may move the groups.
      g = &groups.back();
    }
    for (uint32_t r = b; r < e; ++r) g->residues.push_back(r);
  }
  return groups;
}

// The one-letter codes of a group's residues, 'X' where a residue has none.
std::string groupSequence(const AtomTable& t, const ChainGroup& g) {
  std::string s;
  s.reserve(g.residues.size());
  // A resCode of '\0' means the residue has no one-letter code.
  for (uint32_t r : g.residues) s += t.resCode[r] != '\0' ? t.resCode[r] : 'X';
  return s;
}

// The paired groups: same identifier, or the same position.
std::vector<std::pair<const ChainGroup*, const ChainGroup*>> pairGroups(const std::vector<ChainGroup>& a,
                                                                        const std::vector<ChainGroup>& b,
                                                                        ChainPairing pairing) {
  std::vector<std::pair<const ChainGroup*, const ChainGroup*>> out;
  // The surplus groups of the longer side stay unpaired: with 3 groups against 2, the pairs are
  // (0,0) and (1,1).
  if (pairing == ChainPairing::order) {
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) out.emplace_back(&a[k], &b[k]);
    return out;
  }
  // Under identifier pairing the identifiers within each list are distinct, so a group pairs at
  // most once; groups without a namesake stay unpaired.
  for (const ChainGroup& g : a)
    for (const ChainGroup& h : b)
      if (g.id == h.id) out.emplace_back(&g, &h);
  return out;
}

}  // namespace

void matchResidues(const AtomTable& ref, const AtomTable& model, MatchMode match, ChainPairing chains,
                   ResidueMatching& out) {
  out.pairs.clear();
  out.alignments.clear();
  // Chains are ignored here: with 10 residues in ref and 8 in model, the pairs are (0,0) to (7,7).
  if (match == MatchMode::order) {
    const uint32_t n = (uint32_t)std::min(ref.residueCount(), model.residueCount());
    out.pairs.reserve(n);
    for (uint32_t k = 0; k < n; ++k) out.pairs.emplace_back(k, k);
    return;
  }
  // keys is declared once so its storage is reused from one chain pair to the next.
  const std::vector<ChainGroup> a = chainGroups(ref, chains), b = chainGroups(model, chains);
  std::vector<std::tuple<int32_t, char, uint32_t>> keys;
  for (const auto& [g, h] : pairGroups(a, b, chains)) {
    if (match == MatchMode::number) {
      // (number, insertion code, residue) of the model's group, the first of each key found by
      // a binary search.
      keys.clear();
      for (uint32_t r : h->residues) keys.emplace_back(model.resNum[r], model.resIcode[r], r);
      // The stable sort keeps residues with equal number and insertion code in reading order, so
      // lower_bound lands on the first of them; the comparator ignores the residue index.
      std::stable_sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) {
        return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
      });
      for (uint32_t r : g->residues) {
        // The trailing 0 only fills the tuple, since the comparator never looks at it.
        const auto key = std::make_tuple(ref.resNum[r], ref.resIcode[r], (uint32_t)0);
        const auto it = std::lower_bound(keys.begin(), keys.end(), key, [](const auto& x, const auto& y) {
          return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
        });
        // lower_bound gives the first key not less than the search key, so equality must still be
        // checked; residues without a match are dropped.
        if (it != keys.end() && std::get<0>(*it) == ref.resNum[r] && std::get<1>(*it) == ref.resIcode[r])
          out.pairs.emplace_back(r, std::get<2>(*it));
      }
      continue;
    }
    ChainAlignment ca{g->id, h->id, alignSequences(groupSequence(ref, *g), groupSequence(model, *h))};
    // Alignment positions index the groups' residue lists, which map them back to table residue
    // indices.
    for (const auto& [i, j] : ca.alignment.pairs) out.pairs.emplace_back(g->residues[i], h->residues[j]);
    out.alignments.push_back(std::move(ca));
  }
  // A group can gather nonconsecutive chains (A, B, A), and groups follow first appearance, so the
  // pairs are sorted to make them ascend in ref.
  std::sort(out.pairs.begin(), out.pairs.end());
}

}  // namespace vornask
