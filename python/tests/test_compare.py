# Scores of a model against a reference: the score command's values, superposition, moved copies.
import json
import subprocess

import numpy as np
import pytest

import vornask
from conftest import EXAMPLES, TOOL

REF, MODEL = EXAMPLES / "1LCD_model1.pdb", EXAMPLES / "1LCD_model2.pdb"


@pytest.mark.skipif(not TOOL, reason="the command-line tool is not known")
@pytest.mark.parametrize("opts", [{}, {"match": "number", "atoms": "ca"}, {"match": "sequence", "length": 80}])
def test_score_equals_the_score_command(opts):
    args = [f"--{k}" if k != "length" else "-l" for k in opts]
    argv = [TOOL, "score", "--format", "json", "--per-residue"]
    for flag, value in zip(args, opts.values()):
        argv += [flag, str(value)]
    run = subprocess.run(argv + [str(REF), str(MODEL)], capture_output=True, text=True, check=True)
    expected = json.loads(run.stdout)[0]
    got = vornask.score(vornask.read_structure(str(REF)), vornask.read_structure(str(MODEL)), per_residue=True, **opts)
    for key in ("rmsd", "rmsd_plain", "tm_score", "gdt_ts", "gdt_ha", "lddt", "pairs", "residue_pairs", "L", "d0"):
        assert got[key] == expected[key], key
    np.testing.assert_array_equal(got["rotation"], expected["rotation"])
    np.testing.assert_array_equal(got["translation"], expected["translation"])
    rows = got["residues"]
    assert len(rows) == len(expected["residues"])
    for row, want in zip(rows, expected["residues"]):
        assert (row["chain"], int(row["number"]), row["name"]) == (want["chain"], want["number"], want["name"])
        for key in ("lddt", "ca_distance"):
            assert (np.isnan(row[key]) and want[key] is None) or row[key] == want[key]
    assert ("alignments" in got) == (opts.get("match") == "sequence")
    if "alignments" in got:
        assert [a["identity"] for a in got["alignments"]] == [a["identity"] for a in expected["alignments"]]
        assert max(a["identity"] for a in got["alignments"]) == 1.0


def test_tm_score_superposition_and_transform_agree():
    ref, model = vornask.read_structure(str(REF)), vornask.read_structure(str(MODEL))
    tm = vornask.tm_score(ref, model, details=True)
    assert vornask.tm_score(ref, model) == tm["tm_score"]
    # The reported superposition reproduces the TM-score on the moved copy.
    moved = model.transform(tm["rotation"], tm["translation"])
    a, b = ref.coordinates("ca").astype(float), moved.coordinates("ca").astype(float)
    d2 = ((a - b) ** 2).sum(axis=1)
    assert np.sum(1 / (1 + d2 / tm["d0"] ** 2)) / tm["L"] == pytest.approx(tm["tm_score"], abs=1e-6)
    # superpose over every CA pair leaves the least-squares RMSD; the plain RMSD of the moved copy is it.
    sup = vornask.superpose(ref, model)
    assert vornask.rmsd(ref, model.transform(sup["rotation"], sup["translation"])) == pytest.approx(sup["rmsd"], abs=1e-5)
    assert sup["pairs"] == 51
    assert model.transform(np.eye(3), [0, 0, 0]).coordinates(atoms="all").tolist() == model.coordinates(atoms="all").tolist()
    value, rows = vornask.lddt(ref, model)
    assert value == vornask.lddt(ref, model, per_residue=False) == vornask.score(ref, model)["lddt"]
    assert len(rows) == ref.residue_count and "ca_distance" not in rows.dtype.names


def test_errors_name_what_is_wrong(tmp_path):
    ref = vornask.read_structure(str(REF))
    far = tmp_path / "far.pdb"
    far.write_text("ATOM      1  CA  ALA Q 900       0.000   0.000   0.000  1.00 10.00           C\n")
    other = vornask.read_structure(str(far))
    with pytest.raises(ValueError, match="no residue pair"):
        vornask.score(ref, other, match="number")
    with pytest.raises(ValueError, match="match"):
        vornask.score(ref, ref, match="name")
    with pytest.raises(ValueError, match="atoms"):
        vornask.lddt(ref, ref, atoms="all")
    with pytest.raises(ValueError, match="d0"):
        vornask.tm_score(ref, ref, d0=-1)
    with pytest.raises(ValueError, match="rotation"):
        ref.transform(np.eye(2), [0, 0, 0])
    with pytest.raises(TypeError):
        vornask.score(ref, np.zeros((3, 3)))
    with pytest.raises(ValueError, match="divisor"):
        vornask.rmsd(ref, ref, divisor="residues")
