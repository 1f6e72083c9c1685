# The cluster layer on a local cluster of two worker processes: the matrix and rscc commands'
# values, the long-format files, a worker killed mid-run, and files that cannot be read.
import csv
import io
import os
import re
import signal
import subprocess
import threading
import time

import numpy as np
import pytest

pytest.importorskip("distributed", reason="Dask's distributed scheduler (python3-distributed) is not installed")
from distributed import Client, LocalCluster  # noqa: E402

import vornask  # noqa: E402
from vornask import distributed as vd  # noqa: E402
from conftest import DATA, EXAMPLES, TOOL, tool_args  # noqa: E402

needs_tool = pytest.mark.skipif(not TOOL, reason="the command-line tool is not known")

MAP = EXAMPLES / "1LCD_model1_4A.mrc"


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as c:
        yield c


def pdb_models(path):
    """The MODEL blocks of a PDB file, each as the text of a file of its own."""
    models, current = [], None
    for line in path.read_text().splitlines(keepends=True):
        if line.startswith("MODEL"):
            current = []
        elif line.startswith("ENDMDL") and current is not None:
            models.append("".join(current) + "END\n")
            current = None
        elif current is not None:
            current.append(line)
    return models


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """The NMR ensemble 1LCD split into a file per model, with the other fixtures of several
    sizes, formats and compressions (models of different lengths are paired in order)."""
    folder = tmp_path_factory.mktemp("ensemble")
    split = []
    for k, text in enumerate(pdb_models(DATA / "1LCD.pdb"), 1):
        split.append(folder / f"1LCD_{k}.pdb")
        split[-1].write_text(text)
    assert len(split) == 3
    others = [EXAMPLES / "1LCD_model1.pdb", EXAMPLES / "1LCD_model2.pdb", EXAMPLES / "1LCD_model2.cif",
              DATA / "cif" / "1LCD.cif.gz", DATA / "2BEG.pdb", DATA / "1A8O.pdb", DATA / "cif" / "1A8O.cif",
              DATA / "pept.pdb"]
    return [str(p) for p in split + others]


def run_tool(*args):
    return subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True)


def same(value, printed, specified):
    """csv prints the specified measure as the shortest float, every other as the shortest double."""
    if printed == "":
        return np.isnan(value)
    if specified:
        return value == float(np.float32(printed))
    return value == float(printed)


@needs_tool
@pytest.mark.parametrize("opts, block", [
    ({}, 4),
    ({}, 100),
    ({"divisor": "reference"}, 4),
    ({"superpose": True}, 3),
    ({"atoms": "heavy", "match": "number"}, 5),
    ({"atoms": "backbone", "fit": "ca", "match": "number"}, 1),
], ids=["default", "one-block", "reference", "superpose", "heavy-number", "fit"])
def test_matrix_equals_the_square_matrix_command(client, files, opts, block):
    run = run_tool("matrix", "--square", "--format", "csv", *tool_args(opts), *files)
    assert run.returncode in (0, 1), run.stderr  # 1: some pairs have no value
    table = list(csv.reader(io.StringIO(run.stdout)))
    assert table[0] == ["ref", *files] and [row[0] for row in table[1:]] == files
    got = vd.rmsd_matrix(files, client=client, block=block, **opts)
    assert got.shape == (len(files), len(files)) and got.dtype == np.float64
    specified = opts == {"divisor": "reference"}
    for i, row in enumerate(table[1:]):
        for j, printed in enumerate(row[1:]):
            assert same(got[i, j], printed, specified), (files[i], files[j], got[i, j], printed)
    assert np.all(np.diag(got) == 0)
    if block == 100:  # without a client: a cluster on this machine for the call
        np.testing.assert_array_equal(vd.rmsd_matrix(files[:4], block=3, **opts), got[:4, :4])
    # A block off the diagonal on threads sharing its tiles of rows.
    block_values = vornask._core._rmsd_block(files * 2, files[3:], threads=3, **opts)
    np.testing.assert_array_equal(block_values, np.vstack([got, got])[:, 3:])


