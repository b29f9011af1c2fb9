#!/usr/bin/env python3
"""Writes a compressed chart frame (a NITF file with one vector-quantised image of
1536 x 1536 pixels: 6 x 6 subframes of 64 x 64 codes, each code a 4 x 4 kernel of
colour indices in a 65536-byte codebook) and, with --expect, the picture a reader
must decode from it as a binary PPM (white where nothing is stored or the index is
not below NELUT).

The layout: file header with HL at 354 (6), NUMI at 360 (3), LISH at 363 (6), LI at
369 (10); image subheader at HL: ICORDS at 371, IGEOLO at 372 (60), NICOM at 432,
then NICOM comments of 80 bytes, IC (2), COMRAT (4), NBANDS (1), IREPBAND (2),
ISUBCAT (6), IFC (1), IMFLT (3), NLUTS (1), NELUT (5), the red, green and blue
tables of NELUT bytes; image data at HL + LISH: D as 4 big-endian bytes, for M4 a
subframe mask (entry k = 6 r + c at data offset 11 + 4 k, first byte 255 = not
stored), the codebook at D (byte r * 16384 + code * 4 + k), then the stored
subframes of 6144 bytes, codes packed two in three bytes (0xABC, 0x123 -> AB C1 23).
"""
import argparse

p = argparse.ArgumentParser()
p.add_argument("out")
p.add_argument("--expect")
p.add_argument("--ic", default="C4")
p.add_argument("--nluts", default="3")
p.add_argument("--nelut", type=int, default=216)
p.add_argument("--numi", default="001")
p.add_argument("--icords", default="G")
p.add_argument("--igeolo", default="451500N0760000W451500N0753000W450000N0753000W450000N0760000W")
p.add_argument("--nicom", type=int, default=0)
p.add_argument("--d", type=int, help="data offset written (default: where the codebook lies)")
p.add_argument("--book-at", type=int, help="image-data offset of the codebook")
p.add_argument("--missing", default="", help="subframes not stored, as r,c;r,c")
p.add_argument("--seed", type=int, default=0, help="varies the codes")
p.add_argument("--flat", type=int, help="every code uses colour index FLAT")
p.add_argument("--code-pair", help="first group of subframe (0,0) holds these two codes, hex")
p.add_argument("--field", action="append", default=[], help="OFFSET=TEXT written over the file")
p.add_argument("--truncate", type=int, help="keep only this many bytes")
a = p.parse_args()

nelut = a.nelut
missing = {tuple(int(v) for v in s.split(",")) for s in a.missing.split(";") if s}
book_at = a.book_at if a.book_at is not None else (155 if a.ic.startswith("M") else 4)
d = a.d if a.d is not None else book_at

red = bytes((v * 37 + 11) % 256 for v in range(nelut))
green = bytes((v * 91 + 13) % 256 for v in range(nelut))
blue = bytes((v * 53 + 101) % 256 for v in range(nelut))

def book_value(code, r, k):
    if a.flat is not None:
        return a.flat
    return (code * 13 + r * 5 + k * 3 + a.seed) % (min(nelut, 255) + 1)

book = bytearray(65536)
for r in range(4):
    for code in range(4096):
        for k in range(4):
            book[r * 16384 + code * 4 + k] = book_value(code, r, k)

def code_of(sr, sc, i, j):
    if a.code_pair and (sr, sc, i) == (0, 0, 0) and j < 2:
        return int(a.code_pair.split(",")[j], 16)
    return ((sr * 6 + sc) * 97 + i * 64 + j + a.seed * 7) % 4096

subframes = bytearray()
for sr in range(6):
    for sc in range(6):
        if (sr, sc) in missing:
            continue
        for i in range(64):
            for g in range(32):
                c0, c1 = code_of(sr, sc, i, 2 * g), code_of(sr, sc, i, 2 * g + 1)
                subframes += bytes((c0 >> 4, ((c0 & 15) << 4) | (c1 >> 8), c1 & 255))

data = bytearray(d.to_bytes(4, "big"))
if a.ic.startswith("M"):
    data += bytes(151)
    at = 0
    for k in range(36):
        entry = b"\xff\xff\xff\xff" if (k // 6, k % 6) in missing else at.to_bytes(4, "big")
        if (k // 6, k % 6) not in missing:
            at += 6144
        data[11 + 4 * k:15 + 4 * k] = entry
data += bytes(max(0, book_at - len(data)))
data[book_at:book_at + 65536] = book
data += subframes

sub = bytearray(b" " * 433)
sub[0:2] = b"IM"
sub[371:372] = a.icords.encode()
sub[372:432] = a.igeolo.encode().ljust(60)[:60]
sub[432:433] = str(a.nicom).encode()
sub += b"C" * 80 * a.nicom
sub += (a.ic.encode() + b"0.00" + b"1" + b"LU" + b"      " + b"N" + b"   " + a.nluts.encode()
        + b"%05d" % nelut)
sub += red + green + blue

hl = 400
head = bytearray(b" " * hl)
head[0:9] = b"NITF02.10"
head[354:360] = b"%06d" % hl
head[360:363] = a.numi.encode()
head[363:369] = b"%06d" % len(sub)
head[369:379] = b"%010d" % len(data)
out = bytearray(head + sub + data)
for f in a.field:
    off, text = f.split("=", 1)
    out[int(off):int(off) + len(text)] = text.encode()
if a.truncate is not None:
    out = out[:a.truncate]
open(a.out, "wb").write(out)

if a.expect:
    side = 1536
    white = b"\xff\xff\xff"
    rgb = [bytes((red[v], green[v], blue[v])) if v < nelut else white for v in range(256)]
    # The 12 bytes of kernel row r of each code.
    rows = [[b"".join(rgb[book[r * 16384 + code * 4 + k]] for k in range(4)) for code in range(4096)]
            for r in range(4)]
    pic = bytearray(white * (side * side))
    for sr in range(6):
        for sc in range(6):
            if (sr, sc) in missing:
                continue
            for i in range(64):
                codes = [code_of(sr, sc, i, j) for j in range(64)]
                for r in range(4):
                    o = ((sr * 256 + i * 4 + r) * side + sc * 256) * 3
                    pic[o:o + 768] = b"".join(rows[r][c] for c in codes)
    open(a.expect, "wb").write(b"P6\n%d %d\n255\n" % (side, side) + pic)
