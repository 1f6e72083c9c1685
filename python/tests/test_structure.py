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


# Reading option sets, each checked against gemmi's reading of the same file.
OPTION_SETS = [{}, {"hetatm": False}, {"altloc": "all"}, {"altloc": "A"}, {"hydrogens": True},
               {"model": 2}, {"model": 3, "hydrogens": True, "hetatm": False}]


def gemmi_atoms(path, model=1, hetatm=True, altloc="first", hydrogens=False):
    """The atoms of the file as gemmi reads them under the same options (its chain parts as it
    groups them: the comparison does not depend on the order)."""
    st = gemmi.read_structure(str(path))
    if not hydrogens:
        st.remove_hydrogens()
    if altloc == "first":
        st.remove_alternative_conformations()
    if model > len(st):
        return None
    out = []
    for chain in st[model - 1]:
        for res in chain:
            if not hetatm and res.het_flag == "H":
                continue
            for a in res:
                if altloc not in ("first", "all") and a.altloc not in ("\0", altloc):
                    continue
                # gemmi clears the letters it keeps with "first"; the table keeps them as read.
                alt = "" if altloc == "first" else a.altloc.replace("\0", "")
                out.append((res.het_flag, chain.name, res.seqid.num, res.seqid.icode.strip(), res.name, a.name, alt,
                            a.element.name.upper(), round(a.pos.x, 3), round(a.pos.y, 3), round(a.pos.z, 3),
                            round(a.occ, 2), round(a.b_iso, 2)))
    return out


def table_atoms(m, altloc="first", **_):
    t = m.atom_table()
    xyz = m.coordinates(atoms="all")
    return [("H" if t["record"][i] == "HETATM" else "A", t["chain"][i], int(t["residue_number"][i]),
             t["residue_icode"][i], t["residue_name"][i], t["name"][i].strip(),
             "" if altloc == "first" else t["altloc"][i].strip(), t["element"][i], round(float(xyz[i][0]), 3),
             round(float(xyz[i][1]), 3), round(float(xyz[i][2]), 3), round(float(t["occupancy"][i]), 2),
             round(float(t["b"][i]), 2)) for i in range(m.atom_count)]


@pytest.mark.parametrize("opts", OPTION_SETS, ids=lambda o: ",".join(f"{k}={v}" for k, v in o.items()) or "default")
@pytest.mark.parametrize("name", PDB_FIXTURES + CIF_FIXTURES)
def test_table_matches_gemmi(name, opts):
    ref = gemmi_atoms(DATA / name, **opts)
    if ref is None:  # a model the file does not have
        with pytest.raises(OSError, match="model"):
            vornask.read_structure(str(DATA / name), **opts)
        return
    model = vornask.read_structure(str(DATA / name), **opts)
    t = model.atom_table()
    assert {len(v) for v in t.values()} == {len(ref)}
    assert sorted(table_atoms(model, **opts)) == sorted(ref)
    assert set(t["model_number"]) == {opts.get("model", 1)}


@pytest.mark.parametrize("name", PDB_FIXTURES)
def test_hierarchy_agrees_with_the_table(name):
    model = vornask.read_structure(str(DATA / name))
    t = model.atom_table()
    rows = []
    for chain in model.chains:
        for res in chain.residues:
            for atom in res.atoms:
                rows.append((chain.id, res.number, res.icode, res.name, atom.name, atom.b, tuple(atom.xyz)))
    assert len(rows) == model.atom_count
    assert [r[0] for r in rows] == list(t["chain"])
    assert [r[1] for r in rows] == list(t["residue_number"])
    assert [r[2] for r in rows] == list(t["residue_icode"])
    assert [r[4] for r in rows] == list(t["name"])
    np.testing.assert_array_equal(np.array([r[6] for r in rows], dtype=np.float32), model.coordinates(atoms="all"))
    assert sum(len(c) for c in model.chains) == model.residue_count


