#!/usr/bin/env python3
# Writes the hostile picture files of this folder from the whole ones beside them
# (rgb.* and the others, written by ImageMagick from a 24 x 16 plasma picture):
# files cut short, headers that lie about their size, and files a few hundred
# bytes long declaring 12000 x 12000 pixels. Run in this folder.
import struct, zlib

def read(name):
    with open(name, 'rb') as f:
        return f.read()

def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)

def cut(name, out, fraction):
    d = read(name)
    write(out, d[:len(d) * fraction // 100])

# Files cut short (cut.psd and cut.xbm are ImageMagick's files cut at half).
cut('rgb.dds', 'cut.dds', 60)
cut('rgb.ras', 'cut.ras', 60)
cut('rgb.ico', 'cut.ico', 60)
cut('rgb.pict', 'cut.pict', 60)

# XBM: a header of 5000 x 5000 and two values.
write('lying.xbm', b'#define a_width 5000\n#define a_height 5000\nstatic char a_bits[] = {\n0x00, 0x01,\n};\n')
# Found by the fuzzer: a size, then defines where the values should begin (no-values.xbm, kept as found).
# Found by the fuzzer: an IFF of 12000 x 11776 pixels and no bit planes (no-planes.iff, kept as found).
# Found by the fuzzer: an IFF whose bitmap header is cut (cut-header.iff, kept as found).
# Found by the fuzzer: an icon of 106 bytes declaring 12000 x 12000 with a compression
# field the reader passes over (compressed.ico, kept as found).
# Found by the fuzzer: an icon whose header length field is 5 (short-header.ico, kept as found).
# Found by the fuzzer: a PSD of 65535 channels of 0 bits (lying-header.psd, kept as found).
# Found by the fuzzer: a PICT whose reserved opcode leaves no pixels before the end
# (reserved-opcode.pict, kept as found).
# Found by the fuzzer: a PICT of drawing opcodes and no pixels (no-pixels.pict, kept as found).
# Found by the fuzzer: an XBM with an empty value among its values (empty-value.xbm, kept as found).

def iff(w, h, planes, body):
    bmhd = struct.pack('>HHhhBBBBHBBHH', w, h, 0, 0, planes, 0, 1, 0, 0, 1, 1, w, h)
    chunks = b'BMHD' + struct.pack('>I', len(bmhd)) + bmhd + b'BODY' + struct.pack('>I', len(body)) + body
    return b'FORM' + struct.pack('>I', 4 + len(chunks)) + b'ILBM' + chunks
write('lying.iff', iff(65535, 65535, 24, b'\0' * 100))
write('made.iff', iff(12000, 12000, 8, b'\0' * 100))

def pict(w, h, size):
    d = read('rgb.pict')
    rect = bytes.fromhex('0000000000100018')
    return d.replace(rect, b'\0\0\0\0' + struct.pack('>HH', h, w))[:size]
write('lying.pict', pict(30000, 30000, 740))
write('made.pict', pict(12000, 12000, 740))

# Whole PICT pixels under a frame of no size: 0 x 0, and one whose bottom right
# lies above and left of its top left (ImageMagick: improper image header).
def pict_frame(top, left, bottom, right):
    d = bytearray(read('rgb.pict'))
    struct.pack_into('>hhhh', d, 514, top, left, bottom, right)
    return bytes(d)
write('zero-frame.pict', pict_frame(0, 0, 0, 0))
write('negative-frame.pict', pict_frame(0, 0, -16, -24))

def dds(w, h, size):
    d = bytearray(read('rgb.dds'))
    struct.pack_into('<II', d, 12, h, w)
    return bytes(d[:size])
write('lying.dds', dds(60000, 60000, 200))
write('made.dds', dds(12000, 12000, 200))

def ras(w, h, size):
    d = bytearray(read('rgb.ras'))
    struct.pack_into('>II', d, 4, w, h)
    return bytes(d[:size])
write('made.ras', ras(12000, 12000, 300))

def ico(w, h, size):
    d = bytearray(read('rgb.ico'))
    at = struct.unpack_from('<I', d, 18)[0]
    struct.pack_into('<ii', d, at + 4, w, 2 * h)
    return bytes(d[:size])
write('made.ico', ico(12000, 12000, 400))

def tiff_sized(name, w, h):
    d = bytearray(read(name))
    ifd = struct.unpack_from('<I', d, 4)[0]
    for i in range(struct.unpack_from('<H', d, ifd)[0]):
        e = ifd + 2 + 12 * i
        tag, kind = struct.unpack_from('<HH', d, e)
        if tag in (256, 257):
            value = w if tag == 256 else h
            if kind == 3:
                struct.pack_into('<HH', d, e + 8, value, 0)
            else:
                struct.pack_into('<I', d, e + 8, value)
        if tag == 278:   # one strip of every row
            struct.pack_into('<I', d, e + 8, h) if kind == 4 else struct.pack_into('<HH', d, e + 8, h, 0)
    return bytes(d)
write('made-jpeg.tif', tiff_sized('jpeg.tif', 12000, 12000))

def jpeg_sized(name, w, h, size):
    d = bytearray(read(name))
    at = 2
    while True:
        marker = d[at + 1]
        length = struct.unpack_from('>H', d, at + 2)[0]
        if marker in (0xC0, 0xC1, 0xC2):
            struct.pack_into('>HH', d, at + 5, h, w)
            break
        at += 2 + length
    return bytes(d[:size])
write('lying-progressive.jpg', jpeg_sized('progressive.jpg', 60000, 60000, 900))
write('lying.jpg', jpeg_sized('rgb.jpg', 11000, 11000, 700))
# Whole files (cmyk.jpg: ImageMagick's "-colorspace CMYK", cmyk-progressive.jpg
# with "-interlace JPEG" too, rgb444.jpg: "-quality 100 -sampling-factor 1x1")
# whose frame says 720 x 720: as many bytes as a bit a block over the frame
# takes, but scans that code a few hundred of its thousands of blocks.
for name in ('cmyk', 'cmyk-progressive', 'rgb444'):
    write('lying-frame-%s.jpg' % name, jpeg_sized(name + '.jpg', 720, 720, 1 << 20))

def png_sized(w, h):
    d = bytearray(read('rgb.png'))
    struct.pack_into('>II', d, 16, w, h)
    struct.pack_into('>I', d, 29, zlib.crc32(bytes(d[12:29])) & 0xFFFFFFFF)
    return bytes(d)
write('lying.png', png_sized(11000, 11000))

write('lying.hdr', read('rgb.hdr').replace(b'-Y 16 +X 24', b'-Y 11000 +X 11000'))
write('lying.xpm', read('rgb.xpm').replace(b'"24 16 ', b'"11000 11000 '))

# A BMP of 97 bytes declaring 20480 x 12 (a fuzz-found shape).
header = struct.pack('<IiiHHIIiiII', 40, 20480, 12, 1, 24, 0, 0, 0, 0, 0, 0)
write('bmp97.bmp', (b'BM' + struct.pack('<IHHI', 97, 0, 0, 54) + header + b'\x00\x01' * 40)[:97])

# JPEG 2000 (grad.j2k and grad.jp2: ImageMagick's 160 x 120 gradient, navy to
# orange, -quality 30; rgb.jp2 and rgb.j2k from rgb.png; one tile each): the
# codestream's size raised to 12000 x 12000 with its tiles left as they are (a
# grid of 7500 tiles the file does not hold; the library made up the rest), in
# the JP2 file with its header box's size raised too; the size and the tile
# raised with the header box left as it was; and a file cut short.
def j2k_sized(d, w, h, tile=False, box=False):
    d = bytearray(d)
    at = d.index(b'\xff\x4f\xff\x51')
    struct.pack_into('>II', d, at + 8, w, h)
    if tile:
        struct.pack_into('>II', d, at + 24, w, h)
    if box:
        struct.pack_into('>II', d, d.index(b'ihdr') + 4, h, w)
    return bytes(d)
write('lying.j2k', j2k_sized(read('grad.j2k'), 12000, 12000))
write('lying.jp2', j2k_sized(read('grad.jp2'), 12000, 12000, box=True))
write('lying-tile.jp2', j2k_sized(read('rgb.jp2'), 12000, 12000, tile=True))
cut('rgb.jp2', 'cut.jp2', 60)

# A tiled codestream (rgb-tiles.j2k: ImageMagick's, "-extract 8x8" giving the
# tiles, two quality layers) without its last tile.
d = read('rgb-tiles.j2k')
last = d.rindex(b'\xff\x90\x00\x0a')
write('missing-tile.j2k', d[:last] + d[-2:])

# HDR one byte short: its last run cut.
d = read('rgb.hdr')
write('cut.hdr', d[:-1])

# IFF of 73 bytes with no bitmap header and no body: a chunk whose length runs
# past the file (the library's reader sought on past the end for its body).
write('loop.iff', b'FORM' + struct.pack('>I', 65) + b'ILBM' + b'ANNO' + struct.pack('>I', 200) + b'\0' * 53)

# An icon holding a PNG picture whose header declares 12000 x 12000.
png = bytearray(read('rgb.png'))
struct.pack_into('>II', png, 16, 12000, 12000)
struct.pack_into('>I', png, 29, zlib.crc32(bytes(png[12:29])) & 0xFFFFFFFF)
write('lying-png.ico', struct.pack('<HHHBBBBHHII', 0, 1, 1, 0, 0, 0, 0, 1, 32, len(png), 22) + bytes(png))
