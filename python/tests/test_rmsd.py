# RMSD and matrices equal to the rmsd and matrix commands; superposition on arrays.
import csv
import io
import json
import subprocess

import numpy as np
import pytest

import vornask
from conftest import DATA, EXAMPLES, TOOL, tool_args

needs_tool = pytest.mark.skipif(not TOOL, reason="the command-line tool is not known")

PAIRS = [
    (EXAMPLES / "1LCD_model1.pdb", EXAMPLES / "1LCD_model2.pdb"),
    (DATA / "1LCD.pdb", EXAMPLES / "1LCD_model2.pdb"),
    (DATA / "2BEG.pdb", DATA / "2BEG.pdb"),
    (DATA / "1A8O.pdb", DATA / "pept.pdb"),
]
OPTIONS = [
    {},
    {"divisor": "reference"},
    {"atoms": "backbone", "match": "sequence", "superpose": True},
    {"atoms": "backbone"},
    {"atoms": "heavy", "match": "number"},
    {"superpose": True},
    {"atoms": "all", "superpose": True, "match": "number"},
    {"atoms": "ca", "fit": "backbone:*:1-20"},
]


def same(value, printed, opts):
    """The command prints the two-file measure as a float (shortest form), every other as a double."""
    if opts == {"divisor": "reference"}:
        return np.float32(value) == np.float32(printed) and value == float(np.float32(value))
    return value == float(printed)


@needs_tool
@pytest.mark.parametrize("opts", OPTIONS, ids=lambda o: ",".join(f"{k}={v}" for k, v in o.items()) or "default")
def test_rmsd_equals_the_rmsd_command(opts):
    for ref, mod in PAIRS:
        run = subprocess.run([TOOL, "rmsd", "--format", "json", *tool_args(opts), str(ref), str(mod)],
                             capture_output=True, text=True)
        a, b = vornask.read_structure(str(ref)), vornask.read_structure(str(mod))
        if run.returncode == 1:  # no pair formed
            with pytest.raises(ValueError):
                vornask.rmsd(a, b, **opts)
            continue
        assert run.returncode == 0, run.stderr
        expected = json.loads(run.stdout)[0]
        got = vornask.rmsd(a, b, details=True, **opts)
        assert same(got["rmsd"], expected["rmsd"], opts) and vornask.rmsd(a, b, **opts) == got["rmsd"]
        assert got["pairs"] == expected["pairs"] and got["divisor"] == expected["divisor"]
        if "rotation" in expected:
            np.testing.assert_array_equal(got["rotation"], expected["rotation"])
            np.testing.assert_array_equal(got["translation"], expected["translation"])


@needs_tool
@pytest.mark.parametrize("opts", [{}, {"divisor": "reference"}, {"atoms": "backbone", "superpose": True}])
def test_rmsd_matrix_equals_the_matrix_command(opts):
    files = [EXAMPLES / "1LCD_model1.pdb", EXAMPLES / "1LCD_model2.pdb", DATA / "1LCD.pdb", DATA / "2BEG.pdb"]
    run = subprocess.run([TOOL, "matrix", "--format", "csv", *tool_args(opts), *map(str, files)],
                         capture_output=True, text=True, check=True)
    rows = list(csv.DictReader(io.StringIO(run.stdout)))
    models = [vornask.read_structure(str(f)) for f in files]
    for threads in (1, 2):
        got = vornask.rmsd_matrix(models, threads=threads, **opts)
        assert got.shape == (4, 4)
        index = {str(f): i for i, f in enumerate(files)}
        for row in rows:
            value = got[index[row["ref"]], index[row["model"]]]
            if row["rmsd"] in ("nan", "NaN", ""):
                assert np.isnan(value)
            else:
                assert same(value, row["rmsd"], opts)


def test_superposition_on_arrays_recovers_a_known_motion():
    rng = np.random.default_rng(5)
    ref = vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb")).coordinates("ca").astype(np.float64)
    angle = 0.7
    rot = np.array([[np.cos(angle), -np.sin(angle), 0], [np.sin(angle), np.cos(angle), 0], [0, 0, 1]])
    axis = rng.normal(size=3)
    axis /= np.linalg.norm(axis)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    rot = np.eye(3) + np.sin(angle) * k + (1 - np.cos(angle)) * k @ k
    moved = ref @ rot.T + [3.0, -7.0, 12.0]
    plain = vornask.rmsd(ref, moved)
    assert plain == pytest.approx(np.sqrt(((moved - ref) ** 2).sum(axis=1).mean()), rel=1e-12)
    fit = vornask.rmsd(ref, moved, superpose=True, details=True)
    assert fit["rmsd"] < 1e-6
    np.testing.assert_allclose(moved @ fit["rotation"].T + fit["translation"], ref, atol=1e-6)
    # Against an independent Kabsch by SVD on noisy data.
    noisy = moved + rng.normal(scale=0.3, size=moved.shape)
    p, q = noisy - noisy.mean(0), ref - ref.mean(0)
    u, s, vt = np.linalg.svd(p.T @ q)
    d = np.sign(np.linalg.det(u @ vt))
    r = (u @ np.diag([1, 1, d]) @ vt).T
    kabsch = np.sqrt((((p @ r.T) - q) ** 2).sum(axis=1).mean())
    assert vornask.rmsd(ref, noisy, superpose=True) == pytest.approx(kabsch, rel=1e-9)


def test_bad_arguments():
    a = vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"))
    with pytest.raises(ValueError):
        vornask.rmsd(a, a, atoms="sidechain")
    with pytest.raises(ValueError):
        vornask.rmsd(a, a, match="name")
    with pytest.raises(ValueError):
        vornask.rmsd(a, np.zeros((3, 3)))
    with pytest.raises(ValueError):
        vornask.rmsd(np.zeros((3, 3)), np.zeros((4, 3)))
    with pytest.raises(ValueError):
        vornask.rmsd(np.zeros((3, 3)), np.zeros((3, 3)), match="number")
    with pytest.raises(ValueError):
        vornask.rmsd(a, a, atoms="ca:Z")  # no pair: chain Z does not exist
