# Hostile arguments: file names in every form, names that are not UTF-8, arrays that hold no
# real numbers, failed writes, thread counts past the cap, spacings that cannot be met, Ctrl-C.
import errno
import os
import pathlib
import shutil
import signal
import threading

import numpy as np
import pytest

import vornask
from conftest import DATA, EXAMPLES

PDB = EXAMPLES / "1LCD_model1.pdb"
MAP = DATA / "density" / "le.mrc"


def path_forms(path):
    """The same file named as str, bytes, pathlib.Path and a custom os.PathLike."""

    class Named:
        def __fspath__(self):
            return os.fspath(path)

    return [os.fspath(path), os.fsencode(path), pathlib.Path(os.fsdecode(path)), Named()]


def test_every_path_form_opens_also_names_that_are_not_utf8(tmp_path):
    odd = os.fsencode(tmp_path) + b"/model_\xff\xfe.pdb"
    shutil.copy(PDB, odd)
    odd_map = os.fsencode(tmp_path) + b"/map_\xe9.mrc"
    shutil.copy(MAP, odd_map)
    ref = vornask.read_structure(PDB)
    for form in path_forms(odd):  # the str form is surrogate-escaped
        m = vornask.read_structure(form)
        assert vornask.rmsd(ref, m) == 0.0
    for form in path_forms(odd_map):
        assert vornask.Map.read(form).density.shape == vornask.Map.read(MAP).density.shape
    out = os.fsencode(tmp_path) + b"/out_\xff"
    for form in path_forms(out):
        for write, back in [(ref.write_pdb, vornask.read_structure), (ref.write_cif, vornask.read_structure),
                            (vornask.Map.read(MAP).write, vornask.Map.read)]:
            if os.path.exists(out):
                os.unlink(out)
            write(form)
            assert back(out) is not None
    # A missing file with such a name is an OSError naming it as os.fsdecode does.
    with pytest.raises(FileNotFoundError) as info:
        vornask.read_structure(os.fsencode(tmp_path) + b"/absent_\xff.pdb")
    assert info.value.filename == os.fsdecode(os.fsencode(tmp_path) + b"/absent_\xff.pdb")
    for bad in [None, 3, ["a.pdb"]]:
        with pytest.raises(TypeError):
            vornask.read_structure(bad)


def test_names_that_are_not_utf8_come_back_replaced(tmp_path):
    lines = []
    for line in PDB.read_bytes().splitlines(keepends=True):
        if line.startswith(b"ATOM  "):
            line = line[:17] + b"\xe9\xff\xfe" + line[20:21] + b"\xff" + line[22:]
        lines.append(line)
    path = tmp_path / "odd_names.pdb"
    path.write_bytes(b"".join(lines))
    m = vornask.read_structure(path)
    chain = m.chains[0]
    assert chain.id == "\ufffd"
    residue = chain.residues[0]
    assert residue.name == "\ufffd" * 3
    assert "\ufffd" in repr(chain) and "\ufffd" in repr(residue)
    assert isinstance(repr(residue.atoms[0]), str)


def test_arrays_that_hold_no_real_numbers_are_refused():
    good = np.zeros((4, 3))
    for bad in [np.zeros((4, 3), dtype=complex), np.zeros((4, 3), dtype=object),
                np.zeros((4, 3), dtype="datetime64[s]"), np.array([["a", "b", "c"]] * 4)]:
        with pytest.raises(TypeError):
            vornask.rmsd(bad, good)
        with pytest.raises(TypeError):
            vornask.rmsd(good, bad)
    assert vornask.rmsd(good.astype(np.int32), good) == 0.0


def test_a_failed_write_is_an_oserror_that_says_cannot_write(tmp_path):
    model = vornask.read_structure(PDB)
    density = vornask.Map.read(MAP)
    writers = [model.write_pdb, model.write_cif, density.write]
    cases = [(tmp_path / "missing" / "x", errno.ENOENT), (tmp_path, errno.EISDIR)]
    if os.path.exists("/dev/full"):
        cases.append(("/dev/full", errno.ENOSPC))
    for write in writers:
        for target, code in cases:
            with pytest.raises(OSError) as info:
                write(target)
            assert not isinstance(info.value, vornask.FileFormatError), (write, target)
            assert info.value.errno == code, (write, target, info.value)
            assert "cannot write" in str(info.value) or info.value.strerror == os.strerror(code), info.value


def test_threads_past_the_cap_and_strings_for_lists_are_refused():
    model = vornask.read_structure(PDB)
    for n in [257, -1, 10**6]:
        with pytest.raises(ValueError):
            vornask.rmsd_matrix([model, model], threads=n)
        with pytest.raises(ValueError):
            vornask.set_threads(n)
    assert vornask.rmsd_matrix([model, model], threads=256).shape == (2, 2)
    for bad in [str(PDB), os.fsencode(PDB), model, 3]:
        with pytest.raises(TypeError):
            vornask.rmsd_matrix(bad)


def test_a_spacing_the_reader_cannot_meet_raises():
    with pytest.raises(ValueError, match="spacing"):
        vornask.Map.read(MAP, spacing=1e-6)
    for bad in [float("nan"), float("inf")]:
        with pytest.raises(ValueError):
            vornask.Map.read(MAP, spacing=bad)
        with pytest.raises(ValueError):
            vornask.Map.read(MAP, resolution=bad)
    assert vornask.Map.read(MAP, spacing=0.5).density.size > vornask.Map.read(MAP).density.size


def test_ctrl_c_interrupts_a_long_matrix():
    model = vornask.read_structure(PDB)
    models = [model] * 3000
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            vornask.rmsd_matrix(models, superpose=True, threads=1)
    finally:
        timer.cancel()


# Long calls of each kind, each far longer than the timer; Ctrl-C ends them between blocks.
LONG_CALLS = {
    "global fit": lambda tmp: vornask.Map.read(EXAMPLES / "1LCD_model1_4A.mrc").fit(
        vornask.read_structure(EXAMPLES / "1LCD_model2.pdb"), search="global", angle_step=4.0),
    "matrix rows to a file": lambda tmp: vornask._core._rmsd_rows_file(
        [PDB] * 2500, 0, 2500, tmp / "rows.txt", superpose=True, threads=1),
    "matrix block": lambda tmp: vornask._core._rmsd_block([PDB] * 2500, [PDB] * 2500, superpose=True, threads=1),
}


@pytest.mark.parametrize("name", sorted(LONG_CALLS))
def test_ctrl_c_interrupts_every_long_call(name, tmp_path):
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            LONG_CALLS[name](tmp_path)
    finally:
        timer.cancel()
    # The module still works after the interruption.
    assert vornask.rmsd(vornask.read_structure(PDB), vornask.read_structure(PDB)) == 0.0
