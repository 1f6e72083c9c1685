# The library's thread count from Python: every core by default, and the same numbers for any count.
import os

import numpy as np
import pytest

import vornask
from conftest import EXAMPLES


@pytest.fixture
def restore_threads():
    before = vornask.threads()
    yield
    vornask.set_threads(before)


def test_every_core_by_default_and_settable(restore_threads):
    assert vornask.threads() == os.cpu_count()  # as set on import
    vornask.set_threads(3)
    assert vornask.threads() == 3
    vornask.set_threads(0)
    assert vornask.threads() == os.cpu_count()


def test_results_are_the_same_bits_for_one_two_and_three_threads(restore_threads):
    model = vornask.read_structure(str(EXAMPLES / "1LCD_model2.pdb"))
    rng = np.random.default_rng(7)
    grid = rng.standard_normal((24, 20, 18))
    points = rng.uniform(2.0, 16.0, size=(500, 3))
    runs = []
    for n in (1, 2, 3):
        vornask.set_threads(n)
        m = vornask.Map.read(str(EXAMPLES / "1LCD_model1_4A.mrc"), resolution=4.0)
        rho, mask = m.simulate(model, mask_blur=10.0)
        spline = vornask.SplineInterpolator(grid)
        runs.append((rho, mask, np.float32(m.rscc(rho, mask)), m.match_pose(model),
                     vornask.fft3(grid), spline.coefficients, spline.interp(points), spline.grad(points)))
    for other in runs[1:]:
        for a, b in zip(runs[0], other):
            assert np.asarray(a).tobytes() == np.asarray(b).tobytes()
