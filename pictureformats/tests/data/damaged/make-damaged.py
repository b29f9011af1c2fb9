#!/usr/bin/env python3
# Writes the damaged pictures of this folder, each cut or flipped from a small
# whole file of the same kind made by ImageMagick (kept beside them as
# whole-*): data that fails zlib's check, bad Huffman codes and bytes lost or
# added before a marker, padding after a scan, a JPEG-in-TIFF strip ending early, fax lines of the
# wrong length, an SGI row table that lies, BMP runs past their row and past
# the data, Sun raster indices past a 2-entry colour map. ImageMagick warns of
# or refuses each but the runs past their row (it keeps their row's share) and
# the row in the header. Run in this folder (needs ImageMagick's convert and
# tiffinfo).
import os, re, struct, subprocess, zlib

def run(*a): subprocess.run(a, check=True)
def read(n): return bytearray(open(n, 'rb').read())
def write(n, b): open(n, 'wb').write(bytes(b))
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)

run('convert', '-size', '23x17', '-seed', '7', 'plasma:fractal', '-depth', '8', 'whole-plasma.png')
run('convert', 'whole-plasma.png', '-quality', '85', 'whole-plasma.jpg')
run('convert', 'whole-plasma.png', '-compress', 'RLE', 'sgi:whole-rle.sgi')
run('convert', 'whole-plasma.png', '-colors', '200', '-compress', 'RLE', 'bmp3:whole-rle8.bmp')
run('convert', '-size', '40x30', '-seed', '4', 'plasma:fractal', '-compress', 'jpeg', 'whole-jpeg.tif')
run('convert', '-size', '64x40', '-seed', '3', 'plasma:fractal', '-threshold', '50%', '-monochrome',
    '-compress', 'group4', 'whole-g4.tif')

# PNG: the image data split before its last two bytes, the check's last byte
# flipped (the rows come whole before the check fails).
p = read('whole-plasma.png'); i = 8; pre = b''; data = b''; post = b''
while i < len(p):
    n = struct.unpack('>I', p[i:i + 4])[0]; t = bytes(p[i + 4:i + 8])
    if t == b'IDAT': data += p[i + 8:i + 8 + n]
    elif data: post += p[i:i + 12 + n]
    else: pre += p[i:i + 12 + n]
    i += 12 + n
data = data[:-1] + bytes([data[-1] ^ 1])
write('data-check.png', p[:8] + pre + chunk(b'IDAT', data[:-2]) + chunk(b'IDAT', data[-2:]) + post)

# JPEG: a flipped byte in the scan (a bad Huffman code), bytes lost near the
# end of the scan (its data ends at the end marker), bytes added before the
# scan's marker.
j = read('whole-plasma.jpg')
sos = j.find(b'\xff\xda'); scan = sos + 2 + struct.unpack('>H', j[sos + 2:sos + 4])[0]
q = bytearray(j); q[scan + 40] ^= 0xff; write('bad-huffman.jpg', q)
q = bytearray(j); del q[scan + 100:scan + 120]; write('bytes-lost.jpg', q)
q = bytearray(j); q[sos:sos] = b'\x12\x34'; write('bytes-added.jpg', q)
# A writer's padding after the scan's last block (and its fill bits), before
# the end marker: the decoder passes over it, the picture whole.
# (libjpeg counts 5: it read 7 ahead with the scan's last bits.)
q = bytearray(j); q[-2:-2] = bytes((i * 37 + 11) & 0x7f for i in range(12)); write('padding-after-scan.jpg', q)

# TIFF: the strip's JPEG data ends two thirds in (its end marker put there);
# fax lines flipped into other lengths.
def strip(n):
    line = subprocess.run(['tiffinfo', '-s', n], capture_output=True, text=True).stdout.strip().splitlines()[-1]
    a, b = line.split('[')[1].rstrip(']').split(','); return int(a), int(b)
t = read('whole-jpeg.tif'); o, c = strip('whole-jpeg.tif'); e = o + c * 2 // 3
q = bytearray(t); q[e:e + 2] = b'\xff\xd9'; q[e + 2:o + c] = bytes(o + c - e - 2); write('jpeg-early.tif', q)
g = read('whole-g4.tif'); o, c = strip('whole-g4.tif')
q = bytearray(g); q[o + c // 3] ^= 0xa5; write('g4-line-length.tif', q)
q = bytearray(g); q[o + c // 2] ^= 0xa5; write('g4-bad-code.tif', q)

# SGI: a row's start one byte into its runs, a row's length too short, a row
# in the header, a row past the end of the file.
s = read('whole-rle.sgi'); rows = struct.unpack('>H', s[8:10])[0] * struct.unpack('>H', s[10:12])[0]
starts = list(struct.unpack('>%dI' % rows, s[512:512 + 4 * rows]))
lengths = list(struct.unpack('>%dI' % rows, s[512 + 4 * rows:512 + 8 * rows]))
def sgi(name, st, ln):
    q = bytearray(s); q[512:512 + 4 * rows] = struct.pack('>%dI' % rows, *st)
    q[512 + 4 * rows:512 + 8 * rows] = struct.pack('>%dI' % rows, *ln); write(name, q)
st = list(starts); st[3] += 1; sgi('row-mid-run.sgi', st, lengths)
ln = list(lengths); ln[4] = 2; sgi('row-short.sgi', starts, ln)
st = list(starts); st[2] = 100; sgi('row-in-header.sgi', st, lengths)
st = list(starts); st[7] = len(s) - 3; sgi('row-past-end.sgi', st, lengths)

# BMP: the first run of 80 pixels in a row of 23 (24 stored); the sixth row
# an absolute run of 8 pixels whose data ends the file after 2 bytes (RLE8
# and, from the RLE4 picture of ../rle, RLE4).
def bmp_runs(src, tag):
    b = read(src); off = struct.unpack('<I', b[10:14])[0]
    q = bytearray(b); q[off] = 0x50; write('%s-run-past-row.bmp' % tag, q)
    at, rows = off, 0
    while rows < 5:
        count, code = b[at], b[at + 1]; at += 2
        if count == 0 and code == 0: rows += 1
        elif count == 0 and code > 2: n = (code + 1) // 2 if tag == 'rle4' else code; at += n + (n & 1)
    q = b[:at] + bytes([0, 8, 0x11, 0x22])
    q[2:6] = struct.pack('<I', len(q)); q[34:38] = struct.pack('<I', len(q) - off)
    write('%s-past-data.bmp' % tag, q)
bmp_runs('whole-rle8.bmp', 'rle8')
bmp_runs('../rle/rle4-whole.bmp', 'rle4')

# Sun raster, 8-bit indices, a colour map of 2 entries: whole, and with
# indices 2 and 3.
def ras(name, w, h, pixels):
    row = (w + 1) // 2 * 2
    data = b''.join(bytes(pixels[y * w:(y + 1) * w]) + b'\0' * (row - w) for y in range(h))
    cmap = bytes([10, 200, 20, 100, 30, 50])
    write(name, struct.pack('>8I', 0x59a66a95, w, h, 8, len(data), 1, 1, len(cmap)) + cmap + data)
ras('whole-map2.ras', 5, 3, [(x + y) % 2 for y in range(3) for x in range(5)])
ras('past-map.ras', 5, 3, [(x * y) % 4 for y in range(3) for x in range(5)])

# A PICT whose frame was damaged wider than its pixel map (5 x 3): the frame's
# right side (the header's last word) 5 made 139.
p = read('../samples/palette5x3.pict')
p[0x209] = 0x8B
write('frame-wider.pict', p)
