// Example: superpose a model onto a reference and print RMSD, TM-score, GDT and lDDT.
//
//   compare_structures REF MODEL [order|number|sequence]
//
// Residues are paired in reading order by default; "sequence" aligns each chain pair's sequence.
#include <cstdio>
#include <string>

#include <vornask/compare/structure_scores.hpp>
#include <vornask/structure/atom_table.hpp>

using namespace vornask;

int main(int argc, char** argv) {
  // Fewer than two paths is a usage error. Usage errors exit with 2, while unreadable files and
  // failed scoring exit with 1.
  if (argc < 3) {
    std::fprintf(stderr, "usage: compare_structures REF MODEL [order|number|sequence]\n");
    return 2;
  }
  ScoreOptions options;
  // The matching word is optional. Without it options.match keeps its initial value, and a word
  // parseMatchMode rejects stops the run before any file is read.
  if (argc > 3 && !parseMatchMode(argv[3], options.match)) {
    std::fprintf(stderr, "unknown matching '%s' (order, number or sequence)\n", argv[3]);
    return 2;
  }
  AtomTable ref, model;
  std::string reason;
  // k = 1 reads argv[1] into ref and k = 2 reads argv[2] into model. The first file that fails
  // ends the run with the reason readAtomTable left.
  for (int k = 1; k <= 2; ++k)
    if (!readAtomTable(argv[k], k == 1 ? ref : model, reason)) {
      std::fprintf(stderr, "cannot read %s: %s\n", argv[k], reason.c_str());
      return 1;
    }
  StructureScores s;
  // Every ScoreFailure case handled here returns except none, so the printing below runs only for
  // a scored pair.
  switch (scoreStructures(ref, model, options, s)) {
    case ScoreFailure::refWithoutCa:
      std::fprintf(stderr, "no alpha carbon in %s\n", argv[1]);
      return 1;
    case ScoreFailure::noPair:
      std::fprintf(stderr, "no residue pair between %s and %s\n", argv[1], argv[2]);
      return 1;
    case ScoreFailure::none:
      break;
  }
  // caPairs holds the residue pairs that were scored, reported against the length L that the
  // scores carry.
  std::printf("pairs %zu of L = %u residues\n", s.caPairs.size(), s.length);
  std::printf("rmsd %.3f A after superposition (%.3f A before)\n", s.rmsd, s.plainRmsd);
  std::printf("tm_score %.4f (d0 %.2f A)  gdt_ts %.4f  gdt_ha %.4f  lddt %.4f\n", s.tm.tmScore, s.tm.d0,
              s.tm.gdt.ts, s.tm.gdt.ha, s.lddt.global);
  // Each printed row is one row of the rotation followed by that row's translation component, so
  // the three lines read as the matrix [R | t].
  const RigidTransform& t = s.tm.transform;
  std::printf("TM-score superposition, model onto reference (x' = R x + t):\n");
  for (int i = 0; i < 3; ++i)
    std::printf("  %9.6f %9.6f %9.6f   %9.4f\n", t.rotation[i][0], t.rotation[i][1], t.rotation[i][2],
                t.translation[i]);
  return 0;
}
