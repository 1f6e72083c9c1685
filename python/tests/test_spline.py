# B-spline interpolation against scipy.ndimage (cubic spline, periodic grid).
import numpy as np
import pytest

import vornask

ndimage = pytest.importorskip("scipy.ndimage")


def test_values_and_gradients_match_scipy_grid_wrap():
    rng = np.random.default_rng(11)
    grid = rng.normal(size=(9, 12, 7))
    spline = vornask.SplineInterpolator(grid)
    # Points inside, on samples, and outside the grid (they wrap).
    points = np.vstack([rng.uniform(-3, 15, size=(500, 3)), [[0, 0, 0], [8, 11, 6], [4.5, -1.25, 20.0]]])
    expected = ndimage.map_coordinates(grid, points.T, order=3, mode="grid-wrap")
    np.testing.assert_allclose(spline.interp(points), expected, atol=1e-9)
    # On the samples the spline goes through the data.
    np.testing.assert_allclose(spline.interp([[2, 3, 4]]), [grid[2, 3, 4]], atol=1e-9)
    h = 1e-5
    grad = spline.grad(points)
    assert grad.shape == points.shape
    for axis in range(3):
        step = np.zeros(3)
        step[axis] = h
        numeric = (spline.interp(points + step) - spline.interp(points - step)) / (2 * h)
        np.testing.assert_allclose(grad[:, axis], numeric, atol=1e-5)


def test_float32_grid_and_bad_arguments():
    grid = np.arange(64, dtype=np.float32).reshape(4, 4, 4)
    spline = vornask.SplineInterpolator(grid)
    assert spline.shape == (4, 4, 4)
    np.testing.assert_allclose(spline.interp(np.array([[1.0, 2.0, 3.0]], dtype=np.float32)), [27.0], atol=1e-9)
    assert np.isnan(spline.interp([[np.nan, 0, 0]])[0])
    with pytest.raises(ValueError):
        vornask.SplineInterpolator(np.zeros((4, 4)))
    with pytest.raises(ValueError):
        spline.interp(np.zeros((5, 2)))
