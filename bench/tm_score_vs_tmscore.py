#!/usr/bin/python3
"""Whole processes: `vornask score` against the TMscore program (Debian's tm-align) on the same pairs.

    tm_score_vs_tmscore.py VORNASK [REPEATS]

Cases: one pair of 566-residue alpha-carbon chains (bench/make_ca_models.py, 1 A noise), the 1A8O
fixture against its 1 A noise copy (tests/data/compare), and `vornask score REF M1 ... M100`
against 100 runs of `TMscore Mk REF`. Each case runs REPEATS times (default 5); the CPU time
(user + system) of the child processes is summed, and the ratio TMscore / vornask printed, with
the scores of the first model from both programs. Needs TMscore on PATH.
"""
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def cpu_of(commands, repeats):
    """CPU seconds (user + system) and wall seconds of running the commands `repeats` times."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    wall = time.perf_counter()
    for _ in range(repeats):
        for c in commands:
            subprocess.run(c, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - wall
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu / repeats, wall / repeats


def tmscore_values(model, ref):
    out = subprocess.run(["TMscore", model, ref], capture_output=True, text=True, check=True).stdout
    tm = re.search(r"TM-score\s*=\s*([0-9.]+)", out).group(1)
    ts = re.search(r"GDT-TS-score=\s*([0-9.]+)", out).group(1)
    ha = re.search(r"GDT-HA-score=\s*([0-9.]+)", out).group(1)
    return tm, ts, ha


def vornask_values(vornask, ref, model):
    out = subprocess.run([vornask, "score", "--match", "number", "--format", "csv", ref, model], capture_output=True,
                         text=True, check=True).stdout.splitlines()
    cols = out[1].split(",")
    return cols[3], cols[4], cols[5]


def compare(name, vornask, ref, models, repeats, together):
    ours = [[vornask, "score", "--match", "number", ref] + models] if together else \
        [[vornask, "score", "--match", "number", ref, m] for m in models]
    theirs = [["TMscore", m, ref] for m in models]
    cv, wv = cpu_of(ours, repeats)
    ct, wt = cpu_of(theirs, repeats)
    print(f"{name}: vornask {cv * 1000:.1f} ms cpu ({wv * 1000:.1f} ms wall), TMscore {ct * 1000:.1f} ms cpu "
          f"({wt * 1000:.1f} ms wall): TMscore / vornask = {ct / cv:.1f} (cpu), {wt / wv:.1f} (wall)")
    print(f"  first model: TMscore tm/gdt_ts/gdt_ha {' '.join(tmscore_values(models[0], ref))}, "
          f"vornask {' '.join(vornask_values(vornask, ref, models[0]))}")


def main():
    vornask = os.path.abspath(sys.argv[1])
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    print("load:", os.getloadavg())
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_ca_models.py"), tmp, "566", "100", "1.0"],
                       check=True)
        ref = os.path.join(tmp, "ref.pdb")
        models = [os.path.join(tmp, f"m{k}.pdb") for k in range(1, 101)]
        data = os.path.join(HERE, "..", "tests", "data", "compare")
        compare("566-residue pair", vornask, ref, models[:1], repeats, False)
        compare("1A8O and its 1 A noise copy", vornask, os.path.join(data, "1A8O_ref.pdb"),
                [os.path.join(data, "1A8O_noise.pdb")], repeats, False)
        compare("score REF M1..M100 (566 residues)", vornask, ref, models, max(1, repeats // 5), True)
    print("load:", os.getloadavg())


if __name__ == "__main__":
    main()
