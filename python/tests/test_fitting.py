# Map.fit: a model placed into a map, the transform, the scores and the moved Model.
import json
import subprocess

import numpy as np
import pytest

import vornask
from conftest import EXAMPLES, TOOL


def test_fitting_an_nmr_model_into_another_models_map():
    m = vornask.Map.read(str(EXAMPLES / "1LCD_model1_4A.mrc"))
    model = vornask.read_structure(str(EXAMPLES / "1LCD_model2.pdb"))
    d = m.fit(model)
    assert d["rscc"] > d["rscc_before"]
    assert d["converged"] and d["iterations"] > 0
    r, t = d["rotation"], d["translation"]
    assert r.shape == (3, 3) and t.shape == (3,)
    np.testing.assert_allclose(r @ r.T, np.eye(3), atol=1e-12)
    # The moved Model is the input under the transform; the input is left as it was.
    xyz = model.coordinates(atoms="all").astype(np.float64)
    np.testing.assert_allclose(d["model"].coordinates(atoms="all"), xyz @ r.T + t, atol=1e-3)
    np.testing.assert_array_equal(model.coordinates(atoms="all"), vornask.read_structure(str(EXAMPLES / "1LCD_model2.pdb")).coordinates(atoms="all"))
    # The reported correlation is the map-model correlation of the moved Model.
    rho, mask = m.simulate(d["model"])
    assert m.rscc(rho, mask) == pytest.approx(d["rscc"], abs=1e-6)
    assert d["rmsd_to_input"] > 0 and d["bodies"] == []
    # The command gives the same fit.
    if TOOL:
        out = subprocess.run([TOOL, "fit", "--quiet", "--format", "json", str(EXAMPLES / "1LCD_model1_4A.mrc"),
                              str(EXAMPLES / "1LCD_model2.pdb")], capture_output=True, text=True, check=True).stdout
        pose = json.loads(out)["poses"][0]
        np.testing.assert_array_equal(np.array(pose["rotation"]), r)
        assert np.float32(pose["rscc"]) == np.float32(d["rscc"])


def test_chain_bodies_and_bad_arguments():
    m = vornask.Map.read(str(EXAMPLES / "1LCD_model1_4A.mrc"))
    model = vornask.read_structure(str(EXAMPLES / "1LCD_model2.pdb"))
    d = m.fit(model, bodies="chain", max_iterations=50)
    assert [b["chain"] for b in d["bodies"]] == [c.id for c in model.chains]
    for b in d["bodies"]:
        assert b["rotation"].shape == (3, 3)
    for kwargs, words in [({"search": "sideways"}, "search"), ({"bodies": "atom"}, "bodies"),
                          ({"angle_step": 0.0}, "angle_step"), ({"poses": 0}, "poses")]:
        with pytest.raises(ValueError, match=words):
            m.fit(model, **kwargs)


@pytest.mark.skipif(not TOOL, reason="needs the vornask program")
def test_the_global_search_shows_its_progress_on_a_terminal():
    import os
    import pty
    master, slave = pty.openpty()
    p = subprocess.Popen([TOOL, "fit", "--search", "global", "--format", "json",
                          str(EXAMPLES / "1LCD_model1_4A.mrc"), str(EXAMPLES / "1LCD_model2.pdb")],
                         stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    chunks = []
    while True:
        try:
            data = os.read(master, 4096)
        except OSError:  # EIO: the program has closed the terminal
            break
        if not data:
            break
        chunks.append(data)
    os.close(master)
    out = p.stdout.read()
    assert p.wait() == 0
    err = b"".join(chunks).decode()
    # Redrawn in place, then wiped: the terminal is left with no line, standard output with the result.
    assert "\rvornask fit: rotations " in err
    drawn = [t for t in err.split("\r") if t.startswith("vornask fit: rotations ")]
    assert drawn and all(" of " in t for t in drawn)
    assert err.endswith("\r") and err.rsplit("\r", 2)[-2].strip() == ""
    assert json.loads(out)["poses"][0]["rank"] == 1
