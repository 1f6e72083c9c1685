#!/usr/bin/python3
"""Writes a large PDB file by replicating the ATOM and HETATM records of a real entry.

Usage: make_replicated_pdb.py SOURCE.pdb OUT.pdb [MEGABYTES]

Copy k is shifted by 40 A steps on a 10 x 10 x 10 grid (k % 10, k // 10 % 10, k // 100 % 10) and given the next chain identifier (A-Z, a-z,
0-9, then around again); residue numbers run on from copy to copy and wrap past 9999, serial
numbers wrap past 99999, as PDB writers do for structures past the format's limits. The records
are otherwise the entry's own (names, alternate locations, B factors, elements). Default 51 MB.
"""
import sys

CHAINS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    source, out = sys.argv[1], sys.argv[2]
    target = int(float(sys.argv[3] if len(sys.argv) > 3 else 51) * 1e6)
    records = []
    with open(source) as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if line.startswith(("ATOM  ", "HETATM")):
                records.append(line.rstrip("\n").ljust(80))
    if not records:
        sys.exit("no ATOM or HETATM records in " + source)
    first = min(int(r[22:26]) for r in records)
    span = max(int(r[22:26]) for r in records) - first + 1
    written = serial = copy = 0
    with open(out, "w") as f:
        while written < target:
            chain = CHAINS[copy % len(CHAINS)]
            shift = (40.0 * (copy % 10), 40.0 * (copy // 10 % 10), 40.0 * (copy // 100 % 10))
            lines = []
            for r in records:
                serial += 1
                num = (int(r[22:26]) - first + copy * span) % 9999 + 1
                xyz = [float(r[30 + 8 * k:38 + 8 * k]) + shift[k] for k in range(3)]
                lines.append("%s%5d%s%s%4d%s%8.3f%8.3f%8.3f%s\n" % (r[:6], serial % 100000, r[11:21], chain, num,
                                                                  r[26:30], *xyz, r[54:80].rstrip()))
            block = "".join(lines) + "TER\n"
            f.write(block)
            written += len(block)
            copy += 1
        f.write("END\n")


if __name__ == "__main__":
    main()
