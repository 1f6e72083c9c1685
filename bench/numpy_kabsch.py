#!/usr/bin/python3
"""All-against-all superposed RMSD with a vectorised numpy Kabsch, for comparison with the
matrix benchmark: batched einsum correlation matrices and numpy.linalg.svd.

Usage: numpy_kabsch.py COORDS N ATOMS [ROWS]
COORDS holds N structures of ATOMS points as float64 x, y, z (what bench_matrix writes). ROWS
(default all) limits the reference rows computed, for a shorter run. Prints one JSON line with
the pairs computed, the seconds of the computation (loading excluded), the CPU seconds of the
process over the same span, and the pairs per second of each.
"""
import json
import sys
import time

import numpy as np

path, count, atoms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rows = int(sys.argv[4]) if len(sys.argv) > 4 else count
x = np.fromfile(path, dtype=np.float64).reshape(count, atoms, 3)
centred = x - x.mean(axis=1, keepdims=True)
norms = (centred ** 2).sum(axis=(1, 2))
chunk = 50
checksum = 0.0
start, cpu_start = time.perf_counter(), time.process_time()
for i in range(0, rows, chunk):
    ref = centred[i:i + chunk]
    # h[r, m] = sum over atoms of model_m (x) ref_r: the 3x3 correlation of every pair.
    h = np.einsum("mak,ral->rmkl", centred, ref, optimize=True)
    u, s, vt = np.linalg.svd(h)
    d = np.sign(np.linalg.det(u @ vt))
    s[..., 2] *= d
    e = norms[None, :] + norms[i:i + chunk, None] - 2.0 * s.sum(axis=-1)
    rmsd = np.sqrt(np.maximum(e, 0.0) / atoms)
    checksum += float(rmsd.sum())
seconds, cpu = time.perf_counter() - start, time.process_time() - cpu_start
pairs = rows * count
print(json.dumps({"pairs": pairs, "seconds": seconds, "cpu_seconds": cpu, "pairs_per_second": pairs / seconds,
                  "pairs_per_cpu_second": pairs / cpu, "checksum": checksum}))
