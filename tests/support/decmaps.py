"""Thick quadrupole and drift maps of (x, px, y, py) in decimal arithmetic,
for the oracles that follow a ray to more digits than a double holds. The
caller sets the decimal precision (getcontext().prec)."""
from decimal import Decimal as D


def series(q, sign):
    """cos q and sin(q)/q (sign -1), or cosh q and sinh(q)/q (sign +1)."""
    c = s = t = D(1)
    n = 0
    while abs(t) > D(10) ** -45:
        t = t * sign * q * q / ((n + 1) * (n + 2))
        n += 2
        c += t
        s += t / (n + 1)
    return c, s


def quad(z, l, k1):
    """A thick quadrupole of length l and strength k1 (focusing in x for
    k1 > 0)."""
    r = abs(k1).sqrt()
    (c, s), (ch, sh) = series(r * l, -1), series(r * l, 1)
    f = ((c, s * l, -abs(k1)), (ch, sh * l, abs(k1)))
    (cx, sx, fx), (cy, sy, fy) = f if k1 > 0 else f[::-1]
    x, px, y, py = z
    return [cx * x + sx * px, fx * sx * x + cx * px, cy * y + sy * py, fy * sy * y + cy * py]


def drift(z, l, exact=True):
    """A drift of length l: the exact path, or the linear matrix."""
    x, px, y, py = z
    pz = (1 - px * px - py * py).sqrt() if exact else 1
    return [x + l * px / pz, px, y + l * py / pz, py]
