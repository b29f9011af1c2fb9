#!/usr/bin/env python3
"""The link profile read-out's formulas, written apart from the program.

stdin, line 1: key=value pairs of the link (see the names read below)
        line 2: the n + 1 ground heights, line 3: the n + 1 curved-ground heights,
        line 4: the n + 1 path losses (point 0 at unit A)
        line 5: the five loss items separated by "|"
stdout, per point i and cell: "i row column text" (runs of a cell joined), then
        per point: "i gains <A dBi> <A dBd> <B dBi> <B dBd> <L> <s> <L'> <s'>"
        for the points that have levels.
The directional antennas: a cos^2 main lobe in the horizontal cut (as
cos2lobe.ant holds it, 4 decimals, floor -30 dB), 0 dB in the vertical cut, so
that the gain toward (relative azimuth a, elevation e) is H(a) (1 - |e| / 90),
both angles to a tenth of a degree, the gain to two decimals.
"""
import math
import sys

kv = dict(p.split('=') for p in sys.stdin.readline().split())
g = {k: float(v) for k, v in kv.items()}
n = int(g['n'])
ground = [float(v) for v in sys.stdin.readline().split()]
curved = [float(v) for v in sys.stdin.readline().split()]
loss = [float(v) for v in sys.stdin.readline().split()]
items = sys.stdin.readline().rstrip('\n').split('|')
R = 6367000.0
DEG = '\u00b0'
UV = '\u043c\u043a\u0412'


def fmt(v, d):
    return '%.*f' % (d, v)


def signed(v, d):
    return ('-' if v < 0 else '') + fmt(abs(v), d)


def rnd(v, d):
    # halves to even on the scaled value, as a nominal 6 - 2.15 = 3.85 is a half
    r = round(v * 10 ** d) / 10 ** d
    s = repr(r + 0.0)
    if s == '-0.0':
        s = '0.0'
    return s[:-2] if s.endswith('.0') else s


def elevation(i, from_b):
    if i < 1 or i > n:
        return 0.0
    theta = i * g['step'] / R
    ra = R + ground[0] + g['hA']
    rp = R + ground[i] + g['hB']
    if from_b:
        ra, rp = rp, ra
    return math.degrees(math.atan2(rp * math.cos(theta) - ra, rp * math.sin(theta)))


def lobe(a):
    c = math.cos(math.radians(a))
    return round(max(10 * math.log10(max(c * c, 1e-12)), -30.0), 4)


def pattern(point_az, ant_az, e):
    if ant_az < 0:
        return 0.0
    # the antenna's frame gives its angles to a tenth of a degree
    a = round((point_az - ant_az) % 360, 1)
    e = round(e, 1)
    return round(lobe(a) * (1 - abs(e) / 90), 2)


step = g['step']
D = n * step / 1000
rows = 3 if (g['urban'] > 0 or g['forest'] > 0 or g['landcover'] != 0) else 2
for i in range(n + 1):
    f = i / n
    cells = {}
    cells[(0, 4)] = 'Відстань=' + fmt(f * D, 2) + 'km '
    L = loss[i]
    if L > 0:
        end = f <= 0 or 1 - f <= 0
        if end:
            cells[(0, 0)] = 'Азимут=' + fmt(g['azAB'] % 360, 2) + DEG
            w = g['worst']
            cells[(0, 2)] = ('Просвіт=' if w > 0 else 'Перешкода') + ' на ' + signed(g['worstDist'], 2) + 'km'
            cells[(0, 3)] = 'Найгірший Френель=' + signed(w, 1) + 'F1'
            a = g['elevAB']
        else:
            a = elevation(i, False)
            cells[(0, 0)] = 'Висота=' + signed(ground[i], 1) + 'm'
            c = (1 - f) * g['topA'] + f * g['topB'] - curved[i]
            # the textbook first-zone radius, m, of d1, d2 in km and f in MHz
            r1 = 547.5 * math.sqrt(f * D * (1 - f) * D / (g['freq'] * D))
            q = c * 0.001827906 / math.sqrt(f * (1 - f) * D / g['freq'])
            # the program's constant agrees with the textbook radius
            assert abs(q - c / r1) <= 0.002 * abs(c / r1) + 1e-12
            if abs(c) >= 1000:
                ctext = fmt(abs(c) / 1000, 2) + 'km'
            else:
                ctext = fmt(abs(c), 2) + 'm'
            cells[(0, 2)] = ('Просвіт=' if c > 0 else 'Перешкода=') + ctext
            worst = round(q, 3) == round(g['worst'], 3)
            cells[(0, 3)] = ('Найгірший ' if worst else '') + 'Френель=' + signed(q, 1) + 'F1'
        cells[(0, 1)] = 'Кут підн.=' + signed(a, 3) + DEG
        if rows == 3 and 1 - f <= 0:
            for k in range(5):
                cells[(1, k)] = items[k].replace(' = ', '=', 1)
        lr = rows - 1
        t = 'Згас. шляху=' + fmt(L, 1) + 'dB'
        if 1 - f <= 0 and g['warning'] > 0:
            t += ' (%d)' % int(g['warning'])
        cells[(lr, 0)] = t
        pa = pattern(g['azAB'], g['antAzA'], elevation(i, False))
        pb = pattern(g['azBA'], g['antAzB'], elevation(i, True))
        gA = g['gainA'] + pa
        gB = g['gainB'] + pb
        s = g['nom0'] - L + pa + pb
        lev = g['thrB'] + s
        s2 = g['nom1'] - L + pa + pb
        lev2 = g['thrA'] + s2
        cells[(lr, 2)] = 'Рівень прий.=' + signed(lev, 1) + 'dBm'
        u = 10 ** ((lev + 107) / 20)
        if u < 10000:
            ut = fmt(u, 2)
        else:
            m, e = ('%.2e' % u).split('e')
            ut = m + 'E+' + str(int(e))
        cells[(lr, 3)] = 'Рівень прий.=' + ut + UV
        cells[(lr, 4)] = 'Відносн. прийм.=' + signed(s, 1) + 'dB'
        cells[(lr, 1)] = 'Е поля=' + signed(g['field'] + s, 1) + 'dB' + UV + '/m'
        print(i, 'gains', rnd(gA, 1) + ' dBi', rnd(gA - 2.15, 1) + ' dBd', rnd(gB, 1) + ' dBi',
              rnd(gB - 2.15, 1) + ' dBd', repr(lev), repr(s), repr(lev2), repr(s2), sep='\t')
    for (r, c), t in sorted(cells.items()):
        print(i, r, c, t, sep='\t')
