#!/usr/bin/python3
"""Writes the small MRC maps used by the density reader tests.

Run once with Debian's python3-mrcfile and numpy: /usr/bin/python3 make_fixtures.py
The maps are written by mrcfile, an MRC writer independent of this library; a few header
words are patched afterwards with struct where a test needs a header that mrcfile keeps
consistent by itself (a bogus NSYMBT). Data values are v(c, r, s) = c + 10 r + 100 s + 0.25
with 0-based column, row and section indices, so a test can recompute every value.
"""
import os
import struct

import mrcfile
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def values(nc, nr, ns, dtype):
    s, r, c = np.meshgrid(np.arange(ns), np.arange(nr), np.arange(nc), indexing="ij")
    return (c + 10 * r + 100 * s + 0.25).astype(dtype)


def write(name, nc, nr, ns, dtype="<f4", start=(0, 0, 0), grid=None, cell=None,
          angles=(90.0, 90.0, 90.0), crs=(1, 2, 3), origin=(0.0, 0.0, 0.0), symops=None):
    path = os.path.join(HERE, name)
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(values(nc, nr, ns, dtype))
        h = m.header
        h.nxstart, h.nystart, h.nzstart = start
        gx, gy, gz = grid if grid is not None else (nc, nr, ns)
        h.mx, h.my, h.mz = gx, gy, gz
        h.cella = cell if cell is not None else (float(gx), float(gy), float(gz))
        h.cellb = angles
        h.mapc, h.mapr, h.maps = crs
        h.origin = origin
        if symops is not None:
            text = b"".join(op.encode().ljust(80, b" ") for op in symops)
            m.set_extended_header(np.frombuffer(text, dtype="V1"))
            h.exttyp = b"CCP4"
    return path


def patch_int(path, offset, value, fmt="<i"):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(struct.pack(fmt, value))


# Plain little-endian map, covering its whole cell (no expansion), with start indices.
le = write("le.mrc", 4, 5, 6, start=(-2, 0, 3), cell=(6.0, 7.5, 9.0))
# The same map big-endian.
write("be.mrc", 4, 5, 6, dtype=">f4", start=(-2, 0, 3), cell=(6.0, 7.5, 9.0))
# Columns along z, rows along x, sections along y: density is 5 x 6 x 4.
write("permuted.mrc", 4, 5, 6, start=(1, 2, 3), grid=(5, 6, 4), crs=(3, 1, 2))
# A 2 x 2 x 2 piece of a cubic 40 A cell on a 40^3 grid with a Cartesian origin.
write("altorigin.mrc", 2, 2, 2, grid=(40, 40, 40), cell=(40.0, 40.0, 40.0),
      origin=(10.0, 20.0, 30.0))
# Three symmetry records in the extended header.
write("symmetry.mrc", 4, 4, 4, symops=["X,Y,Z", "1/2+X,1/2-Y,-Z", "-X,1/3+Y,Z"])
# NSYMBT claims 160 bytes of records that the file does not hold.
bogus = write("bogus_nsymbt.mrc", 4, 5, 6)
patch_int(bogus, 92, 160)

with open(le, "rb") as f:
    le_bytes = f.read()
with open(os.path.join(HERE, "truncated.mrc"), "wb") as f:
    f.write(le_bytes[:-10])
with open(os.path.join(HERE, "toolong.mrc"), "wb") as f:
    f.write(le_bytes + b"\x7f" * 100)
