# One vocabulary: the renamed arguments and properties, their earlier spellings, units and
# integer widths, and the type stub against the module.
import ast
import inspect
import pathlib
import pickle
import re
import subprocess
import warnings

import numpy as np
import pytest

import vornask
from conftest import EXAMPLES, TOOL

STUB = pathlib.Path(vornask.__file__).with_name("__init__.pyi")


@pytest.fixture(scope="module")
def model():
    return vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"))


def small_map():
    return vornask.Map.from_cell((60.0, 60.0, 60.0), (20, 20, 20), resolution=4.0)


def no_warning(call):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return call()


def deprecated(call, new):
    with pytest.warns(DeprecationWarning, match=re.escape(new)) as caught:
        value = call()
    assert len(caught) == 1
    return value


OLD_KEYWORDS = [
    # (call with keyword arguments, old spellings, current spellings)
    (lambda m, **kw: small_map().simulate(m, **kw)[0], {"blur": 2.0}, {"mask_blur": 2.0}),
    (lambda m, **kw: small_map().simulate(m, **kw)[1], {"blur": 2.0}, {"mask_blur": 2.0}),
    (lambda m, **kw: small_map().simulate(m, **kw)[1], {"force_mask": 3.0}, {"mask_radius": 3.0}),
    (lambda m, **kw: vornask.Map.read(str(EXAMPLES / "1LCD_model1_4A.mrc")).rscc_per_residue(m, **kw)["rscc"],
     {"force_mask": 3.0}, {"mask_radius": 3.0}),
    (lambda m, **kw: vornask.Map.from_cell((20.0, 24.0, 28.0), **kw).origin,
     {"grid": (10, 12, 14), "origin": (2, -3, 4)}, {"cell_grid": (10, 12, 14), "origin_index": (2, -3, 4)}),
]


@pytest.mark.parametrize("call,old,new", OLD_KEYWORDS)
def test_earlier_keywords_give_the_same_result_with_a_deprecation_warning(model, call, old, new):
    current = no_warning(lambda: call(model, **new))
    with pytest.warns(DeprecationWarning) as caught:
        earlier = call(model, **old)
    assert len(caught) == len(old)
    for name, w in zip(new, caught):
        assert f"use {name}=" in str(w.message)
    np.testing.assert_array_equal(earlier, current)
    with pytest.raises(TypeError, match="not both"):
        call(model, **old, **new)


def test_earlier_properties_and_the_default_atoms_of_coordinates(model):
    m = small_map()
    assert deprecated(lambda: m.grid, "Map.extent") == m.extent == (20, 20, 20)
    assert deprecated(lambda: m.symmetry_count, "Map.symmetry_operators") == m.symmetry_operators == 0
    residue = model[0][3]
    assert deprecated(lambda: residue.num, "Residue.number") == residue.number
    assert deprecated(lambda: residue[0].model, "Atom.model_number") == residue[0].model_number == 1
    every = deprecated(lambda: model.coordinates(), 'pass atoms="all"')
    np.testing.assert_array_equal(every, no_warning(lambda: model.coordinates(atoms="all")))
    assert every.shape == (model.atom_count, 3)
    assert no_warning(lambda: model.coordinates(atoms="ca")).shape[0] < model.atom_count


# The dict tables: (table, earlier key, current key).
EARLIER_KEYS = [
    ("atom_table", "insertion_code", "residue_icode"),
    ("atom_table", "atom_name", "name"),
    ("atom_table", "model", "model_number"),
    ("residue_table", "residue_number", "number"),
    ("residue_table", "insertion_code", "icode"),
    ("residue_table", "residue_name", "name"),
    ("residue_table", "atom_count", "atoms"),
    ("rscc_per_residue", "residue_number", "number"),
    ("rscc_per_residue", "insertion_code", "icode"),
    ("rscc_per_residue", "residue_name", "name"),
    ("rscc_per_residue", "atom_count", "atoms"),
    ("rscc_per_residue", "voxel_count", "voxels"),
]


@pytest.fixture(scope="module")
def dict_tables(model):
    return {"atom_table": model.atom_table(), "residue_table": model.residue_table(),
            "rscc_per_residue": vornask.Map.read(str(EXAMPLES / "1LCD_model1_4A.mrc")).rscc_per_residue(model)}


@pytest.mark.parametrize("table,old,new", EARLIER_KEYS)
def test_earlier_table_keys_read_the_same_field_with_a_warning(dict_tables, table, old, new):
    t = dict_tables[table]
    current = no_warning(lambda: t[new])
    assert deprecated(lambda: t[old], f'use ["{new}"]') is current
    assert deprecated(lambda: t.get(old), f'use ["{new}"]') is current
    assert deprecated(lambda: old in t, f'use ["{new}"]')
    # Only the current keys are listed; a pickled table keeps the earlier key.
    assert old not in list(t) and old not in t.keys() and len(t) == len(list(t))
    back = pickle.loads(pickle.dumps(t))
    assert type(back) is type(t)
    np.testing.assert_array_equal(deprecated(lambda: back[old], f'use ["{new}"]'), current)
    with pytest.raises(KeyError):
        t["no_such_field"]
    assert t.get("no_such_field", 7) == 7 and "no_such_field" not in t


