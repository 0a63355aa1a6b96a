"""Closed-form transfer matrices of the oracles' rings and lines, as lists
of rows: thin lenses, drifts and sector bends without edges in
(x, px, delta) and y, thick quadrupoles in one plane, their products, and
the periodic solution of a one-turn matrix."""
import math


def mul(a, b):
    """The product a b of two square matrices."""
    n = len(a)
    return [[sum(a[i][k] * b[k][j] for k in range(n)) for j in range(n)] for i in range(n)]


def focus(k, l):
    """A thick quadrupole of strength k (focusing for k > 0) and length l in
    one plane; a drift for k = 0."""
    r = math.sqrt(abs(k))
    if k > 0:
        return [[math.cos(r * l), math.sin(r * l) / r], [-r * math.sin(r * l), math.cos(r * l)]]
    if k < 0:
        return [[math.cosh(r * l), math.sinh(r * l) / r], [r * math.sinh(r * l), math.cosh(r * l)]]
    return [[1, l], [0, 1]]


def thin_element(kind, v, angle, length):
    """(3x3 x-matrix, 2x2 y-matrix) of a thin lens ('Q', v its K1L), a
    drift ('D', v its length) or a sector bend ('B') of the given angle and
    length."""
    if kind == 'Q':
        return [[1, 0, 0], [-v, 1, 0], [0, 0, 1]], [[1, 0], [v, 1]]
    if kind == 'D':
        return [[1, v, 0], [0, 1, 0], [0, 0, 1]], [[1, v], [0, 1]]
    rho = length / angle
    c, s = math.cos(angle), math.sin(angle)
    return [[c, rho * s, rho * (1 - c)], [-s / rho, c, s], [0, 0, 1]], [[1, length], [0, 1]]


def thick_element(kind, l, k, h):
    """(3x3 x-matrix, 2x2 y-matrix) of a sector bend ('B') of length l and
    curvature h (its weak focusing h^2 in x, a drift in y), else of a thick
    quadrupole of strength k (a drift for k = 0)."""
    if kind == 'B':
        c, s = math.cos(h * l), math.sin(h * l)
        return [[c, s / h, (1 - c) / h], [-h * s, c, s], [0, 0, 1]], focus(0, l)
    m = focus(k, l)
    return [[m[0][0], m[0][1], 0], [m[1][0], m[1][1], 0], [0, 0, 1]], focus(-k, l)


def one_turn(ring, elem):
    """The 3x3 x and 2x2 y matrices of the elements of ring, elem(*e) giving
    the pair of element e."""
    mx, my = [[float(i == j) for j in range(3)] for i in range(3)], [[1.0, 0.0], [0.0, 1.0]]
    for e in ring:
        ex, ey = elem(*e)
        mx, my = mul(ex, mx), mul(ey, my)
    return mx, my


def periodic(m):
    """beta, alfa and the phase advance (0 to 2 pi) of a one-turn matrix
    (its upper left 2x2 block)."""
    c = (m[0][0] + m[1][1]) / 2
    s = math.copysign(math.sqrt(1 - c * c), m[0][1])
    return m[0][1] / s, (m[0][0] - m[1][1]) / (2 * s), math.atan2(s, c) % (2 * math.pi)


def dispersion(m):
    """The periodic dispersion and its slope of a 3x3 one-turn matrix:
    (1 - M) (D, D') = (m13, m23)."""
    a, b, c, d = 1 - m[0][0], -m[0][1], -m[1][0], 1 - m[1][1]
    det = a * d - b * c
    return (d * m[0][2] - b * m[1][2]) / det, (a * m[1][2] - c * m[0][2]) / det


def twiss_step(m, bet, alf):
    """beta and alfa carried through the matrix m."""
    g = (1 + alf * alf) / bet
    return (m[0][0] ** 2 * bet - 2 * m[0][0] * m[0][1] * alf + m[0][1] ** 2 * g,
            -m[0][0] * m[1][0] * bet + (m[0][0] * m[1][1] + m[0][1] * m[1][0]) * alf - m[0][1] * m[1][1] * g)
