#!/usr/bin/python3
"""The lDDT benchmark pair: one chain of about 6,000 atoms made of twelve copies of the 1A8O
fixture (reference) and of its 1 Å noise copy (model), 30 Å apart on a grid and numbered on.
bench/lddt.cpp builds the same pair in memory; bench/lddt_openstructure.py times OpenStructure
on it. Usage: /usr/bin/python3 bench/lddt_pair.py OUTDIR  (writes lddt_ref.pdb, lddt_model.pdb)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "data", "compare")
COPIES = 12


def offset(copy):
    return (30.0 * (copy % 3), 30.0 * ((copy // 3) % 2), 30.0 * (copy // 6))


def tiled(name):
    atoms = [l.rstrip("\n") for l in open(os.path.join(FIXTURES, name)) if l.startswith("ATOM")]
    out = []
    for copy in range(COPIES):
        shift = offset(copy)
        for l in atoms:
            xyz = "".join("%8.3f" % (float(l[30 + 8 * k:38 + 8 * k]) + shift[k]) for k in range(3))
            number = copy * 100 + int(l[22:26]) - 150
            out.append(l[:21] + "A%4d" % number + l[26:30] + xyz + l[54:])
    return out


def write(folder):
    paths = []
    for src, dst in (("1A8O_ref.pdb", "lddt_ref.pdb"), ("1A8O_noise.pdb", "lddt_model.pdb")):
        path = os.path.join(folder, dst)
        with open(path, "w") as f:
            f.write("\n".join(tiled(src)) + "\nEND\n")
        paths.append(path)
    return paths


if __name__ == "__main__":
    print("\n".join(write(sys.argv[1])))
