#!/usr/bin/python3
"""vornask.read_structure against gemmi.read_structure on one large PDB file, in one run.

Usage: read_structure_vs_gemmi.py PYTHON_PACKAGE_DIR [FILE.pdb] [REPEATS]

Without FILE, /tmp/vornask_replicated.pdb (51 MB) is made from tests/data/1A8O.pdb by
make_replicated_pdb.py. Prints the best time of REPEATS (default 5) readings for gemmi and for
vornask with one and two threads, and the ratios.
"""
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "python"))
import gemmi  # noqa: E402
import vornask  # noqa: E402

path = sys.argv[2] if len(sys.argv) > 2 else "/tmp/vornask_replicated.pdb"
repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
if not os.path.exists(path):
    subprocess.check_call([sys.executable, os.path.join(here, "make_replicated_pdb.py"),
                           os.path.join(here, "..", "tests", "data", "1A8O.pdb"), path])


def best(f):
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


size = os.path.getsize(path) / 1e6
g = best(lambda: gemmi.read_structure(path))
results = {}
for n in (1, 2):
    vornask.set_threads(n)
    results[n] = best(lambda: vornask.read_structure(path))
vornask.set_threads(1)
atoms = vornask.read_structure(path).atom_count
print("file %s, %.1f MB, %d atoms" % (path, size, atoms))
print("gemmi.read_structure            %8.1f ms" % (g * 1e3))
for n, t in results.items():
    print("vornask.read_structure threads=%d %8.1f ms  %.1fx gemmi" % (n, t * 1e3, g / t))
