// Every score of a model against a reference.
#include "structure_scores.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../core/messages.hpp"
#include "../core/threads.hpp"

namespace vornask {

// Scores one model against a reference. The reference is prepared first: the first " CA " atom of
// each residue, the normalising length L, and the lDDT side. Then residues are matched, the CA
// coordinates of the matched pairs are gathered into flat moving/fixed buffers, and RMSDs,
// TM-score, lDDT and per-residue CA distances are computed from them. The two convenience
// overloads prepare a fresh reference on every call. scoreStructureFiles reads and scores files on
// worker threads, with one scratch per worker and a ring of result slots, and hands each file on
// in path order.
uint32_t caResidueCount(const AtomTable& table) {
  uint32_t n = 0;
  // Adds the comparison result as 0 or 1, so residues without a CA count nothing.
  for (uint32_t r = 0; r < table.residueCount(); ++r) n += residueAtom(table, r, " CA ") >= 0;
  return n;
}

namespace {

// The CA pairs of the residue pairs and their coordinates; refCa(r) gives the " CA " atom of
// residue r of ref (-1 for none).
template <class RefCa>
void collectCaPairs(const AtomTable& ref, const AtomTable& model,
                    const std::vector<std::pair<uint32_t, uint32_t>>& residuePairs, const RefCa& refCa,
                    std::vector<std::pair<uint32_t, uint32_t>>& caPairs, std::vector<double>& moving,
                    std::vector<double>& fixed) {
  // The buffers may come from a reused scratch, so old contents must go; pair k's xyz then sits at
  // offset 3k in both moving and fixed.
  caPairs.clear();
  moving.clear();
  fixed.clear();
  for (const auto& [r, m] : residuePairs) {
    const int64_t a = refCa(r), b = residueAtom(model, m, " CA ");
    // Drops a pair when either residue lacks a CA, so caPairs can be shorter than residuePairs.
    if (a < 0 || b < 0) continue;
    caPairs.emplace_back(r, m);
    for (int d = 0; d < 3; ++d) {
      fixed.push_back(ref.xyz[3 * a + d]);
      moving.push_back(model.xyz[3 * b + d]);
    }
  }
}

}  // namespace

void caPairCoordinates(const AtomTable& ref, const AtomTable& model,
                       const std::vector<std::pair<uint32_t, uint32_t>>& residuePairs,
                       std::vector<std::pair<uint32_t, uint32_t>>& caPairs, std::vector<double>& moving,
                       std::vector<double>& fixed) {
  // Looks up each reference CA by name on every call; the prepared path reads the cached caAtom
  // instead.
  collectCaPairs(
      ref, model, residuePairs, [&](uint32_t r) { return residueAtom(ref, r, " CA "); }, caPairs, moving, fixed);
}

ScoreFailure scoreStructures(const AtomTable& ref, const AtomTable& model, const ScoreOptions& options,
                             StructureScores& out) {
  // The scratch is local, so its buffers are allocated anew on every call.
  ScoreScratch scratch;
  return scoreStructures(ref, model, options, out, scratch);
}

ScoreFailure scoreStructures(const AtomTable& ref, const AtomTable& model, const ScoreOptions& options,
                             StructureScores& out, ScoreScratch& scratch) {
  ScoreReference prepared;
  prepareScoreReference(ref, options, prepared);
  return scoreStructures(prepared, model, out, scratch);
}

void prepareScoreReference(const AtomTable& ref, const ScoreOptions& options, ScoreReference& out) {
  out.table = &ref;
  out.options = options;
  out.caAtom.resize(ref.residueCount());
  uint32_t withCa = 0;
  for (uint32_t r = 0; r < ref.residueCount(); ++r) {
    out.caAtom[r] = residueAtom(ref, r, " CA ");
    withCa += out.caAtom[r] >= 0;
  }
  // A positive override wins even if ref has no CA; otherwise, e.g., 120 residues with a CA give L
  // = 120.
  out.length = options.tm.length > 0 ? options.tm.length : withCa;
  out.lddt = LddtReference();
  // A reference that cannot be scored (L = 0) needs no lDDT side.
  if (out.length == 0) return;
  LddtOptions lo;
  lo.inclusionRadius = options.lddtRadius;
  lo.caOnly = options.caOnly;
  prepareLddtReference(ref, lo, out.lddt);
}

ScoreFailure scoreStructures(const ScoreReference& prepared, const AtomTable& model, StructureScores& out,
                             ScoreScratch& scratch) {
  const AtomTable& ref = *prepared.table;
  const ScoreOptions& options = prepared.options;
  out = StructureScores();
  out.length = prepared.length;
  // Tests L, not the CA count, so a given length skips refWithoutCa.
  if (out.length == 0) return ScoreFailure::refWithoutCa;
  matchResidues(ref, model, options.match, options.chains, out.matching);
  std::vector<double>& moving = scratch.moving;
  std::vector<double>& fixed = scratch.fixed;
  collectCaPairs(
      ref, model, out.matching.pairs, [&](uint32_t r) { return prepared.caAtom[r]; }, out.caPairs, moving, fixed);
  const std::size_t n = out.caPairs.size();
  if (n == 0) return ScoreFailure::noPair;

  // The identity transform measures RMSD in the files' own frames.
  out.plainRmsd = transformedRmsd(RigidTransform(), moving.data(), fixed.data(), n);
  out.rmsdTransform = superposeTransform(moving.data(), fixed.data(), n);
  // Exact equality gives exactly 0 instead of whatever rounding in the eigenvalue root leaves.
  out.rmsd = moving == fixed ? 0.0 : superposedRmsd(pairMoments(moving.data(), fixed.data(), n));
  out.tm = tmScore(moving.data(), fixed.data(), n, out.length, options.tm, scratch.tm);
  out.lddt = computeLddt(prepared.lddt, model, out.matching.pairs);

  // NaN marks every ref residue that gets no CA pair below; caPairs[k].first is the ref residue
  // index.
  out.caDistance.assign(ref.residueCount(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t k = 0; k < n; ++k)
    out.caDistance[out.caPairs[k].first] = std::sqrt(transformedDistance2(out.tm.transform, &moving[3 * k], &fixed[3 * k]));
  return ScoreFailure::none;
}

void scoreStructureFiles(const ScoreReference& ref, const std::vector<std::string>& paths,
                         const ReadOptions& readOptions, int threads, const ScoredFileUse& use) {
  struct Item {
    ScoredFile file;
    detail::CapturedMessages messages;
  };
  // A thread count of zero or less becomes one worker; e.g. threads = 3 gives a window of 12
  // files.
  const std::size_t workers = (std::size_t)std::max(threads, 1);
  const std::size_t window = 4 * workers;
  // Slots are reused as f modulo their count, so each slot's state is reset before a new file
  // fills it.
  std::vector<Item> items(std::min(window, paths.size()));
  // Scratch is indexed by worker id, so concurrent workers never share buffers.
  std::vector<ScoreScratch> scratch(workers);
  detail::orderedPipeline(
      paths.size(), threads, window,
      [&](std::size_t f, std::size_t worker) {
        Item& it = items[f % items.size()];
        ScoredFile& s = it.file;
        it.messages.clear();
        s.reason.clear();
        s.failure = ScoreFailure::none;
        s.scores = StructureScores();
        // Messages from reading and scoring go into the slot and are replayed on the calling
        // thread in path order.
        detail::CaptureMessages capture(it.messages);
        s.read = readFaithfulTable(paths[f].c_str(), readOptions, s.model, s.reason);
        // An unread file keeps failure none and empty scores; reason tells why.
        if (s.read) s.failure = scoreStructures(ref, s.model, s.scores, scratch[worker]);
      },
      [&](std::size_t f) {
        Item& it = items[f % items.size()];
        it.messages.replay();
        return use(f, it.file);
      });
}

AtomTable transformedTable(const AtomTable& table, const RigidTransform& t) {
  // The copy keeps everything but xyz; each coordinate is computed in double from float and
  // rounded back.
  AtomTable out = table;
  const double(&R)[3][3] = t.rotation;
  for (std::size_t i = 0; i < table.atomCount(); ++i) {
    const double x[3] = {table.xyz[3 * i], table.xyz[3 * i + 1], table.xyz[3 * i + 2]};
    for (int r = 0; r < 3; ++r)
      out.xyz[3 * i + r] = (float)(R[r][0] * x[0] + R[r][1] * x[1] + R[r][2] * x[2] + t.translation[r]);
  }
  return out;
}

}  // namespace vornask