def test_selections_and_the_faithful_grouping(tmp_path):
    lines = [
        "ATOM      1  N   GLY A   6       1.000   2.000   3.000  0.50 11.00           N",
        "ATOM      2  CA  GLY A   6       1.500   2.500   3.500  0.75 12.00           C",
        "ATOM      3  CA AALA A   7A      4.000   5.000   6.000  0.60 13.00           C",
        "ATOM      4  H   ALA A   7A      0.000   0.000   0.000  1.00 14.00           H",
        "ATOM      5  CB BALA B   7A      7.000   8.000   9.000  0.40",
        "ATOM      6  O   SER B   9      -2.000  -3.000  -4.000  1.00 15.00           O",
        "HETATM    7 ZN    ZN B 101       1.000   1.000   1.000  1.00 20.00          ZN2+",
    ]
    path = tmp_path / "awkward.pdb"
    path.write_text("\n".join(lines) + "\n")
    model = vornask.read_structure(str(path))
    # The chain change inside residue 7A starts a chain and a residue; the hydrogen is dropped
    # (and kept on request); a line without B factor columns has B 0.
    assert [(c.id, [(r.number, r.icode) for r in c]) for c in model] == [
        ("A", [(6, ""), (7, "A")]), ("B", [(7, "A"), (9, ""), (101, "")])]
    assert [r.code for c in model for r in c] == ["G", "A", "A", "S", ""]
    t = model.atom_table()
    np.testing.assert_array_equal(t["b"], [11, 12, 13, 0, 15, 20])
    assert list(t["record"]) == ["ATOM"] * 5 + ["HETATM"]
    assert list(t["element"]) == ["N", "C", "C", "C", "O", "ZN"] and t["charge"][-1] == 2
    assert vornask.read_structure(str(path), hydrogens=True).atom_count == 7
    # Heavy atoms are told by element: 1LCD's hydrogens named from column 13 (H5'1) are left out.
    with_h = vornask.read_structure(str(DATA / "1LCD.pdb"), hydrogens=True)
    heavy = int(np.sum(~np.isin(with_h.atom_table()["element"], ["H", "D"])))
    assert heavy < with_h.atom_count and with_h.coordinates("heavy").shape == (heavy, 3)
    assert vornask.read_structure(str(path), hetatm=False).atom_count == 5
    for atoms, n in [("ca", 2), ("backbone", 4), ("heavy", 6), ("all", 6)]:
        assert model.coordinates(atoms=atoms).shape == (n, 3)
    np.testing.assert_array_equal(model.coordinates("ca"), [[1.5, 2.5, 3.5], [4, 5, 6]])
    with pytest.raises(ValueError, match="atoms"):
        model.coordinates(atoms="CA")
    with pytest.raises(ValueError, match="altloc"):
        vornask.read_structure(str(path), altloc="AB")


def test_insertion_codes_waters_and_indexing(tmp_path):
    # Residues 60, 60A, 60B, 60C are four residues, and the waters rows of their own.
    lines = []
    for k, icode in enumerate(" ABC"):
        lines.append("ATOM  %5d  CA  PRO U  60%s   %8.3f   0.000   0.000  1.00 10.00           C" % (k + 1, icode, 3.8 * k))
    for k in range(3):
        lines.append("HETATM%5d  O   HOH U %3d    %8.3f   5.000   0.000  1.00 10.00           O" % (k + 5, 301 + k, k))
    path = tmp_path / "icodes.pdb"
    path.write_text("\n".join(lines) + "\n")
    model = vornask.read_structure(str(path))
    assert model.residue_count == 7
    assert vornask.read_structure(str(path), hetatm=False).residue_count == 4
    chain = model[0]
    assert [r.icode for r in chain][:4] == ["", "A", "B", "C"]
    assert chain[-1].name == "HOH" and chain[-1][0].record == "HETATM" and chain[-1][0].element == "O"
    assert model[-1].id == "U" and len(chain[1]) == 1 and chain[1][0].name == " CA "
    rows = model.residue_table()
    assert list(rows["icode"][:4]) == ["", "A", "B", "C"]
    with pytest.raises(IndexError):
        model[1]
    with pytest.raises(IndexError):
        chain[7]


def test_models_pickle_with_every_column(tmp_path):
    import multiprocessing
    import pickle

    model = vornask.read_structure(str(DATA / "cif" / "2BEG.cif.gz"), model=3, hydrogens=True)
    back = pickle.loads(pickle.dumps(model))
    for key, column in model.atom_table().items():
        np.testing.assert_array_equal(back.atom_table()[key], column)
    assert back.source == model.source and len(back) == len(model)
    assert vornask.rmsd(back, model, atoms="all") == 0
    with multiprocessing.get_context("spawn").Pool(1) as pool:
        assert pool.apply(len, (model,)) == len(model)
    fresh = vornask.Model.__new__(vornask.Model)
    with pytest.raises(ValueError, match="state"):
        fresh.__setstate__((1, "x", [b""] * 19, ["A"], []))


