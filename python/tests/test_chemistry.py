# The chemistry tables as the library gives them.
import pytest

import vornask


def test_residue_names_and_codes():
    assert vornask.RESIDUE_CODES.startswith("ACDEFGHIKLMNPQRSTVWY")
    assert len(vornask.RESIDUE_NAMES) == 26
    for code in vornask.RESIDUE_CODES[:20]:
        name = vornask.residue_name(code)
        assert vornask.residue_code(name) == code
        assert vornask.residue_index(code) == vornask.residue_index(name) == vornask.RESIDUE_CODES.index(code)
    assert vornask.residue_name("X") == "" and vornask.residue_code("HOH") == ""


@pytest.mark.parametrize("name,key", [(" CA ", "CA"), (" C  ", "C"), (" CB ", "C"), ("1HB ", "H"), (" OXT", "O")])
def test_element_keys(name, key):
    assert vornask.element_key(name) == key


def test_scattering_and_vdw_tables():
    c, o = vornask.scattering("C"), vornask.scattering("O")
    assert set(c) == {"width", "weight"} and c != o
    km = vornask.kromer_mann("N")
    assert len(km["a"]) == 4 and len(km["b"]) == 4
    assert vornask.vdw_radius("N") == pytest.approx(1.65)
    radius, depth = vornask.vdw_parameters("O")
    assert radius > 0 and depth > 0
    half, well = vornask.vdw_half_distance("CA")
    # The Lennard-Jones minimum lies at the sum of the half distances, with depth -sqrt(e e).
    assert vornask.vdw_energy("CA", "CA", 2 * half) == pytest.approx(well, rel=1e-5)
