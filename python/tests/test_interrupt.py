# Ctrl-C during the long calls: SIGINT sent from a timer thread ends each call with
# KeyboardInterrupt well before it would end, and the same call succeeds afterwards.
import os
import signal
import threading
import time

import numpy as np
import pytest

import vornask
from vornask import _core

DELAY = 0.05  # seconds from the start of a call to the SIGINT


def pdb_text(residues, chain_length=9000, seed=0):
    """A compact alanine backbone (N, CA, C, O per residue) snaking through a cube, 3.8 A steps."""
    rng = np.random.default_rng(seed)
    side = int(np.ceil(residues ** (1 / 3)))
    i = np.arange(residues)
    x, y, z = i % side, (i // side) % side, i // (side * side)
    x = np.where(y % 2 == 1, side - 1 - x, x)
    ca = np.stack([x, y, z], 1) * 3.8 + rng.normal(0, 0.3, (residues, 3))
    offsets = ((" N  ", (-1.2, 0.5, 0.0)), (" CA ", (0.0, 0.0, 0.0)), (" C  ", (1.2, 0.5, 0.0)), (" O  ", (1.5, 1.6, 0.3)))
    lines = []
    for r in range(residues):
        chain, number = "ABCDEFGH"[r // chain_length], r % chain_length + 1
        for name, off in offsets:
            p = ca[r] + off
            lines.append("ATOM  %5d %s ALA %s%4d    %8.3f%8.3f%8.3f  1.00 20.00           %s"
                         % ((len(lines) + 1) % 100000, name, chain, number, p[0], p[1], p[2], name.strip()[0]))
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    d = tmp_path_factory.mktemp("interrupt")
    block = pdb_text(2000)
    (d / "pair.pdb").write_text(block + "END\n")
    (d / "big.pdb").write_text(block * 150 + "END\n")  # 1,200,000 atoms, 118 MB
    return d


@pytest.fixture(scope="module")
def pair(files):
    ref = vornask.read_structure(files / "pair.pdb")
    model = ref.copy()
    xyz = ref.coordinates("all")
    model.set_coordinates(xyz + np.random.default_rng(1).normal(0, 1.5, xyz.shape).astype(np.float32))
    return ref, model


@pytest.fixture(scope="module")
def density_map():
    return vornask.Map.from_cell(cell=(80.0, 80.0, 80.0), cell_grid=(190, 190, 190), resolution=2.0)


def interrupted(call):
    """Runs call() with SIGINT sent DELAY seconds in; the seconds from the signal to the
    KeyboardInterrupt. Fails when the call ends first."""
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(DELAY, send)
    returned = False
    timer.start()
    try:
        call()
        returned = True
        timer.cancel()
        timer.join()
        time.sleep(0.05)  # a signal sent just before the cancel arrives here
    except KeyboardInterrupt:
        if returned or not sent:
            pytest.fail("the call ended before the interrupt")
        return time.monotonic() - sent[0]
    finally:
        timer.cancel()
    pytest.fail("the call ended before the interrupt")


def timed(call):
    start = time.monotonic()
    result = call()
    return result, time.monotonic() - start


# Each call, and a check of its result once it ran to its end.
CALLS = {
    "tm_score": (lambda f, p, m: vornask.tm_score(*p), lambda r: 0.0 < r <= 1.0),
    "score": (lambda f, p, m: vornask.score(*p), lambda r: 0.0 < r["tm_score"] <= 1.0 and 0.0 < r["lddt"] <= 1.0),
    "lddt": (lambda f, p, m: vornask.lddt(*p, radius=40.0, per_residue=False), lambda r: 0.0 < r <= 1.0),
    "simulate": (lambda f, p, m: m.simulate(p[0]), lambda r: r[1].max() == 1.0),
    "rscc_per_residue": (lambda f, p, m: m.rscc_per_residue(p[0]), lambda r: len(r["rscc"]) == 2000),
    "read_structure": (lambda f, p, m: vornask.read_structure(f / "big.pdb"), lambda r: r.atom_count == 1200000),
    "reading many files": (lambda f, p, m: _core._rmsd_block([f / "pair.pdb"] * 80, [f / "pair.pdb"] * 80),
                           lambda r: r.shape == (80, 80) and np.all(r == 0.0)),
    "rmsd_matrix": (lambda f, p, m: vornask.rmsd_matrix([p[1]] * 250, superpose=True),
                    lambda r: r.shape == (250, 250) and np.allclose(r, 0.0, atol=1e-3)),
}


# The threaded routines run on one thread and on two (the workers stop on the caller's word).
CASES = [(name, 1) for name in CALLS] + [
    (name, 2) for name in ("simulate", "read_structure", "reading many files")]


@pytest.mark.parametrize("name,threads", CASES)
def test_ctrl_c_ends_the_call_and_the_next_call_succeeds(name, threads, files, pair, density_map):
    call, valid = CALLS[name]
    vornask.set_threads(threads)
    try:
        latency = interrupted(lambda: call(files, pair, density_map))
        result, full = timed(lambda: call(files, pair, density_map))
    finally:
        vornask.set_threads(0)
    assert valid(result)
    print("%s threads=%d: interrupt latency %.3f s, whole call %.3f s" % (name, threads, latency, full))
    assert latency < 0.25
    assert DELAY + latency < 0.7 * full  # well before the call would have ended


def test_ctrl_c_during_map_rscc(pair, density_map):
    rho, mask = density_map.simulate(pair[0])
    vornask.set_threads(1)
    try:
        latency = interrupted(lambda: [density_map.rscc(rho, mask) for _ in range(5)])
        value, full = timed(lambda: density_map.rscc(rho, mask))
    finally:
        vornask.set_threads(0)
    print("Map.rscc: interrupt latency %.3f s, one call %.3f s" % (latency, full))
    assert -1.0 <= value <= 1.0
    assert latency < 0.25


def test_ctrl_c_during_match_pose(pair, density_map, data):
    # Tens of seconds on this map: the call afterwards is the same on a small model.
    latency = interrupted(lambda: density_map.match_pose(pair[0]))
    small = vornask.read_structure(data / "1A8O.pdb")
    assert np.isfinite(density_map.match_pose(small))
    print("Map.match_pose: interrupt latency %.3f s" % latency)
    assert latency < 0.25
