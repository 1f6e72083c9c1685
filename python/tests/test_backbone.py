# Secondary structure equal to the sse command; the backbone chain, its energies and moves; side chains.
import subprocess

import numpy as np
import pytest

import vornask
from conftest import DATA, EXAMPLES, TOOL


@pytest.mark.skipif(not TOOL, reason="the command-line tool is not known")
@pytest.mark.parametrize("method", ["hbond", "ca"])
@pytest.mark.parametrize("name", ["1A8O.pdb", "2BEG.pdb", "1LCD.pdb"])
def test_secondary_structure_equals_the_sse_command(name, method):
    run = subprocess.run([TOOL, "sse", "--method", method, str(DATA / name)], capture_output=True, text=True, check=True)
    lines = [line.split() for line in run.stdout.splitlines() if line.strip()]
    got = vornask.secondary_structure(vornask.read_structure(str(DATA / name)), method=method)
    assert [(c, s) for c, s in got] == [(parts[0], parts[1] if len(parts) > 1 else "") for parts in lines]
    assert all(set(s) <= set("HEC") for _, s in got)


def test_secondary_structure_finds_the_helices_of_1a8o():
    # One letter per residue, the waters (coil) included: the helices are those of the protein.
    model = vornask.read_structure(str(DATA / "1A8O.pdb"))
    ((chain, letters),) = vornask.secondary_structure(model)
    assert len(letters) == model.residue_count
    protein = sum(1 for r in model[0] if r.name != "HOH")
    assert letters.count("H") > protein // 3 and set(letters[protein:]) == {"C"}
    with pytest.raises(ValueError):
        vornask.secondary_structure(vornask.read_structure(str(DATA / "1A8O.pdb")), method="dssp")


def test_backbone_chain_energies_and_moves():
    # The chain holds the residues with a backbone (the waters have none).
    model = vornask.read_structure(str(DATA / "1A8O.pdb"))
    chain = vornask.backbone_chain(model)
    with_ca = [r for c in model.chains for r in c.residues if any(a.name == " CA " for a in r)]
    assert len(chain) == len(with_ca)
    np.testing.assert_array_equal(chain.ca, model.coordinates("ca"))
    assert chain.sequence == "".join(r.code or "X" for r in with_ca)
    chain.measure_internal_coordinates()
    assert chain.place_side_atoms()
    # The peptide bond lengths C(i-1)-N(i) of a real structure are about 1.33 A.
    assert abs(np.median(chain.lengths[1:, 0]) - 1.33) < 0.03
    assert np.all((chain.torsions >= 0) & (chain.torsions < 360))
    # The energies reward the given secondary structure: give it the assigned one.
    letters = vornask.secondary_structure(model)[0][1]
    chain.ss_prediction = "".join(ss for ss, r in zip(letters, model[0]) if any(a.name == " CA " for a in r))
    energy = chain.hbond_energy("canc")
    assert energy < 0 and "H" in chain.ss and len(chain.ss) == len(chain)
    assert chain.hbond_energy("nhoc") < 0
    count, total = chain.bond_angle_energy()
    assert count >= 0 and total >= 0
    segments = chain.segments()
    assert segments[0][0] == 0 and segments[-1][1] == len(chain) - 1
    before = chain.ca.copy()
    trial = chain.extend_helix()
    np.testing.assert_array_equal(chain.ca, before)
    if trial is not None:
        assert len(trial) == len(chain)
    with pytest.raises(ValueError):
        chain.hbond_energy("other")
    with pytest.raises(ValueError):
        chain.sweep(0, len(chain))


def test_side_chain_names_match_a_real_residue():
    model = vornask.read_structure(str(DATA / "1A8O.pdb"))
    for res in model.chains[0].residues:
        if res.name != "TRP":
            continue
        atoms = {a.name.strip(): a.xyz for a in res.atoms}
        built = vornask.build_side_chain("W", n=atoms["N"], ca=atoms["CA"], c=atoms["C"])
        real = [a.name.strip() for a in res.atoms if a.name.strip() not in ("N", "CA", "C", "O")]
        assert sorted(built["names"]) == sorted(real)
        assert built["xyz"].shape == (len(real), 3)
        # CB follows from the backbone alone: it lands close to the real one.
        cb = built["xyz"][built["names"].index("CB")]
        assert np.linalg.norm(cb - atoms["CB"]) < 0.5
        break
    else:
        pytest.skip("no tryptophan")
    glycine = vornask.build_side_chain("nothing", n=(0, 0, 0), ca=(1.46, 0, 0), c=(2, 1.4, 0))
    assert glycine["names"] == [] and len(glycine["o"]) == 3
    with pytest.raises(ValueError):
        vornask.build_side_chain("A", n=(0, 0), ca=(1, 0, 0), c=(2, 1, 0))
