#!/usr/bin/python3
"""Independent superposition check: the Kabsch solution by numpy's SVD.

Usage: kabsch_svd.py REF.pdb MODEL.pdb
Reads the " CA " atoms of the ATOM records before the first ENDMDL of each file, pairs them in
reading order, and prints as JSON the RMSD after superposing MODEL onto REF, the rotation R and
the translation t with REF ~ R MODEL + t.
"""
import json
import sys

import numpy as np


def alpha_carbons(path):
    xyz = []
    with open(path) as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if line.startswith("ATOM  ") and line[12:16] == " CA ":
                xyz.append([float(line[30:38]), float(line[38:46]), float(line[46:54])])
    return np.array(xyz, dtype=np.float32).astype(np.float64)


ref, model = alpha_carbons(sys.argv[1]), alpha_carbons(sys.argv[2])
n = min(len(ref), len(model))
ref, model = ref[:n], model[:n]
cr, cm = ref.mean(axis=0), model.mean(axis=0)
h = (model - cm).T @ (ref - cr)
u, s, vt = np.linalg.svd(h)
d = np.sign(np.linalg.det(vt.T @ u.T))
r = vt.T @ np.diag([1.0, 1.0, d]) @ u.T
t = cr - r @ cm
rmsd = float(np.sqrt(((model @ r.T + t - ref) ** 2).sum(axis=1).mean()))
print(json.dumps({"rmsd": rmsd, "rotation": r.tolist(), "translation": t.tolist()}))
