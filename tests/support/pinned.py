"""Comparison of an oracle's figures with the values a test or case pins.

pin(path, regex, value, tol): every match of regex (one group, a number)
in the file path (from the top of the tree) must lie within tol of value,
relative to |value| when rel is set, and there must be at least one; with
after (and before), only the text after the first line holding that
string (and up to the next line holding the other) counts.
done() prints the tally and exits non-zero after any disagreement."""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
_bad = []
_count = 0


def pin(path, regex, value, tol, rel=False, after=None, before=None):
    global _count
    text = open(os.path.join(ROOT, path), encoding='utf-8', errors='replace').read()
    if after is not None:
        at = text.find(after)
        text = '' if at < 0 else text[at:]
    if before is not None and before in text:
        text = text[:text.index(before)]
    found = [float(m.group(1).replace('D', 'E')) for m in re.finditer(regex, text, re.M)]
    if not found:
        _bad.append(f'{path}: nothing matches {regex!r}')
        return
    lim = tol * abs(value) if rel else tol
    for f in found:
        _count += 1
        if not abs(f - value) <= lim:
            _bad.append(f'{path}: {regex!r} pins {f!r}, the oracle gives {value!r} (tolerance {lim:g})')


def done():
    for b in _bad:
        print('DISAGREE', b)
    print(f'{_count} pinned values compared, {len(_bad)} disagreements')
    sys.exit(1 if _bad else 0)


def table12(v):
    """A value as the track tables print it: 12 digits, 0.dddE+ee, v a
    Decimal (rounded half-even at the twelfth digit)."""
    from decimal import Decimal
    import math
    if v == 0:
        return '0.00000000000'
    ten = Decimal(10)
    e = math.floor(math.log10(abs(v))) + 1
    m = int((abs(v) / ten ** e * ten ** 12).to_integral_value())
    if m >= 10 ** 12:
        e += 1
        m = int((abs(v) / ten ** e * ten ** 12).to_integral_value())
    return '%s0.%012dE%+03d' % ('-' if v < 0 else '', m, e)
