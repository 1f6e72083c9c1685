"""Every command's tables read back with the usual readers: text through pandas' whitespace
splitting (no blank cells: an empty value prints "-"), csv through Python's csv module with the
documented columns."""
import csv
import io
import shutil
import subprocess

import pandas
import pytest

from conftest import DATA, TOOL

pytestmark = pytest.mark.skipif(not TOOL, reason="VORNASK_TOOL is not set")

SIM = ["--cell", "32", "32", "32", "90", "90", "90", "--cell-grid", "40", "40", "40",
       "--origin-index", "-12", "-30", "10", "--resolution", "3"]


def run(*args):
    r = subprocess.run([TOOL, *args], capture_output=True, check=False)
    assert r.returncode == 0, r.stderr.decode()
    return r.stdout.decode()


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    d = tmp_path_factory.mktemp("tables")
    for name in ["pept.pdb", "1A8O.pdb", "1LCD.pdb"]:
        shutil.copy(DATA / name, d / name)
    run("simulate", "-q", str(d / "pept.pdb"), "-o", str(d / "sim.mrc"), *SIM)
    return d


def commands(d):
    """(name, arguments, documented csv columns; None where the csv columns follow the labels)."""
    pept, a, b, m = (str(d / n) for n in ["pept.pdb", "1A8O.pdb", "1LCD.pdb", "sim.mrc"])
    rigid = ["fit_pairs"] + [f"r{i}{j}" for i in range(1, 4) for j in range(1, 4)] + ["t1", "t2", "t3"]
    fit = ["rank", "body", "rscc_before", "rscc", "matchpose_before", "matchpose", "overlap", "shift", "angle",
           "rmsd_to_input", "iterations", "converged"] + rigid[1:]
    return [
        ("rmsd", ["rmsd", a, a, b], ["ref", "model", "model_number", "rmsd", "pairs", "divisor"]),
        ("rmsd superposed", ["rmsd", "--superpose", a, a, b],
         ["ref", "model", "model_number", "rmsd", "pairs", "divisor"] + rigid),
        ("matrix long", ["matrix", a, b, pept], ["ref", "model", "rmsd", "pairs"]),
        ("matrix square", ["matrix", "--square", a, b, pept], ["ref", a, b, pept]),
        ("score", ["score", a, a], ["ref", "model", "rmsd", "tm_score", "gdt_ts", "gdt_ha", "lddt", "pairs", "L"]),
        ("rscc", ["rscc", "-q", "--resolution", "3", m, pept],
         ["scope", "chain", "number", "icode", "name", "atoms", "voxels", "rscc"]),
        ("rscc per chain", ["rscc", "-q", "--resolution", "3", "--per", "chain", m, pept],
         ["scope", "chain", "number", "icode", "name", "atoms", "voxels", "rscc"]),
        ("sse", ["sse", pept], ["chain", "number", "icode", "name", "sse"]),
        ("fit", ["fit", "-q", "--max-iterations", "2", m, pept], fit),
        ("fit chain bodies", ["fit", "-q", "--max-iterations", "2", "--bodies", "chain", m, pept], fit),
    ]


def test_text_tables_keep_their_columns(files):
    for name, args, columns in commands(files):
        if name == "sse":  # its text form is one line per chain: the chain and its string
            lines = run(*args).splitlines()
            assert lines and all(len(line.split()) == 2 for line in lines), name
            continue
        text = run(*args)
        table = pandas.read_csv(io.StringIO(text), sep=r"\s+")
        rows = [line.split() for line in text.splitlines()]
        assert len(table) == len(rows) - 1 >= 1, name
        # Every line splits into as many fields as the header names; no value is NaN (blank).
        assert all(len(r) == len(rows[0]) for r in rows), (name, text)
        assert not table.isna().any().any(), (name, text)
        # The text columns are the csv ones that text shows (the transform is in csv and json only).
        text_columns = [c for c in columns if c not in {f"r{i}{j}" for i in range(1, 4) for j in range(1, 4)}
                        and c not in {"t1", "t2", "t3"}]
        assert list(table.columns) == text_columns, name


def test_csv_tables_have_the_documented_columns(files):
    for name, args, columns in commands(files):
        rows = list(csv.reader(io.StringIO(run(*args, "--format", "csv"), newline="")))
        assert rows[0] == columns, name
        assert len(rows) >= 2 and all(len(r) == len(columns) for r in rows), name


def test_empty_values_print_a_dash(files):
    # The reference's sse icode is blank, the model row of rscc has no chain, number or name.
    text = run("rscc", "-q", "--resolution", "3", str(files / "sim.mrc"), str(files / "pept.pdb"))
    model = text.splitlines()[1].split()
    assert model[:5] == ["model", "-", "-", "-", "-"]
    sse = list(csv.reader(io.StringIO(run("sse", "--format", "csv", str(files / "pept.pdb")))))
    assert sse[1][2] == ""  # csv keeps an empty field


def test_fit_bodies_have_one_label_in_every_output(files):
    import json

    import vornask
    args = ["fit", "-q", "--max-iterations", "2", "--bodies", "chain", str(files / "sim.mrc"), str(files / "pept.pdb")]
    text = [line.split()[1] for line in run(*args).splitlines()[1:]]
    rows = list(csv.DictReader(io.StringIO(run(*args, "--format", "csv"))))
    pose = json.loads(run(*args, "--format", "json"))["poses"][0]
    fitted = vornask.Map.read(str(files / "sim.mrc")).fit(vornask.read_structure(str(files / "pept.pdb")),
                                                           bodies="chain", max_iterations=2)
    assert text == [r["body"] for r in rows] == [pose["body"]] + [b["body"] for b in pose["bodies"]]
    assert text == [fitted["body"]] + [b["body"] for b in fitted["bodies"]] == ["model", "chain:E"]
    assert [b["chain"] for b in pose["bodies"]] == [b["chain"] for b in fitted["bodies"]] == ["E"]
