#!/usr/bin/env python3
"""Reference of the bilinear grid lookup, written from its description alone.

stdin, one item per line:
  nx ny nodata landcover_on cover_rows
  ny lines of nx heights (row 0 = south)
  cover_rows lines of nx classes
  then points "x y" (float32 values printed with 9 digits)
stdout: per point "on elevation class".
"""
import math
import struct
import sys


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def main():
    lines = [l.split() for l in sys.stdin.read().splitlines() if l.strip()]
    nx, ny, nodata, lc_on, cover_rows = (int(v) for v in lines[0])
    h = [[int(v) for v in lines[1 + r]] for r in range(ny)]
    cover = [[int(v) for v in lines[1 + ny + r]] for r in range(cover_rows)]
    out = []
    for pt in lines[1 + ny + cover_rows:]:
        x, y = f32(float(pt[0])), f32(float(pt[1]))
        c, r = math.floor(x), math.floor(y)
        if c < 0 or r < 0 or c > nx - 1 or r > ny - 1:
            out.append('0 %d 0' % nodata)
            continue
        fx, fy = x - c, y - r
        cls = cover[r][c] if lc_on and cover_rows == ny else 0
        c1, r1 = min(c + 1, nx - 1), min(r + 1, ny - 1)
        e = (h[r1][c1] * fx + h[r1][c] * (1 - fx)) * fy + (h[r][c1] * fx + h[r][c] * (1 - fx)) * (1 - fy)
        # one decimal, halves to even (Python's round() of a float to a whole number)
        e = round(e * 10) / 10
        out.append('1 %.9g %d' % (f32(e), cls))
    print('\n'.join(out))


main()