def test_table_fields_are_named_as_the_attributes_and_the_command_columns(model, dict_tables):
    atoms = [(r, a) for c in model for r in c for a in r]
    at, rt = dict_tables["atom_table"], dict_tables["residue_table"]
    # The atom table: the atom's fields as the Atom attributes, its residue's with residue_.
    for key in ("name", "altloc", "element", "charge", "serial", "b", "occupancy", "model_number", "record"):
        assert list(at[key]) == [getattr(a, key) for _, a in atoms], key
    for key in ("number", "icode", "name"):
        assert list(at["residue_" + key]) == [getattr(r, key) for r, _ in atoms], key
    residues = [r for c in model for r in c]
    for key in ("number", "icode", "name", "code"):
        assert list(rt[key]) == [getattr(r, key) for r in residues], key
    assert list(rt["atoms"]) == [len(r.atoms) for r in residues]
    # Per-residue tables share the rscc command's columns and score's per-residue fields.
    per_residue = ["chain", "number", "icode", "name"]
    assert list(dict_tables["rscc_per_residue"]) == per_residue + ["atoms", "voxels", "rscc"]
    assert list(rt)[:4] == per_residue
    assert list(vornask.score(model, model, per_residue=True)["residues"].dtype.names)[:4] == per_residue
    # A blank insertion code is "" in every table.
    assert {""} == set(rt["icode"]) == set(dict_tables["rscc_per_residue"]["icode"]) == set(at["residue_icode"])


def test_residue_name_is_the_files_and_code_the_one_letter(model):
    names = [(r.name, r.code) for r in model[2]][:3]
    assert names == [(vornask.residue_name(c), c) for _, c in names]
    assert all(len(n) == 3 and len(c) == 1 for n, c in names)


@pytest.mark.parametrize("cell,angles", [((20.0, 24.0, 28.0), (90.0, 90.0, 90.0)),
                                         ((30.0, 32.0, 40.0), (80.0, 95.0, 110.0))])
def test_origin_is_in_angstrom_and_origin_index_in_grid_intervals(cell, angles):
    grid, index = (10, 16, 20), (2, -3, 4)
    m = vornask.Map.from_cell(cell, grid, angles=angles, origin_index=index)
    np.testing.assert_array_equal(m.origin_index, np.array(index, dtype=np.float32))
    assert m.origin.dtype == np.float64
    # The frame of frac_to_cart (a float matrix, so only nearly).
    expected = m.frac_to_cart.astype(np.float64) @ (np.array(index, dtype=np.float64) / grid)
    np.testing.assert_allclose(m.origin, expected, rtol=0, atol=1e-5)
    if angles == (90.0, 90.0, 90.0):
        # Whole voxels of an orthogonal cell: exactly index times voxel edge.
        np.testing.assert_array_equal(m.origin, [4.0, -4.5, 5.6])


@pytest.mark.skipif(not TOOL, reason="needs the vornask program")
def test_b_add_is_the_commands_b_add(model, tmp_path):
    out = tmp_path / "b.mrc"
    # 1 A voxels at 2 A: the B factors, not the grid, set the widths.
    subprocess.run([TOOL, "simulate", str(EXAMPLES / "1LCD_model1.pdb"), "-o", str(out), "--cell", "60", "60", "60",
                    "--cell-grid", "60", "60", "60", "--resolution", "2", "--b-add", "80", "-q"], check=True)
    import mrcfile
    with mrcfile.open(str(out)) as f:
        written = np.array(f.data)
    fine = vornask.Map.from_cell((60.0, 60.0, 60.0), (60, 60, 60), resolution=2.0)
    rho, _ = fine.simulate(model, b_add=80.0)
    np.testing.assert_array_equal(rho, written)
    assert not np.array_equal(fine.simulate(model)[0], written)


def test_counts_and_indices_are_int64_everywhere(model):
    tables = {
        "atom_table": model.atom_table(),
        "residue_table": model.residue_table(),
        "rscc_per_residue": vornask.Map.read(str(EXAMPLES / "1LCD_model1_4A.mrc")).rscc_per_residue(model),
    }
    rows = vornask.score(model, model, per_residue=True)["residues"]
    tables["score residues"] = {name: rows[name] for name in rows.dtype.names}
    counts = {"atoms", "voxels", "residue_index", "chain_index", "considered", "preserved"}
    seen = set()
    for where, table in tables.items():
        for name, column in table.items():
            if name in counts:
                seen.add(name)
                assert column.dtype == np.int64, f"{where}[{name}] is {column.dtype}"
    assert seen == counts
    d = vornask.rmsd(model, model, details=True, divisor="reference")
    assert type(d["divisor"]) is int and type(d["pairs"]) is int
    assert d["divisor"] == model.residue_count
    assert type(vornask.rmsd(model, model, details=True)["divisor"]) is int


