# Reading structures: the table against gemmi and the tool, the hierarchy, writing, failures.
import os
import subprocess

import numpy as np
import pytest

import vornask
from conftest import DATA, EXAMPLES, TOOL

gemmi = pytest.importorskip("gemmi")

PDB_FIXTURES = ["1A8O.pdb", "2BEG.pdb", "1LCD.pdb", "pept.pdb", "disordered.pdb"]
CIF_FIXTURES = ["cif/1A8O.cif", "cif/2BEG.cif.gz", "cif/1LCD.cif.gz"]


def gemmi_atoms(path):
    """The atoms the reader keeps, as gemmi reads them: ATOM records of the first model without
    hydrogens (column 14 "H") and terminal oxygens."""
    st = gemmi.read_structure(str(path))
    st.setup_entities()
    out = []
    for chain in st[0]:
        for res in chain:
            if res.het_flag != "A":
                continue
            for atom in res:
                padded = atom.padded_name().ljust(4)
                if padded[1:2] == "H" or padded[1:4] == "OXT":
                    continue
                out.append((chain.name, res.seqid.num, res.name, padded, atom.pos.x, atom.pos.y, atom.pos.z,
                            atom.b_iso, atom.occ))
    return out


@pytest.mark.parametrize("name", PDB_FIXTURES + CIF_FIXTURES)
def test_table_matches_gemmi(name):
    model = vornask.read_structure(str(DATA / name))
    ref = gemmi_atoms(DATA / name)
    xyz = model.coordinates()
    assert xyz.dtype == np.float32 and xyz.shape == (len(ref), 3)
    np.testing.assert_allclose(xyz, np.array([r[4:7] for r in ref]), atol=5e-4)
    t = model.atom_table()
    assert {len(v) for v in t.values()} == {len(ref)}
    assert list(t["chain"]) == [r[0] for r in ref]
    assert list(t["residue_number"]) == [r[1] for r in ref]
    assert list(t["residue_name"]) == [r[2] for r in ref]
    assert list(t["atom_name"]) == [r[3] for r in ref]
    np.testing.assert_allclose(t["b"], [r[7] for r in ref], atol=5e-3)
    np.testing.assert_allclose(t["occupancy"], [r[8] for r in ref], atol=5e-3)


@pytest.mark.parametrize("name", PDB_FIXTURES)
def test_hierarchy_agrees_with_the_table(name):
    model = vornask.read_structure(str(DATA / name))
    t = model.atom_table()
    rows = []
    for chain in model.chains:
        for res in chain.residues:
            for atom in res.atoms:
                rows.append((chain.id, res.num, res.icode, res.name, atom.name, atom.b, tuple(atom.xyz)))
    assert len(rows) == model.atom_count
    assert [r[0] for r in rows] == list(t["chain"])
    assert [r[1] for r in rows] == list(t["residue_number"])
    assert [r[2] for r in rows] == list(t["insertion_code"])
    assert [r[4] for r in rows] == list(t["atom_name"])
    np.testing.assert_array_equal(np.array([r[6] for r in rows], dtype=np.float32), model.coordinates())
    assert sum(len(c) for c in model.chains) == model.residue_count


def test_selections_and_the_reader_rules(tmp_path):
    lines = [
        "ATOM      1  N   GLY A   6       1.000   2.000   3.000  0.50 11.00           N",
        "ATOM      2  CA  GLY A   6       1.500   2.500   3.500  0.75 12.00           C",
        "ATOM      3  CA AALA A   7A      4.000   5.000   6.000  0.60 13.00           C",
        "ATOM      4  H   ALA A   7A      0.000   0.000   0.000  1.00 14.00           H",
        "ATOM      5  CB BALA B   7A      7.000   8.000   9.000  0.40",
        "ATOM      6  O   SER B   9      -2.000  -3.000  -4.000  1.00 15.00           O",
    ]
    path = tmp_path / "awkward.pdb"
    path.write_text("\n".join(lines) + "\n")
    model = vornask.read_structure(str(path))
    # Residue 7 moves to chain B with the chain change inside it; the 60-column line keeps the
    # previous B; the hydrogen is dropped (and kept on request).
    assert [(c.id, [r.num for r in c.residues]) for c in model.chains] == [("A", [6]), ("B", [7, 9])]
    assert [r.code for c in model.chains for r in c.residues] == ["G", "", "S"]
    np.testing.assert_array_equal(model.atom_table()["b"], [11, 12, 13, 13, 15])
    assert vornask.read_structure(str(path), keep_hydrogens=True).atom_count == 6
    for atoms, n in [("ca", 2), ("backbone", 4), ("heavy", 5), ("all", 5)]:
        assert model.coordinates(atoms=atoms).shape == (n, 3)
    np.testing.assert_array_equal(model.coordinates("ca"), [[1.5, 2.5, 3.5], [4, 5, 6]])
    with pytest.raises(ValueError, match="atoms"):
        model.coordinates(atoms="CA")


