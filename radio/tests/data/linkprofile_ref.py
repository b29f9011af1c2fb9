#!/usr/bin/env python3
"""Closed forms of the link profile plot, written apart from the program.

stdin, line 1: n D F N topA topB minH maxH kappa thetaA thetaB step
        line 2: the n + 1 ground heights of the profile (point 0 at unit A)
stdout: yMin yMax worst worstDistance Mx My   (Mx in intervals, My in m; "-" when
        the rays do not meet)
"""
import math
import sys

head = sys.stdin.readline().split()
n = int(head[0])
D, F, N, topA, topB, minH, maxH, kappa, thA, thB, step = map(float, head[1:])
h = [float(v) for v in sys.stdin.readline().split()]
assert len(h) == n + 1

# Bulge at mid-path from the effective earth radius factor of the refractivity.
c = (1 - 0.04665 * math.exp(N / 179.3)) / 12.75
B = c * D * D
ymin = min(h[0], h[n], minH)
ymax = max(topA, topB, maxH)
if maxH - minH < 50:
    ymax += 50
ymax += B / 4
ymax = ymin + 1.75 * (ymax - ymin)

# First Fresnel zone clearance over the curved ground, ends excluded; the first of
# equal minima counts.
worst, where = 1e12, 0.0
for i in range(1, n):
    f = i / n
    g = h[i] + f * (1 - f) * B
    r1 = math.sqrt(f * (1 - f) * D / F) / 0.001827906
    los = topA * (1 - f) + topB * f
    q = (los - g) / r1
    if q < worst:
        worst, where = q, f * D

# Horizon rays: straight lines from the antenna tops at the horizon slopes.
L = n * step
sA = 0.5 * kappa * L + thA
sB = 0.5 * kappa * L + thB
if abs(sA + sB) > 0 and D != 0:
    x = (topB - topA + sB * L) / (sA + sB) / 1000
    mx, my = repr(n * x / D), repr(topA + sA * x * 1000)
else:
    mx, my = "-", "-"
print(repr(ymin), repr(ymax), repr(worst), repr(where), mx, my)
