#!/usr/bin/python3
"""Records Biopython's global alignment scores (Bio.Align.PairwiseAligner: BLOSUM62, a gap of k
residues scoring -11 - (k - 1), free end gaps) for sequence pairs taken from the entries in
tests/data and seeded variants of them, as alignment_oracle.txt: one "A B SCORE" line per pair.
Needs Debian's python3-biopython: /usr/bin/python3 make_alignment_fixtures.py
"""
import os
import random

from Bio.Align import PairwiseAligner, substitution_matrices

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
THREE = {"ALA": "A", "ARG": "R", "ASN": "N", "ASP": "D", "CYS": "C", "GLN": "Q", "GLU": "E",
         "GLY": "G", "HIS": "H", "ILE": "I", "LEU": "L", "LYS": "K", "MET": "M", "PHE": "F",
         "PRO": "P", "SER": "S", "THR": "T", "TRP": "W", "TYR": "Y", "VAL": "V"}
LETTERS = "ARNDCQEGHILKMFPSTWYVBZX*"


def sequence(path, chain):
    seq, last = [], None
    with open(path) as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if line.startswith("ATOM") and line[21] == chain:
                key = line[22:27]
                if key != last and line[17:20] in THREE:
                    seq.append(THREE[line[17:20]])
                last = key
    return "".join(seq)


def mutated(s, rng, fraction):
    return "".join(rng.choice(LETTERS[:20]) if rng.random() < fraction else c for c in s)


def main():
    rng = random.Random(22)
    a = sequence(os.path.join(DATA, "1A8O.pdb"), "A")
    b = sequence(os.path.join(DATA, "2BEG.pdb"), "A")
    c = sequence(os.path.join(DATA, "1LCD.pdb"), "A")
    pairs = [
        (a, a),
        (a, a[:20] + a[26:]),                       # a deletion in the middle
        (a, a[10:50]),                              # a fragment: both ends overhang
        (a[5:], a[:-7]),                            # overhangs at opposite ends
        (a, mutated(a, rng, 0.15)),
        (mutated(a[:30], rng, 0.1) + a[36:], a),    # mutations and a deletion
        (a, b), (b, c), (c, a),                     # unrelated chains
        (c, c[:12] + c[15:30] + "GGSG" + c[30:]),   # a deletion and an insertion
        ("W", "P"), ("AAAWWWWW", "WWWWWCCC"), ("HEAGAWGHEE", "PAWHEAE"),
        ("XBZ*ACDX", "B*ZX"),
    ]
    for _ in range(8):
        n, m = rng.randint(20, 160), rng.randint(20, 160)
        pairs.append(("".join(rng.choice(LETTERS) for _ in range(n)),
                      "".join(rng.choice(LETTERS) for _ in range(m))))
    aligner = PairwiseAligner()
    aligner.mode = "global"
    aligner.substitution_matrix = substitution_matrices.load("BLOSUM62")
    aligner.open_gap_score = -11
    aligner.extend_gap_score = -1
    aligner.target_end_gap_score = 0
    aligner.query_end_gap_score = 0
    with open(os.path.join(HERE, "alignment_oracle.txt"), "w") as f:
        f.write("# Biopython PairwiseAligner global scores, written by make_alignment_fixtures.py\n")
        for s, t in pairs:
            f.write("%s %s %d\n" % (s, t, int(aligner.score(s, t))))


if __name__ == "__main__":
    main()
