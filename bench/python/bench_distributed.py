"""Rate and memory of the cluster layer's RMSD tasks, for estimating runs on many machines.

Writes N structures of 100 residues (the first 100 residues of tests/data/2BEG.pdb with
Gaussian noise of 0.5 A on every coordinate) and measures:
  - one block task (block x block pairs, its 2 x block files read) on one thread, in this process:
    pairs per CPU second, with and without superposition, against vornask.rmsd_matrix (the
    matrix command's pair loop) on the same structures already in memory;
  - the peak resident memory of a worker process that ran blocks of the whole matrix (one worker,
    one thread), and of one that ran rows written to files;
  - the whole matrix on a local cluster of 2 worker processes of 1 thread: pairs per second.

Run from the source tree with the package built:
    PYTHONPATH=build/python /usr/bin/python3 bench/python/bench_distributed.py [--n 1024] [--block 256]
"""

import argparse
import os
import pathlib
import sys
import tempfile
import time

import numpy as np
from distributed import Client, LocalCluster

import vornask
from vornask import _core
from vornask import distributed as vd

ROOT = pathlib.Path(__file__).resolve().parents[2]


def write_structures(folder, n, seed=7):
    lines, residues, last = [], 0, None
    for line in (ROOT / "tests" / "data" / "2BEG.pdb").read_text().splitlines():
        if not line.startswith("ATOM"):
            continue
        key = line[21:27]
        if key != last:
            residues, last = residues + 1, key
        if residues > 100:
            break
        lines.append(line)
    xyz = np.array([[float(l[30:38]), float(l[38:46]), float(l[46:54])] for l in lines])
    rng = np.random.default_rng(seed)
    paths = []
    for k in range(n):
        moved = xyz + rng.normal(scale=0.5, size=xyz.shape)
        text = "".join(f"{l[:30]}{x:8.3f}{y:8.3f}{z:8.3f}{l[54:]}\n" for l, (x, y, z) in zip(lines, moved))
        path = os.path.join(folder, f"s{k:06d}.pdb")
        with open(path, "w") as f:
            f.write(text + "END\n")
        paths.append(path)
    return paths


def best(fn, repeat=3, clock=time.perf_counter):
    times = []
    for _ in range(repeat):
        t = clock()
        fn()
        times.append(clock() - t)
    return min(times)


def peak_rss_mb():
    # VmHWM: the high-water mark of this process image (ru_maxrss would carry the forking
    # parent's size over).
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")) / 1024


def current_rss_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def package_threads():
    return vornask.threads()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=1024, help="structures (default 1024)")
    ap.add_argument("--block", type=int, default=256, help="block rows and columns (default 256)")
    args = ap.parse_args()
    n, b = args.n, args.block
    with tempfile.TemporaryDirectory() as folder:
        paths = write_structures(folder, n)
        refs, models = paths[:b], paths[b:2 * b]
        print(f"{n} structures of 100 residues (100 CA, {sum(1 for _ in open(paths[0])) - 1} atoms), "
              f"block {b} x {b}, machine with {os.cpu_count()} cores")
        loaded = [vornask.read_structure(p) for p in paths[:b]]
        for label, opts in (("plain CA", {}), ("superposed CA", {"superpose": True})):
            # CPU time of the one thread, which holds when other programs share the machine.
            cpu = time.process_time
            t_task = best(lambda: _core._rmsd_block(refs, models, threads=1, **opts), 5, cpu)
            t_read = best(lambda: _core._rmsd_block(refs + models, [], threads=1, **opts), 5, cpu)
            # Pairs alone: the block's files repeated 8 times are read once and give 64 times the pairs.
            t_many = best(lambda: _core._rmsd_block(refs * 8, refs * 8, threads=1, **opts), 3, cpu)
            t_half = best(lambda: _core._rmsd_block(refs, [], threads=1, **opts), 5, cpu)
            t_matrix = best(lambda: vornask.rmsd_matrix(loaded, threads=1, **opts), 5, cpu)
            print(f"{label:14s} block task, 1 thread: {b * b / t_task:10,.0f} pairs per CPU second "
                  f"({t_task * 1e3:.0f} ms; reading its {2 * b} files alone {t_read * 1e3:.0f} ms, "
                  f"{t_read / (2 * b) * 1e3:.2f} ms a file); pairs alone {64 * b * b / (t_many - t_half):10,.0f}/s; "
                  f"rmsd_matrix on the models in memory {b * b / t_matrix:10,.0f}/s")

        for label, output in (("blocks gathered", None), ("rows to files", "out")):
            with LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                    Client(cluster) as client:
                before = list(client.run(current_rss_mb).values())[0]
                client.run(package_threads)  # the package imported in the worker
                imported = list(client.run(current_rss_mb).values())[0]
                target = None if output is None else os.path.join(folder, output)
                vd.rmsd_matrix(paths, client=client, block=b, output=target)
                peak = list(client.run(peak_rss_mb).values())[0]
            print(f"worker memory, {label:15s}: {before:7.1f} MB at start, {imported:7.1f} MB with vornask "
                  f"imported, peak {peak:7.1f} MB (one task at a time)")

        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            for label, opts in (("plain CA", {}), ("superposed CA", {"superpose": True})):
                vd.rmsd_matrix(paths[:b], client=client, block=b, **opts)  # warm the workers
                t = best(lambda: vd.rmsd_matrix(paths, client=client, block=b, **opts), repeat=2)
                print(f"{label:14s} whole matrix, 2 workers x 1 thread: {n * n / t:12,.0f} pairs/s "
                      f"({n * n / t / 2:,.0f} per core, {t:.2f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