# ---- the type stub ----

def stub_tree():
    return ast.parse(STUB.read_text(), filename=str(STUB))


def defined_names(body):
    names = set()
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(t.id for t in node.targets if isinstance(t, ast.Name))
    return names


# Names the stub defines for its own annotations, not names of the module.
STUB_ALIASES = {"ArrayLike", "Vec3", "AtomSet", "Selection", "Match", "ChainPairing", "Divisor", "ScoreAtoms",
                "Altloc", "FitSearch", "FitBodies", "SseMethod", "HbondMethod"}


def test_the_stub_names_exactly_the_public_names_of_the_module():
    tree = stub_tree()
    stubbed = defined_names(tree.body) - STUB_ALIASES
    public = {n for n in dir(vornask) if not n.startswith("_") or n in ("__version__", "__all__")}
    public -= {n for n in public if inspect.ismodule(getattr(vornask, n))}
    assert stubbed == public
    for node in tree.body:
        if not isinstance(node, ast.ClassDef):
            continue
        cls = getattr(vornask, node.name)
        members = {n for n in dir(cls) if not n.startswith("_")}
        if issubclass(cls, BaseException):
            continue
        dunder = {n for n in defined_names(node.body) if n.startswith("__")}
        assert defined_names(node.body) - dunder == members, node.name


def annotation_text(node):
    return ast.unparse(node) if node is not None else ""


def test_closed_choices_are_literals_and_each_one_is_accepted(model):
    tree = stub_tree()
    aliases = {}
    for node in tree.body:
        if isinstance(node, ast.Assign) and isinstance(node.targets[0], ast.Name):
            aliases[node.targets[0].id] = node.value
    choice_args = {"atoms", "match", "chains", "divisor", "altloc", "search", "bodies", "method", "record"}
    for node in ast.walk(tree):
        if isinstance(node, ast.FunctionDef):
            for a in node.args.args + node.args.kwonlyargs:
                if a.arg in choice_args:
                    text = annotation_text(a.annotation)
                    assert "Literal" in text or text in aliases, f"{node.name}({a.arg}: {text})"

    def values(alias):
        node = aliases[alias]
        lit = next(n for n in ast.walk(node) if isinstance(n, ast.Subscript) and annotation_text(n.value) == "Literal")
        return [e.value for e in (lit.slice.elts if isinstance(lit.slice, ast.Tuple) else [lit.slice])]

    small = vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"))
    tries = {
        "AtomSet": lambda v: vornask.rmsd(small, small, atoms=v),
        "Match": lambda v: vornask.rmsd(small, small, match=v),
        "ChainPairing": lambda v: vornask.score(small, small, match="sequence", chains=v),
        "Divisor": lambda v: vornask.rmsd(small, small, divisor=v),
        "ScoreAtoms": lambda v: vornask.lddt(small, small, atoms=v, per_residue=False),
        "Altloc": lambda v: vornask.read_structure(str(EXAMPLES / "1LCD_model1.pdb"), altloc=v),
        "SseMethod": lambda v: vornask.secondary_structure(small, method=v),
        "HbondMethod": lambda v: vornask.backbone_chain(small).hbond_energy(v),
        "FitBodies": lambda v: vornask.Map.read(str(EXAMPLES / "1LCD_model1_4A.mrc")).fit(small, bodies=v,
                                                                                       max_iterations=2),
    }
    for alias, call in tries.items():
        for v in values(alias):
            call(v)
        with pytest.raises(ValueError):
            call("bogus")


def test_overloads_follow_the_argument_that_sets_the_return_type(model):
    tree = stub_tree()
    overloaded = {n.name for n in ast.walk(tree) if isinstance(n, ast.FunctionDef)
                  and any(annotation_text(d) == "overload" for d in n.decorator_list)}
    assert {"rmsd", "tm_score", "lddt", "ifft", "ifft2", "ifft3", "coordinates", "simulate"} <= overloaded
    assert isinstance(vornask.rmsd(model, model), float)
    assert isinstance(vornask.rmsd(model, model, details=True), dict)
    assert isinstance(vornask.tm_score(model, model), float)
    assert isinstance(vornask.tm_score(model, model, details=True), dict)
    assert isinstance(vornask.lddt(model, model, per_residue=False), float)
    assert isinstance(vornask.lddt(model, model), tuple)
    assert vornask.ifft(np.ones(4), real=True).dtype == np.float64
    assert vornask.ifft(np.ones(4)).dtype == np.complex128
