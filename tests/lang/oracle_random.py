#!/usr/bin/env python3
"""The language's random generator in plain Python integers, the reference
of tests/lang/test_random.cpp: the subtractive recurrence over 55 words
modulo M = 10^9, seeded by init55 (three refills), uniforms x(p) * 1e-9 and
the polar method for the Gaussian pair."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

M = 1000000000


class Gen:
    def __init__(self, seed):
        x = [0] * 56  # x[1..55]
        j = abs(seed) % M
        x[55] = j
        k = 1
        for i in range(1, 55):
            ii = (21 * i) % 55
            x[ii] = k
            t = j - k
            if t < 0:
                t += M
            j = x[ii]
            k = t
        self.x = x
        for _ in range(3):
            self.refill()

    def refill(self):
        x = self.x
        for i in range(1, 25):
            x[i] = (x[i] - x[i + 31]) % M
        for i in range(25, 56):
            x[i] = (x[i] - x[i - 24]) % M
        self.p = 1

    def word(self):
        if self.p > 55:
            self.refill()
        v = self.x[self.p]
        self.p += 1
        return v

    def uniform(self):
        return self.word() * 1.0e-9

    def gauss(self):
        while True:
            u1 = 2 * self.uniform() - 1
            u2 = 2 * self.uniform() - 1
            r = u1 * u1 + u2 * u2
            if r <= 1:
                break
        f = math.sqrt(-(math.log(r) + math.log(r)) / r)
        return f * u1, f * u2


t = 'tests/lang/test_random.cpp'
g = Gen(123456789)
first = [g.word() for _ in range(5)]
print('first words', first)
for k, v in enumerate(first):
    pin(t, r'const int32_t first\[5\] = \{' + k * r'\d+, ' + r'(\d+)', v, 0)
g = Gen(123456789)
words = [g.word() for _ in range(57)]
print('x(55)', words[54], 'after the refill', words[55:])
pin(t, r'EXPECT_DOUBLE_EQ\(frndm\(\), (\d+) \* 1\.0e-9\);  // x\(55\)', words[54], 0)
pin(t, r'EXPECT_DOUBLE_EQ\(frndm\(\), (\d+) \* 1\.0e-9\);  // x\(1\) after', words[55], 0)
pin(t, r'x\(1\) after the refill\n +EXPECT_DOUBLE_EQ\(frndm\(\), (\d+) \* 1\.0e-9\);', words[56], 0)
g1, g2 = Gen(123456789).gauss()
print('first Gaussian pair %.15g %.15g' % (g1, g2))
# Pinned with 15 significant digits.
pin(t, r'EXPECT_NEAR\(g1, ([\d.]+), 1e-14\)', g1, 1e-14)
pin(t, r'EXPECT_NEAR\(g2, ([\d.]+), 1e-13\)', g2, 1e-13)
done()
