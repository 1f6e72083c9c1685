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
    """Least wall and least CPU (user + sys of the process, every thread) seconds of the runs."""
    times, cpus = [], []
    for _ in range(repeats):
        t, c = time.perf_counter(), time.process_time()
        f()
        times.append(time.perf_counter() - t)
        cpus.append(time.process_time() - c)
    return min(times), min(cpus)


size = os.path.getsize(path) / 1e6
g, gc = best(lambda: gemmi.read_structure(path))
results = {}
for n in (1, 2):
    vornask.set_threads(n)
    results[n] = best(lambda: vornask.read_structure(path))
vornask.set_threads(1)
atoms = vornask.read_structure(path).atom_count
print("file %s, %.1f MB, %d atoms; load %s" % (path, size, atoms, " ".join("%.2f" % v for v in os.getloadavg())))
print("gemmi.read_structure            %8.1f ms (CPU %.1f ms)" % (g * 1e3, gc * 1e3))
for n, (t, c) in results.items():
    print("vornask.read_structure threads=%d %8.1f ms  %.1fx gemmi (CPU %.1f ms)" % (n, t * 1e3, g / t, c * 1e3))