@needs_tool
@pytest.mark.parametrize("fmt", ["text", "csv", "json"])
def test_output_files_concatenate_into_the_long_output(client, files, tmp_path, fmt, monkeypatch):
    # Paths relative to a working directory the workers do not share name the structures as given.
    monkeypatch.chdir(os.path.dirname(files[0]))
    files = [os.path.relpath(f) for f in files]
    opts = {"superpose": True} if fmt == "csv" else {}
    expected = run_tool("matrix", "--format", fmt, *tool_args(opts), *files)
    assert expected.returncode == 0, expected.stderr
    folder = tmp_path / "blocks"
    names = vd.rmsd_matrix(files, client=client, block=4, output=folder, format=fmt, **opts)
    assert len(names) == 3 and names == sorted(names)
    assert "".join(open(n).read() for n in names) == expected.stdout
    # A second run replaces the blocks in place: nothing partial, doubled or left over.
    again = vd.rmsd_matrix(files, client=client, block=4, output=folder, format=fmt, **opts)
    assert again == names and sorted(os.listdir(folder)) == [os.path.basename(n) for n in names]
    assert "".join(open(n).read() for n in names) == expected.stdout


@needs_tool
def test_pair_matrix_metrics_equal_the_matrix_command(client, files, tmp_path):
    for metric in ("tm", "lddt"):
        run = run_tool("matrix", "--square", "--format", "csv", "--metric", metric, "--match", "number", *files)
        assert run.returncode in (0, 1), run.stderr
        table = list(csv.reader(io.StringIO(run.stdout)))
        got = vd.pair_matrix(files, metric=metric, client=client, block=4, match="number")
        for i, row in enumerate(table[1:]):
            for j, printed in enumerate(row[1:]):
                assert (printed == "" and np.isnan(got[i, j])) or got[i, j] == float(printed), (metric, i, j)
        expected = run_tool("matrix", "--format", "json", "--metric", metric, "--match", "number", *files)
        names = vd.pair_matrix(files, metric=metric, client=client, block=4, match="number",
                               output=tmp_path / metric, format="json")
        assert "".join(open(n).read() for n in names) == expected.stdout
    with pytest.raises(ValueError, match="metric"):
        vd.pair_matrix(files, metric="gdt", client=client)


def blocks_left(dask_scheduler):
    """Blocks the scheduler still knows (gathered ones are forgotten), and per worker the blocks it runs."""
    block = "vornask-rmsd-block-"
    left = sum(str(k).startswith(block) for k in dask_scheduler.tasks)
    busy = {w.address: sum(str(t.key).startswith(block) for t in w.processing) for w in dask_scheduler.workers.values()}
    return left, busy


