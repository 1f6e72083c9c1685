// Global sequence alignment: hand-checked cases, the recorded scores of Biopython's aligner with
// the same scoring, and the returned pairs scoring what the alignment reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compare/sequence_alignment.hpp"
#include "support/lcg.hpp"
#include "support/pdb_lines.hpp"

using namespace vornask;

namespace {

int32_t gapCost(std::size_t k) { return k == 0 ? 0 : -11 - static_cast<int32_t>(k - 1); }

// The score of the alignment the pairs describe, with free end gaps: before the first pair (and
// after the last) the overhang of one sequence is free, that of the other is a gap inside it.
int32_t scoreOfPairs(const std::string& a, const std::string& b, const SequenceAlignment& al) {
  if (al.pairs.empty()) return 0;
  int32_t score = 0;
  const auto& f = al.pairs.front();
  const auto& l = al.pairs.back();
  score += gapCost(std::min<std::size_t>(f.first, f.second));
  score += gapCost(std::min<std::size_t>(a.size() - 1 - l.first, b.size() - 1 - l.second));
  for (std::size_t k = 0; k < al.pairs.size(); ++k) {
    const auto& p = al.pairs[k];
    score += blosum62(a[p.first], b[p.second]);
    if (k > 0) {
      const auto& q = al.pairs[k - 1];
      EXPECT_LT(q.first, p.first);
      EXPECT_LT(q.second, p.second);
      score += gapCost(p.first - q.first - 1) + gapCost(p.second - q.second - 1);
    }
  }
  return score;
}

}  // namespace

TEST(SequenceAlignment, Blosum62Lookups) {
  EXPECT_EQ(blosum62('A', 'A'), 4);
  EXPECT_EQ(blosum62('W', 'W'), 11);
  EXPECT_EQ(blosum62('W', 'a'), -3);   // lower case as upper case
  EXPECT_EQ(blosum62('U', 'A'), 0);    // outside the alphabet: X
  EXPECT_EQ(blosum62('#', 'C'), -2);
  EXPECT_EQ(blosum62('*', '*'), 1);
  const std::string letters = "ARNDCQEGHILKMFPSTWYVBZX*";
  for (char x : letters)
    for (char y : letters) EXPECT_EQ(blosum62(x, y), blosum62(y, x)) << x << y;
}

TEST(SequenceAlignment, HandCheckedCases) {
  const std::string core = "MKTAYIAKQRQISFVKSHFSRQ";
  int32_t diagonal = 0;
  for (char c : core) diagonal += blosum62(c, c);

  // Identical.
  SequenceAlignment same = alignSequences(core, core);
  ASSERT_EQ(same.pairs.size(), core.size());
  for (uint32_t k = 0; k < core.size(); ++k) EXPECT_EQ(same.pairs[k], std::make_pair(k, k));
  EXPECT_EQ(same.score, diagonal);
  EXPECT_EQ(same.identical, core.size());
  EXPECT_DOUBLE_EQ(same.identity(), 1.0);

  // Three residues deleted in the middle (QRQ at 8-10): one gap of 3.
  const std::string deleted = core.substr(0, 8) + core.substr(11);
  SequenceAlignment del = alignSequences(core, deleted);
  ASSERT_EQ(del.pairs.size(), deleted.size());
  for (uint32_t k = 0; k < deleted.size(); ++k)
    EXPECT_EQ(del.pairs[k], std::make_pair(k < 8 ? k : k + 3, k));
  EXPECT_EQ(del.score, diagonal - blosum62('Q', 'Q') * 2 - blosum62('R', 'R') - 13);

  // Overhangs at both ends of one sequence cost nothing, at either side.
  const std::string longer = "GGGG" + core + "PPP";
  for (bool swap : {false, true}) {
    SequenceAlignment ends = swap ? alignSequences(core, longer) : alignSequences(longer, core);
    EXPECT_EQ(ends.score, diagonal);
    ASSERT_EQ(ends.pairs.size(), core.size());
    const auto first = swap ? std::make_pair(0u, 4u) : std::make_pair(4u, 0u);
    EXPECT_EQ(ends.pairs.front(), first);
  }

  // Letters unaligned at both ends: "W" and "P" score 0 apart rather than -4 together.
  SequenceAlignment apart = alignSequences("W", "P");
  EXPECT_EQ(apart.score, 0);
  EXPECT_TRUE(apart.pairs.empty());
  EXPECT_EQ(apart.identity(), 0.0);

  // Empty sequences.
  EXPECT_TRUE(alignSequences("", core).pairs.empty());
  EXPECT_EQ(alignSequences(core, "").score, 0);

  // Ties: "AA" against "A" ends at the corner, so the last letters pair.
  SequenceAlignment tie = alignSequences("AA", "A");
  ASSERT_EQ(tie.pairs.size(), 1u);
  EXPECT_EQ(tie.pairs[0], std::make_pair(1u, 0u));

  // Identity counts equal letters among the pairs, case-folded.
  SequenceAlignment mixed = alignSequences("ACDEFGHIKL", "acdeWGHIKL");
  EXPECT_EQ(mixed.pairs.size(), 10u);
  EXPECT_EQ(mixed.identical, 9u);
  EXPECT_DOUBLE_EQ(mixed.identity(), 0.9);
}

