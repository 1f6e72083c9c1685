# simulate --like on a map whose box is a part of its unit cell: the written map passes mrcfile's
# validator, and gemmi reads the same box, cell, axis order and origin as in the input map.
import subprocess

import numpy as np
import pytest

from conftest import EXAMPLES, TOOL

mrcfile = pytest.importorskip("mrcfile")
gemmi = pytest.importorskip("gemmi")


def box_map(path):
    """A 20 x 24 x 28 box of the 60 A cell of the example map, columns along y, rows along z,
    with a Cartesian origin and two labels."""
    with mrcfile.open(EXAMPLES / "1LCD_model1_4A.mrc") as src:
        cut = np.ascontiguousarray(src.data[5:33, 6:30, 7:27].transpose(2, 0, 1))
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(cut.astype(np.float32))
        m.header.mapc, m.header.mapr, m.header.maps = 2, 3, 1
        m.header.nxstart, m.header.nystart, m.header.nzstart = 6, 5, 7
        m.header.mx, m.header.my, m.header.mz = 40, 40, 40
        m.header.cella = (60, 60, 60)
        m.header.origin = (27.0, 4.5, 9.0)
        m.add_label("a box of the example map")
        m.add_label("second label")


def gemmi_view(path):
    m = gemmi.read_ccp4_map(str(path))
    words = [m.header_i32(w) for w in (1, 2, 3, 5, 6, 7, 8, 9, 10, 17, 18, 19)]
    origin = [m.header_float(w) for w in (50, 51, 52)]
    return words, origin, m.grid.unit_cell.parameters, m.grid.shape, m.grid.axis_order


@pytest.mark.skipif(not TOOL, reason="the command-line tool is not known")
def test_simulate_like_writes_on_the_input_box(tmp_path):
    like, out = tmp_path / "box.mrc", tmp_path / "sim.mrc"
    box_map(like)
    run = subprocess.run([TOOL, "simulate", "-q", str(EXAMPLES / "1LCD_model1.pdb"), "-o", str(out), "--like", str(like)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert mrcfile.validate(str(out), print_file=open("/dev/null", "w"))
    assert gemmi_view(out) == gemmi_view(like)
    assert gemmi_view(out)[1] == [27.0, 4.5, 9.0]
    with mrcfile.open(like) as a, mrcfile.open(out) as b:
        assert b.data.shape == a.data.shape
        assert b.data.any()
        def labels(m):
            return [bytes(label).rstrip().decode() for label in m.header.label[: int(m.header.nlabl)]]

        assert labels(b)[:-1] == labels(a)
        assert labels(b)[-1].startswith("vornask ") and labels(b)[-1].endswith("simulate: model density of 1LCD_model1.pdb")
        assert float(b.header.dmax) == float(b.data.max()) and float(b.header.rms) == pytest.approx(float(b.data.std()), rel=1e-5)
