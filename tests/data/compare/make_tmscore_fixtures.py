#!/usr/bin/python3
"""Makes two harder TM-score test models and records the TMscore program's scores of each pair.

Models: 1A8O_far.pdb (1A8O_ref.pdb rotated, moved and given 3 A of seeded noise) and
1A8O_hinge.pdb (its two halves moved by different rigid motions, 1 A of noise). The other pairs
are the lDDT fixtures of this folder. Needs Debian's tm-align (TMscore); run from anywhere:
/usr/bin/python3 make_tmscore_fixtures.py
TMscore pairs residues by residue number; it is run as TMscore MODEL REF, so that REF gives the
normalising length. Output lines: ref model tm_score gdt_ts gdt_ha (as TMscore prints them).
"""
import math
import os
import random
import re
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
PAIRS = [("1A8O_ref.pdb", "1A8O_noise.pdb"), ("1A8O_ref.pdb", "1A8O_gaps.pdb"),
         ("2BEG_A_ref.pdb", "2BEG_A_noise.pdb"), ("1LCD_A_model1.pdb", "1LCD_A_model2.pdb"),
         ("1A8O_ref.pdb", "1A8O_far.pdb"), ("1A8O_ref.pdb", "1A8O_hinge.pdb")]


def rotation(ax, ay, az, angle):
    n = math.sqrt(ax * ax + ay * ay + az * az)
    ax, ay, az = ax / n, ay / n, az / n
    c, s, v = math.cos(angle), math.sin(angle), 1 - math.cos(angle)
    return [[c + ax * ax * v, ax * ay * v - az * s, ax * az * v + ay * s],
            [ay * ax * v + az * s, c + ay * ay * v, ay * az * v - ax * s],
            [az * ax * v - ay * s, az * ay * v + ax * s, c + az * az * v]]


def moved(lines, motion_of, noise, seed):
    rng = random.Random(seed)
    out = []
    for line in lines:
        if not line.startswith("ATOM"):
            out.append(line)
            continue
        R, t = motion_of(int(line[22:26]))
        x = [float(line[30:38]), float(line[38:46]), float(line[46:54])]
        y = [sum(R[i][k] * x[k] for k in range(3)) + t[i] + rng.gauss(0, noise) for i in range(3)]
        out.append(line[:30] + "".join(f"{v:8.3f}" for v in y) + line[54:])
    return out


def main():
    with open(os.path.join(HERE, "1A8O_ref.pdb")) as f:
        ref = f.read().splitlines()
    far = (rotation(1, 2, 3, 0.9), [10.0, -4.0, 7.5])
    with open(os.path.join(HERE, "1A8O_far.pdb"), "w") as f:
        f.write("\n".join(moved(ref, lambda num: far, 3.0, 11)) + "\n")
    nums = sorted({int(l[22:26]) for l in ref if l.startswith("ATOM")})
    middle = nums[len(nums) // 2]
    second = (rotation(0, 1, 0, 0.6), [3.0, 0.0, -2.0])
    ident = ([[1, 0, 0], [0, 1, 0], [0, 0, 1]], [0, 0, 0])
    with open(os.path.join(HERE, "1A8O_hinge.pdb"), "w") as f:
        f.write("\n".join(moved(ref, lambda num: ident if num < middle else second, 1.0, 12)) + "\n")
    rows = []
    for r, m in PAIRS:
        out = subprocess.run(["TMscore", os.path.join(HERE, m), os.path.join(HERE, r)], capture_output=True,
                             text=True, check=True).stdout
        tm = re.search(r"TM-score\s*=\s*([0-9.]+)", out).group(1)
        ts = re.search(r"GDT-TS-score=\s*([0-9.]+)", out).group(1)
        ha = re.search(r"GDT-HA-score=\s*([0-9.]+)", out).group(1)
        rows.append(f"{r} {m} {tm} {ts} {ha}")
    with open(os.path.join(HERE, "tmscore_oracle.txt"), "w") as f:
        f.write("# ref model tm_score gdt_ts gdt_ha, by TMscore MODEL REF (make_tmscore_fixtures.py)\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