// A copy of a real chain with residues deleted at three places aligns every kept residue to its
// original position (what sequence matching of a renumbered, incomplete model relies on).
TEST(SequenceAlignment, CopyWithDeletedResidues) {
  const std::string seq =
      "DIRQGPKEPFRDYVDRFYKTLRAEQASQEVKNWTETLLVQNANPDCKTILKALGPGATLEETACQGVGGPGHKARVL";
  std::string copy;
  std::vector<uint32_t> original;
  for (uint32_t k = 0; k < seq.size(); ++k) {
    if ((k >= 3 && k < 5) || (k >= 30 && k < 36) || k == 62) continue;
    copy += seq[k];
    original.push_back(k);
  }
  const SequenceAlignment al = alignSequences(seq, copy);
  ASSERT_EQ(al.pairs.size(), copy.size());
  for (uint32_t k = 0; k < copy.size(); ++k) EXPECT_EQ(al.pairs[k], std::make_pair(original[k], k));
  EXPECT_EQ(al.identical, copy.size());
}

// Scores as Biopython's PairwiseAligner gives them with the same scoring, on chains of the
// test entries, variants of them and random sequences; the pairs score what is reported.
TEST(SequenceAlignment, AgreesWithBiopython) {
  std::ifstream in(vk_test::dataFile("compare/alignment_oracle.txt"));
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string a, b;
    int32_t expected = 0;
    ASSERT_TRUE(static_cast<bool>(s >> a >> b >> expected)) << line;
    const SequenceAlignment al = alignSequences(a, b);
    EXPECT_EQ(al.score, expected) << a << " " << b;
    EXPECT_EQ(scoreOfPairs(a, b, al), al.score) << a << " " << b;
    uint32_t identical = 0;
    for (const auto& p : al.pairs) identical += a[p.first] == b[p.second];
    EXPECT_EQ(al.identical, identical);
    ++cases;
  }
  EXPECT_EQ(cases, 22);
}

// Above the traceback bound the rows are recomputed block by block: the same pairs, score and
// identity as the whole traceback, also where ties decide (repeats and low-complexity runs), for
// block sizes that divide the row count and those that do not.
TEST(SequenceAlignment, BlockedTracebackGivesTheSameAlignment) {
  vk_test::Lcg32 rng(11);
  const std::string letters = "ARNDCQEGHILKMFPSTWYVX";
  const auto randomSeq = [&](std::size_t n, std::size_t alphabet) {
    std::string s;
    for (std::size_t k = 0; k < n; ++k) s += letters[rng.next() % alphabet];
    return s;
  };
  const std::string chain = "DIRQGPKEPFRDYVDRFYKTLRAEQASQEVKNWTETLLVQNANPDCKTILKALGPGATLEETACQGVGGPGHKARVL";
  const struct {
    std::string a, b;
  } cases[] = {{chain, chain.substr(5, 40) + "GGGG" + chain.substr(50)},
               {randomSeq(150, 20), randomSeq(97, 20)},
               {randomSeq(61, 2), randomSeq(73, 2)},  // two letters: many equal-score alignments
               {std::string(40, 'A'), std::string(33, 'A')},
               {randomSeq(1, 20), randomSeq(30, 20)}};
  for (const auto& c : cases) {
    const SequenceAlignment whole = alignSequences(c.a, c.b);
    for (std::size_t bytes : {std::size_t(1), std::size_t(3 * (c.b.size() + 1)), std::size_t(7 * (c.b.size() + 1))}) {
      const SequenceAlignment blocked = detail::alignSequencesWithin(c.a, c.b, bytes);
      EXPECT_EQ(blocked.pairs, whole.pairs) << c.a << " " << c.b << " " << bytes;
      EXPECT_EQ(blocked.score, whole.score);
      EXPECT_EQ(blocked.identical, whole.identical);
    }
  }
}
