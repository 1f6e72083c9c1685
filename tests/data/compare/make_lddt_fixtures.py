#!/usr/bin/python3
"""Makes the lDDT test pairs and records OpenStructure's lDDT of each as lddt_oracle.txt.

The pairs come from the entries in tests/data: heavy atoms of ATOM records (no OXT) of one
model, and copies with seeded noise, swapped symmetric side-chain names or deleted atoms.
Needs Debian's python3-ost; run from anywhere: /usr/bin/python3 make_lddt_fixtures.py
Output lines:  G case global conserved total  /  R case chain number local_lddt conserved total
(conserved and total as OpenStructure counts them; local_lddt "nan" for residues it leaves out).
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)

SYMMETRIC = {"ARG": [("NH1", "NH2")], "ASP": [("OD1", "OD2")], "GLU": [("OE1", "OE2")],
             "LEU": [("CD1", "CD2")], "PHE": [("CD1", "CD2"), ("CE1", "CE2")],
             "TYR": [("CD1", "CD2"), ("CE1", "CE2")], "VAL": [("CG1", "CG2")]}


def hydrogen(line):
    name = line[12:16]
    element = line[76:78].strip()
    return (element in ("H", "D") or (name[0] in " 0123456789" and name[1] in "HD")
            or (len(name.strip()) == 4 and name[0] in "HD"))


def heavy_atoms(path, model=1):
    """ATOM lines of one model without hydrogens and OXT."""
    out, current = [], 1
    with open(path) as f:
        for line in f:
            if line.startswith("MODEL"):
                current = int(line[10:14])
            elif line.startswith("ATOM") and current == model:
                if not hydrogen(line) and line[12:16].strip() != "OXT":
                    out.append(line.rstrip("\n").ljust(80))
    return out


def moved(lines, rng, amplitude):
    out = []
    for line in lines:
        xyz = [float(line[30 + 8 * k:38 + 8 * k]) + rng.uniform(-amplitude, amplitude) for k in range(3)]
        out.append(line[:30] + "".join("%8.3f" % v for v in xyz) + line[54:])
    return out


def side_chain_noise(lines):
    rng = random.Random(2)
    ambiguous = {name for pairs in SYMMETRIC.values() for pair in pairs for name in pair}
    out = []
    for line in lines:
        amplitude = 2.5 if line[12:16].strip() in ambiguous and line[17:20] in SYMMETRIC else 0.3
        xyz = [float(line[30 + 8 * k:38 + 8 * k]) + rng.uniform(-amplitude, amplitude) for k in range(3)]
        out.append(line[:30] + "".join("%8.3f" % v for v in xyz) + line[54:])
    return out


def swapped_names(lines, every_other=False):
    out, seen = [], []
    for line in lines:
        name, res = line[12:16].strip(), line[17:20]
        if res in SYMMETRIC and line[22:27] not in seen:
            seen.append(line[22:27])
        if every_other and len(seen) % 2 == 0:
            out.append(line)
            continue
        for a, b in SYMMETRIC.get(res, []):
            if name in (a, b):
                line = line[:12] + line[12:16].replace(name, b if name == a else a) + line[16:]
        out.append(line)
    return out


def merged(lines):
    """All chains as chain A, residue numbers 100 x chain index + number."""
    chains, out = [], []
    for l in lines:
        if l[21] not in chains:
            chains.append(l[21])
        out.append(l[:21] + "A%4d" % (100 * chains.index(l[21]) + int(l[22:26])) + l[26:])
    return out


TEMP = []


def write_temp(name, lines):
    """A file only the oracle reads (removed afterwards)."""
    TEMP.append(write(name, lines))
    return TEMP[-1]


def write(name, lines):
    with open(os.path.join(HERE, name), "w") as f:
        for line in lines:
            f.write(line.rstrip() + "\n")
        f.write("END\n")
    return name


def make_pairs():
    rng = random.Random(22)
    pairs = []
    a = heavy_atoms(os.path.join(DATA, "1A8O.pdb"))
    ref = write("1A8O_ref.pdb", a)
    pairs.append(("1A8O_noise", ref, write("1A8O_noise.pdb", moved(a, rng, 1.0)), False))
    pairs.append(("1A8O_noise_ca", ref, "1A8O_noise.pdb", True))
    pairs.append(("1A8O_swapped", ref, write("1A8O_swapped.pdb", swapped_names(moved(a, rng, 0.3))), False))
    # Every other symmetric residue swapped, under 1 Å noise: the better naming is less clear.
    pairs.append(("1A8O_swapped_noise", ref,
                  write("1A8O_swapped_noise.pdb", swapped_names(moved(a, rng, 1.0), every_other=True)), False))
    # Ambiguous atoms moved by up to 2.5 Å (the rest by 0.3 Å), every other symmetric residue
    # swapped: a pair where counting the distances between ambiguous atoms of two residues in the
    # choice of naming would choose otherwise.
    pairs.append(("1A8O_swapped_sidechains", ref,
                  write("1A8O_swapped_sidechains.pdb", swapped_names(side_chain_noise(a), every_other=True)), False))
    # Residues 160-163 gone, and the side chain beyond CB of residue 170 and 180.
    gaps = [l for l in moved(a, rng, 0.5)
            if not (160 <= int(l[22:26]) <= 163)
            and not (int(l[22:26]) in (170, 180) and l[12:16].strip() not in ("N", "CA", "C", "O", "CB"))]
    pairs.append(("1A8O_gaps", ref, write("1A8O_gaps.pdb", gaps), False))
    b = heavy_atoms(os.path.join(DATA, "2BEG.pdb"))
    ref = write("2BEG_ref.pdb", b)
    pairs.append(("2BEG_noise", ref, write("2BEG_noise.pdb", moved(b, rng, 1.0)), False))
    # The five chains as one (renumbered on), so that the oracle's single-chain scoring counts
    # the inter-chain distances too; compared in residue order with the five-chain pair.
    noise = [l.rstrip("\n") for l in open(os.path.join(HERE, "2BEG_noise.pdb")) if l.startswith("ATOM")]
    pairs.append(("2BEG_merged_noise", write_temp("2BEG_merged_ref.pdb", merged(b)),
                  write_temp("2BEG_merged_noise.pdb", merged(noise)), False))
    # Single-chain copies: OpenStructure scores each chain on its own, without inter-chain pairs.
    chain_a = lambda lines: [l for l in lines if l[21] == "A"]
    pairs.append(("2BEG_A_noise", write("2BEG_A_ref.pdb", chain_a(b)),
                  write("2BEG_A_noise.pdb", chain_a([l for l in open(os.path.join(HERE, "2BEG_noise.pdb"))
                                                     if l.startswith("ATOM")])), False))
    # Two models of an NMR entry: the protein chain of 1LCD.
    c1 = chain_a(heavy_atoms(os.path.join(DATA, "1LCD.pdb"), 1))
    c2 = chain_a(heavy_atoms(os.path.join(DATA, "1LCD.pdb"), 2))
    pairs.append(("1LCD_A_models", write("1LCD_A_model1.pdb", c1), write("1LCD_A_model2.pdb", c2), False))
    return pairs


def oracle(pairs):
    from ost import io
    import ost.mol.alg as alg
    settings = alg.lDDTSettings(15.0, 0, [0.5, 1.0, 2.0, 4.0], "locallddt")
    rows = []
    for case, ref_name, model_name, ca_only in pairs:
        ref = io.LoadPDB(os.path.join(HERE, ref_name))
        mdl = io.LoadPDB(os.path.join(HERE, model_name))
        query = "aname=CA" if ca_only else ""
        scorer = alg.lDDTScorer(references=[ref.Select(query)], model=mdl.Select(query), settings=settings)
        rows.append("G %s %.10f %d %d" % (case, scorer.global_score, scorer.conserved_contacts,
                                          scorer.total_contacts))
        for s in scorer.local_scores:
            value = s.local_lddt if s.is_assessed == "Yes" else float("nan")
            rows.append("R %s %s %d %.10f %d %d" % (case, s.cname, s.rnum, value,
                                                     s.conserved_dist, s.total_dist))
    with open(os.path.join(HERE, "lddt_oracle.txt"), "w") as f:
        f.write("# OpenStructure lDDT (ost.mol.alg.lDDTScorer, radius 15, thresholds 0.5 1 2 4),"
                " written by make_lddt_fixtures.py\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    try:
        oracle(make_pairs())
    finally:
        for name in TEMP:
            os.remove(os.path.join(HERE, name))