def test_damaged_records_name_their_line(tmp_path):
    good = "ATOM      1  CA  GLY A   1       1.000   2.000   3.000  1.00 10.00           C"
    cases = {
        "cut.pdb": good + "\n" + good[:40] + "\n",
        "nested.pdb": "MODEL        1\n" + good + "\nMODEL        2\n" + good + "\nENDMDL\n",
        "nan.cif": "data_x\nloop_\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.label_comp_id\n"
                   "_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
                   "_atom_site.Cartn_z\n1 CA GLY A 1 1.0 abc 3.0\n",
    }
    expected = {"cut.pdb": "line 2", "nested.pdb": "line 3", "nan.cif": "line 11"}
    for name, text in cases.items():
        path = tmp_path / name
        path.write_text(text)
        with pytest.raises(OSError, match=expected[name]):
            vornask.read_structure(str(path))


def test_write_cif_reads_back_here_and_in_gemmi(tmp_path):
    model = vornask.read_structure(str(DATA / "cif" / "2BEG.cif.gz"))
    out = tmp_path / "written.cif"
    model.write_cif(str(out))
    back = vornask.read_structure(str(out))
    np.testing.assert_array_equal(back.coordinates(atoms="all"), model.coordinates(atoms="all"))
    for key in ("chain", "residue_number", "name", "b"):
        np.testing.assert_array_equal(back.atom_table()[key], model.atom_table()[key])
    assert gemmi.read_structure(str(out))[0].count_atom_sites() == model.atom_count
    # The PDB form of the entry gives the same atoms.
    pdb = vornask.read_structure(str(DATA / "2BEG.pdb"))
    np.testing.assert_array_equal(pdb.coordinates(atoms="all"), model.coordinates(atoms="all"))
    with pytest.raises(OSError):
        model.write_cif(str(tmp_path / "missing" / "x.cif"))


def test_write_pdb_round_trip_and_set_coordinates(tmp_path):
    model = vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"))
    shifted = model.copy()
    shifted.set_coordinates(model.coordinates(atoms="all") + np.float32(1.0))
    out = tmp_path / "shifted.pdb"
    shifted.write_pdb(str(out))
    back = vornask.read_structure(str(out))
    np.testing.assert_allclose(back.coordinates(atoms="all"), model.coordinates(atoms="all") + 1.0, atol=6e-4)
    assert list(back.atom_table()["name"]) == list(model.atom_table()["name"])
    # The original is untouched by the copy's change.
    np.testing.assert_array_equal(model.coordinates(atoms="all"), vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb")).coordinates(atoms="all"))
    with pytest.raises(ValueError):
        shifted.set_coordinates(np.zeros((3, 3)))
    with pytest.raises(OSError) as err:
        model.write_pdb(str(tmp_path / "no" / "such" / "dir.pdb"))
    assert "dir.pdb" in str(err.value)


@pytest.mark.skipif(not TOOL, reason="the command-line tool is not known")
def test_ca_coordinates_are_what_the_tool_measures(tmp_path):
    # The tool's value on the two example models equals the divisor rule on our coordinates (the
    # tool reads ATOM records only).
    a = vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"), hetatm=False)
    b = vornask.read_structure(str(EXAMPLES / "1LCD_model2.pdb"), hetatm=False)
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
    }
    for name, content in damaged.items():
        path = tmp_path / name
        path.write_bytes(content)
        with pytest.raises(OSError) as err:
            vornask.read_structure(str(path))
        assert err.value.filename == str(path) and str(path) in str(err.value)
    # HETATM records only: read, unless they are left out.
    path = tmp_path / "hetatm.pdb"
    path.write_bytes(b"HETATM    1  O   HOH A   1       0.000   0.000   0.000  1.00 10.00           O\n")
    assert vornask.read_structure(str(path)).residue_count == 1
    with pytest.raises(OSError, match="no atoms are kept"):
        vornask.read_structure(str(path), hetatm=False)
