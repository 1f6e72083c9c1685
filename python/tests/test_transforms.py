# Fourier transforms against numpy.fft.
import numpy as np
import pytest

import vornask

RNG = np.random.default_rng(3)


@pytest.mark.parametrize("fwd,inv,ref,iref,shape", [
    (vornask.fft, vornask.ifft, np.fft.fft, np.fft.ifft, (17,)),
    (vornask.fft2, vornask.ifft2, np.fft.fft2, np.fft.ifft2, (6, 10)),
    (vornask.fft3, vornask.ifft3, np.fft.fftn, np.fft.ifftn, (4, 6, 9)),
])
def test_against_numpy(fwd, inv, ref, iref, shape):
    real = RNG.normal(size=shape)
    cplx = real + 1j * RNG.normal(size=shape)
    for x in (real, real.astype(np.float32), cplx):
        got = fwd(x)
        assert got.dtype == np.complex128 and got.shape == shape
        np.testing.assert_allclose(got, ref(x), rtol=1e-10, atol=1e-10)
    np.testing.assert_allclose(inv(cplx), iref(cplx), rtol=1e-10, atol=1e-12)
    back = inv(fwd(real), real=True)
    assert back.dtype == np.float64
    np.testing.assert_allclose(back, real, atol=1e-12)


def test_strided_input_and_bad_arguments():
    x = RNG.normal(size=(8, 8, 8))[::2, :, 1:]
    np.testing.assert_allclose(vornask.fft3(x), np.fft.fftn(x), atol=1e-10)
    with pytest.raises(ValueError):
        vornask.fft3(np.zeros((4, 4)))
    with pytest.raises(ValueError):
        vornask.fft(np.array(["a", "b"]))
    assert vornask.fft3(np.zeros((0, 3, 3))).shape == (0, 3, 3)