def test_a_worker_killed_mid_run_loses_and_doubles_nothing(client, files):
    paths = files * 4
    opts = {"atoms": "all", "match": "number", "superpose": True}
    expected = vornask._core._rmsd_block(paths, paths, **opts)
    pids = client.run(os.getpid)
    outcome = {}

    def compute():
        try:
            outcome["matrix"] = vd.rmsd_matrix(paths, client=client, block=2, **opts)
        except BaseException as e:  # noqa: B036 - handed to the test thread
            outcome["error"] = e

    run = threading.Thread(target=compute)
    run.start()
    total = (len(paths) // 2) ** 2
    victim = None
    deadline = time.monotonic() + 60
    # Killed once a fifth of the blocks are done (results it holds are lost too) while it runs some.
    while victim is None and run.is_alive() and time.monotonic() < deadline:
        left, busy = client.run_on_scheduler(blocks_left)
        if 0 < left <= 0.8 * total:
            victim = next((a for a, k in busy.items() if k and a in pids), None)
        if victim is None:
            time.sleep(0.005)
    assert victim is not None and run.is_alive(), "the run ended before a worker could be killed"
    os.kill(pids[victim], signal.SIGKILL)
    run.join(120)
    assert not run.is_alive()
    assert "error" not in outcome, outcome.get("error")
    np.testing.assert_array_equal(outcome["matrix"], expected)
    client.wait_for_workers(2, timeout=60)
    assert pids[victim] not in client.run(os.getpid).values()


def test_a_file_that_cannot_be_read_fails_the_call_naming_it(client, files, tmp_path):
    no_ca = tmp_path / "no_ca.pdb"
    no_ca.write_text("ATOM      1  N   GLY A   1      11.104   6.134  -6.504  1.00  0.00           N\nEND\n")
    cases = [
        (tmp_path / "missing.pdb", FileNotFoundError),
        (tmp_path, IsADirectoryError),
        (DATA / "cif" / "1MOM_min.cif", vornask.FileFormatError),
        (no_ca, ValueError),
    ]
    for bad, error in cases:
        paths = files[:5] + [str(bad)] + files[5:]
        with pytest.raises(error, match=re.escape(str(bad))):
            vd.rmsd_matrix(paths, client=client, block=3)
        with pytest.raises(error, match=re.escape(str(bad))):
            vd.rmsd_matrix(paths, client=client, block=3, output=tmp_path / "out")


def parts_of(stdout):
    """The rscc command's csv rows as table rows (scope, chain, number, icode, name, atoms, voxels, rscc)."""
    rows = list(csv.DictReader(io.StringIO(stdout)))
    return [(r["scope"], r["chain"], int(r["number"] or 0), r["icode"], r["name"], int(r["atoms"]),
             int(r["voxels"] or -1), r["rscc"]) for r in rows]


@needs_tool
@pytest.mark.parametrize("per, resolution", [("residue", 4.0), ("chain", 0.0), ("none", 3.0)])
def test_rscc_many_equals_the_rscc_command(client, per, resolution):
    pairs = [(MAP, EXAMPLES / "1LCD_model2.pdb"), (MAP, EXAMPLES / "1LCD_model1.pdb"),
             (MAP, EXAMPLES / "1LCD_model2.cif")]
    table = vd.rscc_many(pairs, client=client, resolution=resolution, per=per)
    expected = []
    for m, x in pairs:
        run = run_tool("rscc", "--format", "csv", "--per", per, "--resolution", resolution, m, x)
        assert run.returncode == 0, run.stderr
        expected += [(str(m), str(x), *row) for row in parts_of(run.stdout)]
    assert len(table) == len(expected)
    for got, want in zip(table, expected):
        assert tuple(got)[:9] == want[:9]
        printed = want[9]
        assert np.isnan(got["rscc"]) if printed == "" else got["rscc"] == np.float32(printed)
    assert table.dtype["rscc"] == np.float32 and (per == "none") == (len(table) == len(pairs))


def test_rscc_many_failures_name_the_file(client, tmp_path):
    far = tmp_path / "far.pdb"
    lines = []
    for line in (EXAMPLES / "1LCD_model1.pdb").read_text().splitlines(keepends=True):
        if line.startswith(("ATOM", "HETATM")):
            line = f"{line[:30]}{float(line[30:38]) + 500:8.3f}{line[38:]}"
        lines.append(line)
    far.write_text("".join(lines))
    model = EXAMPLES / "1LCD_model1.pdb"
    cases = [((tmp_path / "missing.mrc", model), FileNotFoundError, "missing.mrc"),
             ((MAP, tmp_path / "missing.pdb"), FileNotFoundError, "missing.pdb"),
             ((MAP, far), ValueError, "far.pdb")]
    for pair, error, name in cases:
        with pytest.raises(error, match=re.escape(name)):
            vd.rscc_many([(MAP, model), pair], client=client)
    with pytest.raises(ValueError):
        vd.rscc_many([(MAP, model)], client=client, per="atom")
