"""Vornask: structures, density maps, Fourier transforms, splines and backbones from Python.

The work runs in the C++ library, long calls without the interpreter lock (so several Python
threads run it in parallel); bulk data comes back as numpy arrays. The library's messages go to
the logger "vornask" (errors, warnings, information; per-item progress at DEBUG level).

    >>> import vornask
    >>> model = vornask.read_structure("model.pdb")
    >>> ca = model.coordinates(atoms="ca")             # (N, 3) float32
    >>> m = vornask.Map.read("map.mrc", resolution=3.0)
    >>> rho, mask = m.simulate(model)
    >>> m.rscc(rho, mask)
"""

import logging as _logging

from . import _core, _renames
from ._core import *  # noqa: F401,F403

_renames.install()

logger = _logging.getLogger("vornask")

__version__ = _core.__version__
__all__ = [name for name in dir(_core) if not name.startswith("_")]
