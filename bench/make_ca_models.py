#!/usr/bin/python3
"""Writes a reference alpha-carbon chain and noisy copies of it as PDB files, for timing TM-score
against the TMscore program (no entry of that size is among the project's fixtures).

    make_ca_models.py OUTDIR RESIDUES COPIES [NOISE_A]

The chain is a seeded walk of 3.8 A steps that turns like a protein backbone (bond angles 85-150
degrees), kept compact by a slight pull towards its start; copy k is the chain moved rigidly with
Gaussian noise of NOISE_A (default 1) on every coordinate. Files: ref.pdb, m1.pdb ... mN.pdb.
"""
import math
import os
import random
import sys


def walk(n, rng):
    pts = [(0.0, 0.0, 0.0), (3.8, 0.0, 0.0)]
    while len(pts) < n:
        a, b = pts[-2], pts[-1]
        u = [b[i] - a[i] for i in range(3)]
        # a random direction at a backbone-like angle to the last step, pulled slightly towards
        # the origin so that the chain stays compact
        while True:
            d = [rng.gauss(0, 1) - 0.02 * b[i] for i in range(3)]
            norm = math.sqrt(sum(x * x for x in d))
            d = [x / norm for x in d]
            cos = sum(d[i] * u[i] for i in range(3)) / 3.8
            angle = math.degrees(math.acos(max(-1, min(1, -cos))))
            if 85 <= angle <= 150:
                break
        pts.append(tuple(b[i] + 3.8 * d[i] for i in range(3)))
    return pts


def write(path, pts):
    with open(path, "w") as f:
        for k, p in enumerate(pts, 1):
            f.write("ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00 20.00           C\n" % (k, k, *p))
        f.write("END\n")


def main():
    out, n, copies = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    noise = float(sys.argv[4]) if len(sys.argv) > 4 else 1.0
    rng = random.Random(7)
    ref = walk(n, rng)
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "ref.pdb"), ref)
    for k in range(1, copies + 1):
        c, s = math.cos(0.3 * k), math.sin(0.3 * k)
        moved = [(c * x - s * y + k, s * x + c * y - 2, z + 0.5 * k) for x, y, z in ref]
        write(os.path.join(out, "m%d.pdb" % k), [tuple(v + rng.gauss(0, noise) for v in p) for p in moved])


if __name__ == "__main__":
    main()
