// Every score of a model against a reference.
#include "structure_scores.hpp"

#include <cmath>
#include <limits>

namespace vornask {

uint32_t caResidueCount(const AtomTable& table) {
  uint32_t n = 0;
  for (uint32_t r = 0; r < table.residueCount(); ++r) n += residueAtom(table, r, " CA ") >= 0;
  return n;
}

void caPairCoordinates(const AtomTable& ref, const AtomTable& model,
                       const std::vector<std::pair<uint32_t, uint32_t>>& residuePairs,
                       std::vector<std::pair<uint32_t, uint32_t>>& caPairs, std::vector<double>& moving,
                       std::vector<double>& fixed) {
  caPairs.clear();
  moving.clear();
  fixed.clear();
  for (const auto& [r, m] : residuePairs) {
    const int64_t a = residueAtom(ref, r, " CA "), b = residueAtom(model, m, " CA ");
    if (a < 0 || b < 0) continue;
    caPairs.emplace_back(r, m);
    for (int d = 0; d < 3; ++d) {
      fixed.push_back(ref.xyz[3 * a + d]);
      moving.push_back(model.xyz[3 * b + d]);
    }
  }
}

ScoreFailure scoreStructures(const AtomTable& ref, const AtomTable& model, const ScoreOptions& options,
                             StructureScores& out) {
  ScoreScratch scratch;
  return scoreStructures(ref, model, options, out, scratch);
}

ScoreFailure scoreStructures(const AtomTable& ref, const AtomTable& model, const ScoreOptions& options,
                             StructureScores& out, ScoreScratch& scratch) {
  out = StructureScores();
  out.length = options.tm.length > 0 ? options.tm.length : caResidueCount(ref);
  if (out.length == 0) return ScoreFailure::refWithoutCa;
  matchResidues(ref, model, options.match, options.chains, out.matching);
  std::vector<double>& moving = scratch.moving;
  std::vector<double>& fixed = scratch.fixed;
  caPairCoordinates(ref, model, out.matching.pairs, out.caPairs, moving, fixed);
  const std::size_t n = out.caPairs.size();
  if (n == 0) return ScoreFailure::noPair;

  out.plainRmsd = transformedRmsd(RigidTransform(), moving.data(), fixed.data(), n);
  out.rmsdTransform = superposeTransform(moving.data(), fixed.data(), n);
  out.rmsd = moving == fixed ? 0.0 : superposedRmsd(pairMoments(moving.data(), fixed.data(), n));
  out.tm = tmScore(moving.data(), fixed.data(), n, out.length, options.tm, scratch.tm);

  LddtOptions lo;
  lo.inclusionRadius = options.lddtRadius;
  lo.caOnly = options.caOnly;
  out.lddt = computeLddt(ref, model, out.matching.pairs, lo);

  out.caDistance.assign(ref.residueCount(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t k = 0; k < n; ++k)
    out.caDistance[out.caPairs[k].first] = std::sqrt(transformedDistance2(out.tm.transform, &moving[3 * k], &fixed[3 * k]));
  return ScoreFailure::none;
}

AtomTable transformedTable(const AtomTable& table, const RigidTransform& t) {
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
