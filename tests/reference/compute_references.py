#!/usr/bin/env python3
"""Independent reference values for the tests, printed as C++ hex-float literals.

Python floats are IEEE 754 doubles and every operator below is one separately
rounded double operation, so this evaluates the midpoint rule exactly as the
C++ kernel must, without sharing a line of its code.  The fused
multiply-add values come from exact rational arithmetic rounded once.

Run: python3 tests/reference/compute_references.py   (about ten seconds)
"""
from fractions import Fraction

N = 10_000_000
WIDTH = 1.0 / N


def term(i):
    x = (float(i) - 0.5) * WIDTH
    return 4.0 / (x * x + 1.0)


def fused_term(i):
    x = (float(i) - 0.5) * WIDTH
    fx = Fraction(x)
    return 4.0 / float(fx * fx + 1)  # x*x + 1.0 rounded once, as an FMA does


def block_bounds(threads):
    """Contiguous static blocks: the first N % T threads take one more."""
    q, r = divmod(N, threads)
    first = 1
    for t in range(threads):
        size = q + 1 if t < r else q
        yield first, first + size - 1
        first += size


def main():
    print("// term(i) where a fused x*x + 1.0 would round differently")
    found = 0
    for i in range(1, N + 1, 7919):  # a spread of indices over [0, 1]
        if term(i) != fused_term(i):
            print(f"{{{i}, {term(i).hex()}}},  // fused: {fused_term(i).hex()}")
            found += 1
            if found == 6:
                break
    print(f"// first term {term(1).hex()}, last term {term(N).hex()}")

    # One pass over all terms gives the serial sum and the block sums.
    cuts = {t: list(block_bounds(t)) for t in (2, 3)}
    blocks = {t: [0.0] * t for t in cuts}
    serial = 0.0
    for i in range(1, N + 1):
        v = term(i)
        serial += v
        for t, bounds in cuts.items():
            k = next(j for j, (lo, hi) in enumerate(bounds) if lo <= i <= hi)
            blocks[t][k] += v
    print(f"serial sum {serial.hex()} result {(WIDTH * serial).hex()} = {WIDTH * serial!r}")
    for t, sums in blocks.items():
        print(f"T={t} blocks {cuts[t]} sums {[s.hex() for s in sums]}")
    p = blocks[2]
    print(f"T=2 result {(WIDTH * ((0.0 + p[0]) + p[1])).hex()}")
    p = blocks[3]
    seen = set()
    for a, b, c in ((0, 1, 2), (0, 2, 1), (1, 2, 0)):
        seen.add(WIDTH * (((0.0 + p[a]) + p[b]) + p[c]))
    print("T=3 results", sorted(v.hex() for v in seen))


if __name__ == "__main__":
    main()
