#!/usr/bin/python3
"""Reference draws for the Mersenne Twister tests, from numpy's independent MT19937 (init_genrand
seeding, as for an integer seed of RandomState). Prints C++ initialisers for tests/geometry."""
import numpy as np

rs = np.random.RandomState(5489)
raw = [int(v) for v in rs.randint(0, 2**32, size=64, dtype=np.uint32)]
print("first raw:", raw[0])

# randf0and1: two draws, (r1 + r2 * 2^32) * 2^-64 in double.
it = iter(raw)
reals = []
for _ in range(4):
    r1 = float(next(it)); r2 = float(next(it))
    x = (r1 + r2 * 4294967296.0) * 2.0**-64
    reals.append(x)
print("randf0and1:", ", ".join(x.hex() for x in reals))

# randIntCustom(0, 9) by downscaling rejection on a fresh generator.
it = iter(raw)
n = 10; scaling = 4294967295 // n; past = n * scaling
ints = []
while len(ints) < 12:
    r = next(it)
    if r < past:
        ints.append(r // scaling)
print("randIntCustom(0, 9):", ints)
