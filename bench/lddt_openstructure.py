#!/usr/bin/python3
"""Times OpenStructure's lDDT (Debian python3-ost, ost.mol.alg.lDDTScorer: radius 15 Å,
thresholds 0.5/1/2/4, all heavy atoms, per residue) on the benchmark pair of bench/lddt_pair.py,
the compute call alone (loading excluded), best of REPEATS runs, for comparison with
bench_lddt. Usage: /usr/bin/python3 bench/lddt_openstructure.py [REPEATS]
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lddt_pair  # noqa: E402

from ost import io  # noqa: E402
import ost.mol.alg as alg  # noqa: E402


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    with tempfile.TemporaryDirectory() as folder:
        ref_path, model_path = lddt_pair.write(folder)
        ref, model = io.LoadPDB(ref_path), io.LoadPDB(model_path)
    settings = alg.lDDTSettings(15.0, 0, [0.5, 1.0, 2.0, 4.0], "locallddt")
    ref_view, model_view = ref.CreateFullView(), model.CreateFullView()
    best, score = None, None
    for _ in range(repeats):
        start = time.perf_counter()
        scorer = alg.lDDTScorer(references=[ref_view], model=model_view, settings=settings)
        score = scorer.global_score
        local = scorer.local_scores
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print("atoms %d residues %d" % (ref.atom_count, len(local)))
    print("openstructure_lddt_seconds %.4f" % best)
    print("global_lddt %.6f" % score)


if __name__ == "__main__":
    main()
