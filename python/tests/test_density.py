# Density maps: loading, the zero-copy grid view, writing read back by mrcfile, simulation, threads.
import json
import subprocess
import threading
import time

import numpy as np
import pytest

import vornask
from conftest import DATA, EXAMPLES, TOOL

mrcfile = pytest.importorskip("mrcfile")


def test_density_is_a_view_of_the_map():
    m = vornask.Map.read(str(DATA / "density" / "le.mrc"))
    a, b = m.density, m.density
    assert a.dtype == np.float32 and a.shape == tuple(reversed(m.extent))
    assert np.shares_memory(a, b)
    assert a.base is m or a.base is b.base
    # The view stays valid after the Python name of the map is gone: it keeps the map alive.
    del m
    a[...] = 1.5
    assert float(a.sum()) == 1.5 * a.size


def test_byte_orders_read_alike_and_match_mrcfile():
    le = vornask.Map.read(str(DATA / "density" / "le.mrc"))
    be = vornask.Map.read(str(DATA / "density" / "be.mrc"))
    np.testing.assert_array_equal(le.density, be.density)
    with mrcfile.open(str(DATA / "density" / "le.mrc"), permissive=True) as f:
        # A P1 map that is already a whole cell in file order loads as it is stored.
        if f.data.shape == le.density.shape and not f.header.nsymbt:
            np.testing.assert_array_equal(le.density, f.data)


def test_changes_through_numpy_are_what_write_writes(tmp_path):
    m = vornask.Map.from_cell(cell=(20.0, 24.0, 28.0), cell_grid=(10, 12, 14))
    assert m.density.shape == (14, 12, 10)
    assert m.extent == (10, 12, 14) and m.cell_grid == (10, 12, 14)
    np.testing.assert_allclose(m.voxel_size, [2.0, 2.0, 2.0])
    rng = np.random.default_rng(7)
    values = rng.normal(size=m.density.shape).astype(np.float32)
    m.density[...] = values
    out = tmp_path / "written.mrc"
    m.write(str(out))
    with mrcfile.open(str(out)) as f:
        np.testing.assert_array_equal(f.data, values)
        np.testing.assert_allclose([f.voxel_size.x, f.voxel_size.y, f.voxel_size.z], [2.0, 2.0, 2.0])
    back = vornask.Map.read(str(out))
    np.testing.assert_array_equal(back.density, values)


def test_simulated_density_correlates_with_itself():
    model = vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"))
    xyz = model.coordinates(atoms="all")
    lo = xyz.min(axis=0) - 5
    shifted = model.copy()
    shifted.set_coordinates(xyz - lo)
    size = (xyz.max(axis=0) - lo + 5).astype(float)
    grid = tuple(int(s / 1.5) for s in size)
    m = vornask.Map.from_cell(cell=tuple(size), cell_grid=grid, resolution=4.0)
    rho, mask = m.simulate(shifted, mask_blur=0.0)
    assert rho.shape == mask.shape == m.density.shape
    assert set(np.unique(mask)) <= {0.0, 1.0} and mask.sum() > 0
    assert rho.max() > 0
    m.density[...] = rho
    assert m.rscc(rho, mask) == pytest.approx(1.0, abs=1e-5)
    noisy = rho + np.random.default_rng(1).normal(scale=rho.std(), size=rho.shape).astype(np.float32)
    m.density[...] = noisy
    assert 0.2 < m.rscc(rho, mask) < 0.95
    with pytest.raises(ValueError, match="shape"):
        m.rscc(rho[1:], mask)


def test_long_calls_release_the_interpreter_lock():
    model = vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"))
    xyz = model.coordinates(atoms="all")
    shifted = model.copy()
    shifted.set_coordinates(xyz - xyz.min(axis=0) + 5)
    m = vornask.Map.from_cell(cell=(60.0, 60.0, 60.0), cell_grid=(120, 120, 120), resolution=3.0)
    span = {}

    def work():
        span["start"] = time.perf_counter()
        for _ in range(3):
            m.simulate(shifted, mask_blur=2.0)
        span["end"] = time.perf_counter()

    worker = threading.Thread(target=work)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    start, end = span["start"], span["end"]
    middle = [t for t in ticks if start + 0.25 * (end - start) < t < start + 0.75 * (end - start)]
    # With the lock held during the calls this thread could not have run in their middle at all.
    assert middle, "the main thread did not run while simulate ran"


def test_map_failures(tmp_path):
    with pytest.raises(FileNotFoundError):
        vornask.Map.read(str(tmp_path / "missing.mrc"))
    for name in ["truncated.mrc", "toolong.mrc"]:
        path = DATA / "density" / name
        try:
            vornask.Map.read(str(path))
        except OSError as err:
            assert err.filename == str(path)
    junk = tmp_path / "junk.mrc"
    junk.write_bytes(b"\0" * 100)
    with pytest.raises(OSError) as err:
        vornask.Map.read(str(junk))
    assert err.value.filename == str(junk)
    with pytest.raises(ValueError):
        vornask.Map.from_cell(cell=(10, 10), cell_grid=(4, 4, 4))
    with pytest.raises(ValueError):
        vornask.Map.from_cell(cell=(10, 10, 10), cell_grid=(0, 4, 4))
    m = vornask.Map.from_cell(cell=(10, 10, 10), cell_grid=(4, 4, 4))
    with pytest.raises(OSError):
        m.write(str(tmp_path / "no" / "dir.mrc"))


def placed_model_and_map(tmp_path):
    """1LCD model 1 moved into a box, and a noisy map of its own density written to a file."""
    model = vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"))
    xyz = model.coordinates(atoms="all")
    placed = model.copy()
    placed.set_coordinates(xyz - xyz.min(axis=0) + 5)
    size = xyz.max(axis=0) - xyz.min(axis=0) + 10
    m = vornask.Map.from_cell(cell=tuple(map(float, size)), cell_grid=tuple(int(s / 1.5) for s in size), resolution=4.0)
    rho, _ = m.simulate(placed)
    m.density[...] = rho + np.random.default_rng(0).normal(scale=rho.std(), size=rho.shape)
    model_path, map_path = tmp_path / "placed.pdb", tmp_path / "placed.mrc"
    placed.write_pdb(str(model_path))
    m.write(str(map_path))
    return model_path, map_path


@pytest.mark.skipif(not TOOL, reason="the command-line tool is not known")
def test_rscc_per_residue_equals_the_rscc_command(tmp_path):
    model_path, map_path = placed_model_and_map(tmp_path)
    run = subprocess.run([TOOL, "rscc", "--format", "json", "--resolution", "4", str(map_path), str(model_path)],
                         capture_output=True, text=True, check=True)
    start = run.stdout.index("{\n") if not run.stdout.startswith("{") else 0
    expected, _ = json.JSONDecoder().raw_decode(run.stdout[start:])
    m = vornask.Map.read(str(map_path), resolution=4.0)
    model = vornask.read_structure(str(model_path))
    rho, mask = m.simulate(model)
    assert np.float32(m.rscc(rho, mask)) == np.float32(expected["rscc"])
    table = m.rscc_per_residue(model)
    rows = expected["residues"]
    assert len(rows) == len(table["rscc"]) == model.residue_count
    assert list(table["number"]) == [r["number"] for r in rows]
    assert list(table["atoms"]) == [r["atoms"] for r in rows]
    assert list(table["voxels"]) == [r["voxels"] for r in rows]
    np.testing.assert_array_equal(table["rscc"], np.array([r["rscc"] for r in rows], dtype=np.float32))
    assert 0.5 < np.nanmean(table["rscc"]) < 1.0
