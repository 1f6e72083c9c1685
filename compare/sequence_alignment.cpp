// Needleman-Wunsch with affine gaps (Gotoh) over BLOSUM62, with free end gaps.
#include "sequence_alignment.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "../core/cancellation.hpp"

namespace vornask {
namespace {

// BLOSUM62 in the alphabet order below; the last letter '*' is the stop.
constexpr char kAlphabet[] = "ARNDCQEGHILKMFPSTWYVBZX*";
constexpr int kLetters = 24;
constexpr int kX = 22;  // index of X, the score of unknown letters
constexpr signed char kBlosum62[kLetters][kLetters] = {
    {4, -1, -2, -2, 0, -1, -1, 0, -2, -1, -1, -1, -1, -2, -1, 1, 0, -3, -2, 0, -2, -1, 0, -4},
    {-1, 5, 0, -2, -3, 1, 0, -2, 0, -3, -2, 2, -1, -3, -2, -1, -1, -3, -2, -3, -1, 0, -1, -4},
    {-2, 0, 6, 1, -3, 0, 0, 0, 1, -3, -3, 0, -2, -3, -2, 1, 0, -4, -2, -3, 3, 0, -1, -4},
    {-2, -2, 1, 6, -3, 0, 2, -1, -1, -3, -4, -1, -3, -3, -1, 0, -1, -4, -3, -3, 4, 1, -1, -4},
    {0, -3, -3, -3, 9, -3, -4, -3, -3, -1, -1, -3, -1, -2, -3, -1, -1, -2, -2, -1, -3, -3, -2, -4},
    {-1, 1, 0, 0, -3, 5, 2, -2, 0, -3, -2, 1, 0, -3, -1, 0, -1, -2, -1, -2, 0, 3, -1, -4},
    {-1, 0, 0, 2, -4, 2, 5, -2, 0, -3, -3, 1, -2, -3, -1, 0, -1, -3, -2, -2, 1, 4, -1, -4},
    {0, -2, 0, -1, -3, -2, -2, 6, -2, -4, -4, -2, -3, -3, -2, 0, -2, -2, -3, -3, -1, -2, -1, -4},
    {-2, 0, 1, -1, -3, 0, 0, -2, 8, -3, -3, -1, -2, -1, -2, -1, -2, -2, 2, -3, 0, 0, -1, -4},
    {-1, -3, -3, -3, -1, -3, -3, -4, -3, 4, 2, -3, 1, 0, -3, -2, -1, -3, -1, 3, -3, -3, -1, -4},
    {-1, -2, -3, -4, -1, -2, -3, -4, -3, 2, 4, -2, 2, 0, -3, -2, -1, -2, -1, 1, -4, -3, -1, -4},
    {-1, 2, 0, -1, -3, 1, 1, -2, -1, -3, -2, 5, -1, -3, -1, 0, -1, -3, -2, -2, 0, 1, -1, -4},
    {-1, -1, -2, -3, -1, 0, -2, -3, -2, 1, 2, -1, 5, 0, -2, -1, -1, -1, -1, 1, -3, -1, -1, -4},
    {-2, -3, -3, -3, -2, -3, -3, -3, -1, 0, 0, -3, 0, 6, -4, -2, -2, 1, 3, -1, -3, -3, -1, -4},
    {-1, -2, -2, -1, -3, -1, -1, -2, -2, -3, -3, -1, -2, -4, 7, -1, -1, -4, -3, -2, -2, -1, -2, -4},
    {1, -1, 1, 0, -1, 0, 0, 0, -1, -2, -2, 0, -1, -2, -1, 4, 1, -3, -2, -2, 0, 0, 0, -4},
    {0, -1, 0, -1, -1, -1, -1, -2, -2, -1, -1, -1, -1, -2, -1, 1, 5, -2, -2, 0, -1, -1, 0, -4},
    {-3, -3, -4, -4, -2, -2, -3, -2, -2, -3, -2, -3, -1, 1, -4, -3, -2, 11, 2, -3, -4, -3, -2, -4},
    {-2, -2, -2, -3, -2, -1, -2, -3, 2, -1, -1, -2, -1, 3, -3, -2, -2, 2, 7, -1, -3, -2, -1, -4},
    {0, -3, -3, -3, -1, -2, -2, -3, -3, 3, 1, -2, 1, -1, -2, -2, 0, -3, -1, 4, -3, -2, -1, -4},
    {-2, -1, 3, 4, -3, 0, 1, -1, 0, -3, -4, 0, -3, -3, -2, 0, -1, -4, -3, -3, 4, 1, -1, -4},
    {-1, 0, 0, 1, -3, 3, 4, -2, 0, -3, -3, 1, -1, -3, -1, 0, -1, -3, -2, -2, 1, 4, -1, -4},
    {0, -1, -1, -1, -2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -2, 0, 0, -2, -1, -1, -1, -1, -1, -4},
    {-4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, 1},
};

constexpr int32_t kGapOpen = -11;   // the first residue of a gap
constexpr int32_t kGapExtend = -1;  // each further residue
// Far below any reachable score, yet safe to add a few penalties to.
constexpr int32_t kNone = std::numeric_limits<int32_t>::min() / 4;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

struct LetterIndex {
  signed char of[256];
  constexpr LetterIndex() : of() {
    for (int c = 0; c < 256; ++c) of[c] = kX;
    for (int k = 0; k < kLetters; ++k) {
      const unsigned char u = static_cast<unsigned char>(kAlphabet[k]);
      of[u] = static_cast<signed char>(k);
      if (u >= 'A' && u <= 'Z') of[u - 'A' + 'a'] = static_cast<signed char>(k);
    }
  }
};
constexpr LetterIndex kIndex;

int letterIndex(char c) { return kIndex.of[static_cast<unsigned char>(c)]; }

// The three states of a cell: its last column is a pair, a letter of a against a gap, or a
// letter of b against a gap.
enum State : uint8_t { kPair = 0, kGapInB = 1, kGapInA = 2 };

// Traceback of one cell, 2 bits per state: the state of the previous cell on the best path.
inline uint8_t pack(uint8_t fromPair, uint8_t fromGapB, uint8_t fromGapA) {
  return static_cast<uint8_t>(fromPair | (fromGapB << 2) | (fromGapA << 4));
}
inline uint8_t unpack(uint8_t cell, State s) { return static_cast<uint8_t>((cell >> (2 * s)) & 3u); }

// The best of three predecessors with the order of preference pair, gap in b, gap in a.
inline void best3(int32_t p, int32_t x, int32_t y, int32_t& score, uint8_t& from) {
  score = p;
  from = kPair;
  if (x > score) { score = x; from = kGapInB; }
  if (y > score) { score = y; from = kGapInA; }
}

}  // namespace

double SequenceAlignment::identity() const {
  return pairs.empty() ? 0.0 : static_cast<double>(identical) / static_cast<double>(pairs.size());
}

int blosum62(char a, char b) { return kBlosum62[letterIndex(a)][letterIndex(b)]; }

namespace {

// One row of the three score matrices from the previous one: row i (i >= 1) of a against every
// letter of b, its traceback bytes into `tr` (cells 1..m).
void fillRow(const int32_t* p0, const int32_t* x0, const int32_t* y0, int32_t* p1, int32_t* x1, int32_t* y1,
             const signed char* row, const int* bIndex, std::size_t m, uint8_t* tr) {
  // Column 0: letters of a before b's first letter (a free end gap).
  p1[0] = kNone;
  x1[0] = 0;
  y1[0] = kNone;
  for (std::size_t j = 1; j <= m; ++j) {
    uint8_t fp, fx, fy;
    int32_t s;
    best3(p0[j - 1], x0[j - 1], y0[j - 1], s, fp);
    p1[j] = s + row[bIndex[j - 1]];
    best3(p0[j] + kGapOpen, x0[j] + kGapExtend, y0[j] + kGapOpen, s, fx);
    x1[j] = s;
    best3(p1[j - 1] + kGapOpen, x1[j - 1] + kGapOpen, y1[j - 1] + kGapExtend, s, fy);
    y1[j] = s;
    tr[j] = pack(fp, fx, fy);
  }
}

// Row 0: only the start, or letters of b before a's first letter (a free end gap).
void firstRow(int32_t* p, int32_t* x, int32_t* y, std::size_t m) {
  p[0] = 0;
  x[0] = kNone;
  y[0] = kNone;
  for (std::size_t j = 1; j <= m; ++j) {
    p[j] = kNone;
    x[j] = kNone;
    y[j] = 0;
  }
}

}  // namespace

namespace detail {

SequenceAlignment alignSequencesWithin(std::string_view a, std::string_view b, std::size_t traceBytes) {
  SequenceAlignment out;
  const std::size_t n = a.size(), m = b.size();
  if (n == 0 || m == 0) return out;
  const std::size_t w = m + 1;
  // The traceback is kept for blocks of `block` rows: every row when it fits in traceBytes;
  // otherwise the forward pass keeps the scores of every block's first row (checkpoints), and
  // the traceback recomputes one block at a time from its checkpoint, the same bytes again.
  // Memory: checkpoints 12 bytes and the block one byte per cell of a row, about
  // 2 sqrt(12 n) (m + 1) bytes in all for large sequences; time at most twice the full form's.
  std::size_t block = n;
  if (traceBytes / w < n) {
    block = 1;
    while (block * block < 12 * n) ++block;
    block = std::max<std::size_t>(1, std::min(n, std::max(block, traceBytes / w)));
  }
  const std::size_t blocks = (n + block - 1) / block;
  // Scores of the previous and current rows for each state.
  std::vector<int32_t> P(2 * w), X(2 * w), Y(2 * w);
  std::vector<uint8_t> trace(block * w, 0);
  // Checkpoints: the rows 0, block, 2 block ... (P, X, Y of each), kept when there are blocks.
  std::vector<int32_t> checkpoint(blocks > 1 ? 3 * w * blocks : 0);
  std::vector<int> bIndex(m);
  for (std::size_t j = 0; j < m; ++j) bIndex[j] = letterIndex(b[j]);

  firstRow(&P[0], &X[0], &Y[0], m);
  int32_t bestScore = kNone;
  std::size_t bestI = 0, bestJ = 0;
  State bestState = kPair;
  // Ends after which the rest of a or of b is a free end gap: the last row and the last column.
  // Candidates are met in the order that decides ties (see below).
  auto consider = [&](int32_t score, std::size_t i, std::size_t j, State s) {
    if (score > bestScore) {
      bestScore = score;
      bestI = i;
      bestJ = j;
      bestState = s;
    }
  };
  auto saveCheckpoint = [&](std::size_t i) {
    if (checkpoint.empty() || i % block != 0) return;
    const std::size_t k = i / block, c = (i & 1) * w;
    std::copy(&P[c], &P[c] + w, &checkpoint[3 * w * k]);
    std::copy(&X[c], &X[c] + w, &checkpoint[3 * w * k + w]);
    std::copy(&Y[c], &Y[c] + w, &checkpoint[3 * w * k + 2 * w]);
  };
  saveCheckpoint(0);

  std::vector<int32_t> lastColP(n + 1, kNone), lastColX(n + 1, kNone), lastColY(n + 1, kNone);
  lastColY[0] = Y[m];
  for (std::size_t i = 1; i <= n; ++i) {
    if (i % 64 == 0) checkCancelled();
    const std::size_t c0 = ((i - 1) & 1) * w, c1 = (i & 1) * w;
    fillRow(&P[c0], &X[c0], &Y[c0], &P[c1], &X[c1], &Y[c1], kBlosum62[letterIndex(a[i - 1])], bIndex.data(), m,
            &trace[((i - 1) % block) * w]);
    saveCheckpoint(i);
    lastColP[i] = P[c1 + m];
    lastColX[i] = X[c1 + m];
    lastColY[i] = Y[c1 + m];
  }
  // The end: the corner first, then the last row from right to left, then the last column from
  // bottom to top; at each cell pair before gap in b before gap in a. The first strict maximum wins.
  {
    const int32_t* pn = &P[(n & 1) * w];
    const int32_t* xn = &X[(n & 1) * w];
    const int32_t* yn = &Y[(n & 1) * w];
    for (std::size_t j = m + 1; j-- > 0;) {
      consider(pn[j], n, j, kPair);
      consider(xn[j], n, j, kGapInB);
      consider(yn[j], n, j, kGapInA);
    }
    for (std::size_t i = n; i-- > 0;) {
      consider(lastColP[i], i, m, kPair);
      consider(lastColX[i], i, m, kGapInB);
      consider(lastColY[i], i, m, kGapInA);
    }
  }
  out.score = bestScore;
  // The rows of the block that holds row i back in `trace`: recomputed from its checkpoint.
  std::size_t loaded = blocks - 1;  // the forward pass left the last block's rows
  auto load = [&](std::size_t i) {
    const std::size_t k = (i - 1) / block;
    if (k == loaded) return;
    loaded = k;
    const std::size_t first = k * block;
    std::copy(&checkpoint[3 * w * k], &checkpoint[3 * w * k] + w, &P[0]);
    std::copy(&checkpoint[3 * w * k + w], &checkpoint[3 * w * k + 2 * w], &X[0]);
    std::copy(&checkpoint[3 * w * k + 2 * w], &checkpoint[3 * w * k + 3 * w], &Y[0]);
    for (std::size_t r = first + 1; r <= std::min(n, first + block); ++r) {
      const std::size_t c0 = ((r - first - 1) & 1) * w, c1 = ((r - first) & 1) * w;
      fillRow(&P[c0], &X[c0], &Y[c0], &P[c1], &X[c1], &Y[c1], kBlosum62[letterIndex(a[r - 1])], bIndex.data(), m,
              &trace[(r - 1 - first) * w]);
    }
  };
  // Trace back from the chosen end to the start or to a leading end gap (row or column 0).
  std::size_t i = bestI, j = bestJ;
  State s = bestState;
  while (i > 0 && j > 0) {
    load(i);
    const uint8_t from = unpack(trace[((i - 1) % block) * w + j], s);
    if (s == kPair) {
      out.pairs.emplace_back(static_cast<uint32_t>(i - 1), static_cast<uint32_t>(j - 1));
      if (upper(a[i - 1]) == upper(b[j - 1])) ++out.identical;
      --i;
      --j;
    } else if (s == kGapInB) {
      --i;
    } else {
      --j;
    }
    s = static_cast<State>(from);
  }
  std::reverse(out.pairs.begin(), out.pairs.end());
  return out;
}

}  // namespace detail

SequenceAlignment alignSequences(std::string_view a, std::string_view b) {
  return detail::alignSequencesWithin(a, b, kFullTraceBytes);
}

}  // namespace vornask