def test_write_cif_reads_back_here_and_in_gemmi(tmp_path):
    model = vornask.read_structure(str(DATA / "cif" / "2BEG.cif.gz"))
    out = tmp_path / "written.cif"
    model.write_cif(str(out))
    back = vornask.read_structure(str(out))
    np.testing.assert_array_equal(back.coordinates(), model.coordinates())
    for key in ("chain", "residue_number", "atom_name", "b"):
        np.testing.assert_array_equal(back.atom_table()[key], model.atom_table()[key])
    assert gemmi.read_structure(str(out))[0].count_atom_sites() == model.atom_count
    # The PDB form of the entry gives the same atoms.
    pdb = vornask.read_structure(str(DATA / "2BEG.pdb"))
    np.testing.assert_array_equal(pdb.coordinates(), model.coordinates())
    with pytest.raises(OSError):
        model.write_cif(str(tmp_path / "missing" / "x.cif"))
    with pytest.raises(OSError, match="keep_hydrogens"):
        vornask.read_structure(str(out), keep_hydrogens=True)


def test_write_pdb_round_trip_and_set_coordinates(tmp_path):
    model = vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"))
    shifted = model.copy()
    shifted.set_coordinates(model.coordinates() + np.float32(1.0))
    out = tmp_path / "shifted.pdb"
    shifted.write_pdb(str(out))
    back = vornask.read_structure(str(out))
    np.testing.assert_allclose(back.coordinates(), model.coordinates() + 1.0, atol=6e-4)
    assert list(back.atom_table()["atom_name"]) == list(model.atom_table()["atom_name"])
    # The original is untouched by the copy's change.
    np.testing.assert_array_equal(model.coordinates(), vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb")).coordinates())
    with pytest.raises(ValueError):
        shifted.set_coordinates(np.zeros((3, 3)))
    with pytest.raises(OSError) as err:
        model.write_pdb(str(tmp_path / "no" / "such" / "dir.pdb"))
    assert "dir.pdb" in str(err.value)


@pytest.mark.skipif(not TOOL, reason="the command-line tool is not known")
def test_ca_coordinates_are_what_the_tool_measures(tmp_path):
    # The tool's value on the two example models equals the divisor rule on our coordinates.
    a = vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"))
    b = vornask.read_structure(str(EXAMPLES / "1LCD_model2.pdb"))
    ca, cb = a.coordinates("ca"), b.coordinates("ca")
    n = min(len(ca), len(cb))
    d = ca[:n] - cb[:n]
    sum_sq = np.float32(0)
    for row in d:
        dist = np.sqrt(np.float32(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]), dtype=np.float32)
        sum_sq = np.float32(sum_sq + dist * dist)
    expected = float(np.sqrt(np.float32(sum_sq / np.float32(a.residue_count))))
    out = subprocess.run([TOOL, str(EXAMPLES / "1LCD_model1.pdb"), str(EXAMPLES / "1LCD_model2.pdb")],
                         capture_output=True, text=True, check=True).stdout
    assert out.strip() == "%g" % expected


def test_failures_raise_oserror_with_the_file_name(tmp_path):
    with pytest.raises(FileNotFoundError) as err:
        vornask.read_structure(str(tmp_path / "missing.pdb"))
    assert err.value.filename == str(tmp_path / "missing.pdb")
    with pytest.raises(IsADirectoryError):
        vornask.read_structure(str(tmp_path))
    for name in ["cif/4Q9R_min.cif", "cif/1MOM_min.cif"]:
        with pytest.raises(OSError, match="_atom_site"):
            vornask.read_structure(str(DATA / name))
    damaged = {
        "empty.pdb": b"",
        "broken.cif": b"data_x\nloop_\n_atom_site.group_PDB\n_atom_site.Cartn_x\nATOM 'unterminated\n",
        "truncated.pdb.gz": __import__("gzip").compress(b"ATOM      1  N   GLY A   1       1.000   2.000   3.000\n" * 50)[:-12],
        "binary.pdb": bytes(range(256)) * 8,
        "hetatm.pdb": b"HETATM    1  O   HOH A   1       0.000   0.000   0.000  1.00 10.00           O\n",
    }
    for name, content in damaged.items():
        path = tmp_path / name
        path.write_bytes(content)
        with pytest.raises(OSError) as err:
            vornask.read_structure(str(path))
        assert err.value.filename == str(path) and str(path) in str(err.value)
