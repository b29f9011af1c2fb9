#!/bin/sh
# Writes the small pictures of this folder, each of a kind the image library
# reads otherwise than ImageMagick does, and beside each one ImageMagick reads
# the pixels it reads (NAME.rgb: 8-bit RGB, rows top first, no header). The
# files ImageMagick refuses (a colour index past the colour table, "invalid
# colormap index", which it warns of in an icon; a JPEG-compressed TIFF cut
# short or whose strip is narrower than the picture; a run-length coded BMP
# whose end comes before its last row; a palette PSD; a PICT cut in its colour
# table; an icon of 3 bits a pixel) and those whose data cannot fill the
# picture (TGA packets past its end, a PSD whose width its rows cannot fill)
# have none. Run in this folder (needs ImageMagick, GDAL, libtiff's tiffset and
# python3).
set -e
plasma="-size 7x5 -seed 3 plasma:"

# TIFF: 4-bit RGB and grey samples, and 16-bit palette indices (GDAL; its
# colour map of 65536 entries is kept gzipped).
convert $plasma -depth 4 -compress None rgb4.tif
convert $plasma -colorspace Gray -depth 4 -compress None grey4.tif
convert $plasma +dither -colors 6 -type Palette PNG8:palette.png
gdal_translate -q -ot UInt16 -co NBITS=16 palette.png palette16.tif
rm -f palette.png *.aux.xml

# XBM whose first line is a C comment.
convert $plasma -monochrome xbm:- | { echo '/* drawn by hand */'; cat; } > commented.xbm

# PICT of a 5 x 3 palette picture (rows of fewer than 8 bytes, which
# ImageMagick writes packed and reads as they are).
convert -size 5x3 -seed 4 plasma: +dither -colors 5 -type Palette pict:palette5x3.pict

# JPEG-compressed TIFFs whose JPEG tables are cut off (their strips whole,
# before the tables): an RGB one cut at 75 %, a YCbCr one cut at 90 % (made
# below).
convert $plasma -depth 8 -colorspace YCbCr -compress JPEG ycbcr-jpeg.tif

python3 - <<'END'
import os, struct, zlib

def cut(name, out, percent):
    d = open(name, 'rb').read()
    open(out, 'wb').write(d[:len(d) * percent // 100])
cut('../hostile/jpeg.tif', 'cut-jpeg.tif', 75)
cut('ycbcr-jpeg.tif', 'cut-ycbcr-jpeg.tif', 90)
# And one whose strip's byte count is halved: its JPEG data ends early
# (ImageMagick warns and shows the rest made up; a JPEG cut so is refused).
d = bytearray(open('../hostile/jpeg.tif', 'rb').read())
ifd = struct.unpack_from('<I', d, 4)[0]
for i in range(struct.unpack_from('<H', d, ifd)[0]):
    e = ifd + 2 + 12 * i
    tag, kind, count, value = struct.unpack_from('<HHII', d, e)
    if tag == 279:
        struct.pack_into('<I', d, e + 8, value // 2)
open('half-strip-jpeg.tif', 'wb').write(d)
os.remove('ycbcr-jpeg.tif')

def bmp(name, w, h, bpp, compression, info_extra, table, data, used=0):
    size = 40 + len(info_extra)
    info = struct.pack('<IiiHHIIiiII', size, w, h, 1, bpp, compression, len(data), 2835, 2835, used, 0) + info_extra
    offset = 14 + len(info) + len(table)
    with open(name, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + table + data)

# BMP bit fields: 32-bit pixels of swapped (red low, blue high) and of
# 10-10-10 masks, 16-bit pixels of 5-6-5 and of 4-4-4-4 masks with alpha (a
# version 4 header carries the alpha mask). Every pixel a different value.
def bitfields(name, bpp, masks):
    w, h = 7, 5
    pixels = [(i * 2654435761 >> 7) & ((1 << bpp) - 1) for i in range(w * h)]
    pitch = (w * bpp + 31) // 32 * 4
    rows = b''
    for y in range(h):   # bottom row first
        row = b''.join(struct.pack('<I' if bpp == 32 else '<H', p) for p in pixels[(h - 1 - y) * w:(h - y) * w])
        rows += row + b'\0' * (pitch - len(row))
    if len(masks) == 4:
        bmp(name, w, h, bpp, 3, struct.pack('<4I', *masks) + b'BGRs' + b'\0' * 48, b'', rows)
    else:
        bmp(name, w, h, bpp, 3, b'', struct.pack('<3I', *masks), rows)
bitfields('swapped.bmp', 32, (0x000000FF, 0x0000FF00, 0x00FF0000))
bitfields('ten-bits.bmp', 32, (0x3FF00000, 0x000FFC00, 0x000003FF))
bitfields('rgb565.bmp', 16, (0xF800, 0x07E0, 0x001F))
bitfields('argb4444.bmp', 16, (0x0F00, 0x00F0, 0x000F, 0xF000))

# Colour indices past the colour table: 4 x 3 pixels of indices 0 to 5 over
# a table of 3 colours, in a palette PNG, an RLE8 BMP and a BMP of rows as
# they are.
w, h = 4, 3
index = lambda x, y: (y * w + x) % 6
colours = [(200, 0, 0), (0, 200, 0), (0, 0, 200)]
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xFFFFFFFF)
raw = b''.join(b'\0' + bytes(index(x, y) for x in range(w)) for y in range(h))
open('past-table.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 3, 0, 0, 0)) +
                                   chunk(b'PLTE', bytes(sum(colours, ()))) + chunk(b'IDAT', zlib.compress(raw)) +
                                   chunk(b'IEND', b''))
table = b''.join(bytes([b, g, r, 0]) for r, g, b in colours)
runs = b''.join(b''.join(bytes([1, index(x, y)]) for x in range(w)) + b'\0\0' for y in reversed(range(h)))
bmp('past-table-rle8.bmp', w, h, 8, 1, b'', table, runs[:-2] + b'\0\1', used=3)
rows = b''.join(bytes(index(x, y) for x in range(w)) for y in reversed(range(h)))
bmp('past-table-8.bmp', w, h, 8, 0, b'', table, rows, used=3)
# An RLE8 BMP whose end of picture comes after its first row of three.
bmp('early-end-rle8.bmp', w, h, 8, 1, b'', table, bytes([4, 1, 0, 1]), used=3)
# The same indices in a colour-mapped TGA (a map of the 3 colours, 24 bits an
# entry, rows bottom-up) and in an icon of 8 bits a pixel whose header says it
# uses the 3 colours (its mask after the rows).
open('past-table-cmap.tga', 'wb').write(struct.pack('<BBBHHBHHHHBB', 0, 1, 1, 0, 3, 24, 0, 0, w, h, 8, 0) +
                                        bytes(sum(((b, g, r) for r, g, b in colours), ())) + rows)
icon = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 8, 0, 0, 0, 0, 3, 0) + table + rows + b'\0' * (4 * h)
open('past-table.ico', 'wb').write(struct.pack('<HHHBBBBHHII', 0, 1, 1, w, h, 0, 0, 1, 8, len(icon), 22) + icon)
END

# GIF: 4 colours by ImageMagick, then its table cut to 2 entries, and taken out.
convert -size 4x3 xc:red -fill blue -draw 'point 1,1' -fill lime -draw 'point 2,2' \
    -fill white -draw 'point 3,0' +dither -colors 4 four.gif
python3 - <<'END'
d = open('four.gif', 'rb').read()
flags = d[10]
n = 2 << (flags & 7)
assert flags & 0x80 and n == 4
open('past-table.gif', 'wb').write(d[:10] + bytes([flags & ~7]) + d[11:13] + d[13:19] + d[13 + 3 * n:])
open('no-table.gif', 'wb').write(d[:10] + bytes([flags & 0x70]) + d[11:13] + d[13 + 3 * n:])
END
rm four.gif

# A JPEG-compressed TIFF whose one strip's JPEG picture is 7 pixels wide,
# its header's width 2048.
convert $plasma -depth 8 -compress JPEG -define tiff:rows-per-strip=5 tif:narrow-strip-jpeg.tif
tiffset -s 256 2048 narrow-strip-jpeg.tif

# PSD: a palette one (ImageMagick refuses it), and run-length coded grey and
# CMYK ones whose width field is made four times their rows' (below).
convert $plasma -colors 50 -type palette psd:palette.psd
convert $plasma -colorspace Gray -depth 8 -compress RLE psd:wide-grey.psd
convert $plasma -colorspace CMYK -depth 8 -compress RLE psd:wide-cmyk.psd

# PICT: palette pictures of 2 x 2 and 3 x 5 (rows of fewer than 8 bytes,
# written packed, read as they are, their indices past the table coloured as
# index 0), and a 3 x 7 one cut inside its colour table (ImageMagick:
# "insufficient image data").
convert -size 2x2 -seed 5 plasma: +dither -colors 2 -type Palette pict:palette2x2.pict
convert -size 3x5 -seed 4 plasma: +dither -colors 5 -type Palette pict:palette3x5.pict
convert -size 3x7 -seed 4 plasma: +dither -colors 5 -type Palette pict:- | head -c 640 > cut-table3x7.pict

# PCX of one row; XBMs whose first line is a line comment, or empty.
convert -size 77x1 -seed 3 plasma:fractal -colors 180 -type palette pcx:one-row.pcx
convert -size 9x1 -seed 3 plasma:fractal -type truecolor pcx:one-row-rgb.pcx
convert $plasma -monochrome xbm:- | { echo '// drawn by hand'; cat; } > line-comment.xbm
convert $plasma -monochrome xbm:- | { echo; cat; } > blank-line.xbm

python3 - <<'PY'
import struct, zlib
# TGA (rows bottom-up): runs and a raw packet past the picture's end; a run of index
# 200 into a map of 16 colours; a map whose first entry is 3, indices 3 to 8
# in runs and raw packets; a map of 15-bit entries.
head = lambda kind, first, length, bits, w, h, depth: struct.pack('<BBBHHBHHHHBB', 0, 1 if length else 0, kind, first,
                                                                length, bits, 0, 0, w, h, depth, 0)
colours = [(200, 0, 0), (0, 200, 0), (0, 0, 200), (10, 20, 30), (90, 80, 70), (255, 255, 0)]
map24 = lambda cs: b''.join(bytes((b, g, r)) for r, g, b in cs)
# A 7 x 3 picture coded as one 128-pixel run of (3,2,1), forty times over.
open('run-past-end.tga', 'wb').write(head(10, 0, 0, 0, 7, 3, 24) + b'\xff\x01\x02\x03' * 40)
open('raw-past-end.tga', 'wb').write(head(10, 0, 0, 0, 4, 3, 24) + bytes([12]) + bytes(range(39)))
open('run-past-map.tga', 'wb').write(head(9, 0, 16, 24, 4, 3, 8) + map24(colours * 3)[:48] + bytes([0x8B, 200]))
open('map-from-3.tga', 'wb').write(head(9, 3, 6, 24, 4, 3, 8) + map24(colours) +
                                   bytes([0x83, 5, 3, 3, 4, 6, 7, 0x82, 8, 0, 6]))
map15 = b''.join(struct.pack('<H', (r >> 3) << 10 | (g >> 3) << 5 | b >> 3) for r, g, b in colours)
open('map15.tga', 'wb').write(head(1, 0, 6, 15, 4, 3, 8) + map15 + bytes(i % 6 for i in range(12)))

# The PSDs' width fields made four times their rows'.
for name in ('wide-grey.psd', 'wide-cmyk.psd'):
    d = bytearray(open(name, 'rb').read())
    struct.pack_into('>I', d, 18, 4 * struct.unpack_from('>I', d, 18)[0])
    open(name, 'wb').write(d)

# Icons of 4-bit indices whose header says they use 3 colours (the table
# holds 3), and of 3 bits a pixel (no icon's depth).
w, h = 7, 5
table = b''.join(bytes([b, g, r, 0]) for r, g, b in [(200, 30, 0), (0, 180, 40), (20, 60, 220)])
def icon(name, bits, index):
    pitch = (w * bits + 31) // 32 * 4
    rows = b''
    for y in reversed(range(h)):
        row = bytearray(pitch)
        for x in range(w if 8 % bits == 0 else 0):   # a 3-bit icon's rows all 0
            row[x * bits // 8] |= index(x, y) << (8 - bits - x * bits % 8)
        rows += bytes(row)
    data = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, bits, 0, 0, 0, 0, 3, 0) + table + rows + bytes(4 * h)
    open(name, 'wb').write(struct.pack('<HHHBBBBHHII', 0, 1, 1, w, h, 0, 0, 1, bits, len(data), 22) + data)
icon('three-colours.ico', 4, lambda x, y: (2 * x + y) % 3)
icon('three-bits.ico', 3, lambda x, y: 0)

# A PNG of 7 x 5 RGB pixels whose gamma chunk says 0.7 (ImageMagick takes one
# of 1.0 for linear light and converts it).
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xFFFFFFFF)
raw = b''.join(b'\0' + bytes((x * 37 + y * 11) % 256 for x in range(3 * w)) for y in range(h))
open('gamma07.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                               chunk(b'gAMA', struct.pack('>I', 70000)) + chunk(b'IDAT', zlib.compress(raw)) +
                               chunk(b'IEND', b''))
PY

for f in rgb4.tif grey4.tif palette16.tif commented.xbm palette5x3.pict \
         swapped.bmp ten-bits.bmp rgb565.bmp argb4444.bmp \
         map-from-3.tga map15.tga palette2x2.pict palette3x5.pict one-row.pcx one-row-rgb.pcx \
         line-comment.xbm blank-line.xbm three-colours.ico gamma07.png; do
    # A TGA's rows stand as its header says (ImageMagick's reading keeps them
    # as stored otherwise).
    convert "$f" -auto-orient -depth 8 "rgb:${f%.*}.rgb"
done
gzip -9 -n -f palette16.tif

# Colour indices past the colour table in every version of a BMP's info
# header (40, 108, 124 bytes) and depth (4 and 8 bits, rows as they are and
# run-length coded): 4 x 3 pixels of indices 0 to 5 over a table of 3
# colours (ImageMagick: "invalid colormap index").
python3 - <<'PY'
import struct
def bmp(name, w, h, bpp, compression, info_extra, table, data, used=0):
    info = struct.pack('<IiiHHIIiiII', 40 + len(info_extra), w, h, 1, bpp, compression, len(data), 2835, 2835, used, 0)
    offset = 14 + len(info) + len(info_extra) + len(table)
    open(name, 'wb').write(b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + info_extra + table + data)
w, h = 4, 3
index = lambda x, y: (y * w + x) % 6
table = b''.join(bytes([b, g, r, 0]) for r, g, b in [(200, 0, 0), (0, 200, 0), (0, 0, 200)])
v4 = b'\0' * 16 + b'BGRs' + b'\0' * 48
for version, extra in (('v3', b''), ('v4', v4), ('v5', v4 + b'\0' * 16)):
    for bits in (4, 8):
        rows = b''
        for y in reversed(range(h)):
            row = bytes(index(x, y) for x in range(w)) if bits == 8 else \
                bytes(index(2 * i, y) << 4 | index(2 * i + 1, y) for i in range(w // 2))
            rows += row + b'\0' * (-len(row) % 4)
        bmp('past-table-%s-%d.bmp' % (version, bits), w, h, bits, 0, extra, table, rows, used=3)
        # Each pixel a run of one: an 8-bit index, or a 4-bit one twice.
        runs = b''.join(b''.join(bytes([1, index(x, y) if bits == 8 else index(x, y) * 17]) for x in range(w)) + b'\0\0'
                        for y in reversed(range(h)))
        bmp('past-table-%s-rle%d.bmp' % (version, bits), w, h, bits, 1 if bits == 8 else 2, extra, table,
            runs[:-2] + b'\0\1', used=3)
PY

# PICTs of rows of fewer than 8 bytes, written packed, that ImageMagick reads
# as they are and then refuses for insufficient data: what follows their rows
# read as an opcode whose data is longer than the file (a clip region, a
# 32-bit length). A "bilevel" one of 2 x 5 and palette ones of 2 x 7 (3
# colours) and 3 x 9 (5 colours).
convert -size 2x5 -seed 1 plasma: -type bilevel pict:bilevel2x5.pict
convert -size 2x7 -seed 1 plasma: +dither -colors 3 -type Palette pict:insufficient2x7.pict
convert -size 3x9 -seed 1 plasma: +dither -colors 5 -type Palette pict:insufficient3x9.pict

# 16-bit samples: a PAM and an SGI picture of RGB, and a grey PAM (each
# sample brought down to 8 bits by one rule in every format).
convert $plasma -depth 16 pam:rgb16.pam
convert $plasma -colorspace Gray -depth 16 pam:grey16.pam
convert $plasma -depth 16 sgi:rgb16.sgi
for f in rgb16.pam grey16.pam rgb16.sgi; do
    convert "$f" -depth 8 "rgb:${f%.*}-${f##*.}.rgb"
done

# Colour-mapped TGA (rows bottom-up) whose map's entries are 8-bit grey
# levels, as they are and in packets.
python3 - <<'PY'
import struct
head = lambda kind, first, length, bits, w, h, depth: struct.pack('<BBBHHBHHHHBB', 0, 1, kind, first, length, bits,
                                                                0, 0, w, h, depth, 0)
w, h = 4, 3
grey = bytes([10, 60, 110, 160, 210, 250])
open('map8.tga', 'wb').write(head(1, 0, 6, 8, w, h, 8) + grey + bytes(i % 6 for i in range(12)))
open('map8-packets.tga', 'wb').write(head(9, 0, 6, 8, w, h, 8) + grey + bytes([0x83, 2, 3, 0, 1, 2, 3, 0x83, 5]))
PY
for f in map8.tga map8-packets.tga; do
    convert "$f" -auto-orient -depth 8 "rgb:${f%.*}.rgb"
done

# PCX one pixel wide (one 8-bit plane and three), and of lines of an odd
# number of bytes, as ImageMagick writes them.
convert -size 1x9 -seed 3 plasma:fractal +dither -colors 256 -type palette pcx:one-wide.pcx
convert -size 1x7 -seed 3 plasma:fractal -type truecolor pcx:one-wide-rgb.pcx
convert -size 5x9 -seed 3 plasma:fractal +dither -colors 16 -type palette pcx:odd-line.pcx
# PCX of every other layout of planes and depths (1-bit planes, one to four;
# one plane of 2 or 4 bits: indices into the header's 16 colours), 9 rows,
# one pixel wide and eleven; lines even-padded, coded in runs.
python3 - <<'PY'
import struct
pal = bytes((37 * i + 11) % 256 for i in range(48))
def runs(line):
    out, i = bytearray(), 0
    while i < len(line):
        n = 1
        while i + n < len(line) and n < 63 and line[i + n] == line[i]:
            n += 1
        if n > 1 or line[i] >= 0xC0:
            out += bytes([0xC0 | n, line[i]])
        else:
            out.append(line[i])
        i += n
    return bytes(out)
for bits, planes in [(1, 1), (1, 2), (1, 3), (1, 4), (2, 1), (4, 1)]:
    for w in (1, 11):
        h = 9
        per = (w * bits + 7) // 8
        per += per % 2
        head = struct.pack('<BBBBHHHHHH', 10, 5, 1, bits, 0, 0, w - 1, h - 1, 72, 72) + pal + b'\0' + struct.pack('<BHH', planes, per, 1)
        head += b'\0' * (128 - len(head))
        data = bytearray()
        colours = 1 << (bits * planes)
        for y in range(h):
            idx = [(3 * x + 5 * y + x * y) % colours for x in range(w)]
            line = bytearray()
            for p in range(planes):
                row = bytearray(per)
                for x, v in enumerate(idx):
                    part = (v >> p) & 1 if planes > 1 else v
                    bit = x * bits
                    row[bit // 8] |= part << (8 - bits - bit % 8)
                line += row
            data += runs(bytes(line))
        open('planes%dx%d-%dwide.pcx' % (bits, planes, w), 'wb').write(head + data)
PY
for f in one-wide.pcx one-wide-rgb.pcx odd-line.pcx planes*.pcx; do
    convert "$f" -depth 8 "rgb:${f%.*}.rgb"
done

# TIFF of samples of 20 and 24 bits, grey and RGB, in either byte order.
# ImageMagick reads 24-bit integers as 32-bit ones (each sample with the next
# one's first byte, the row's last past its end): the reading kept for the
# 24-bit ones is its reading of the picture it wrote them from.
convert $plasma -colorspace Gray -depth 24 -compress None -define tiff:endian=lsb grey24.tif
convert $plasma -colorspace Gray -depth 24 -compress None -define tiff:endian=msb grey24-msb.tif
convert $plasma -depth 24 -compress None rgb24.tif
convert $plasma -colorspace Gray -depth 20 -compress None grey20.tif
convert $plasma -depth 20 -compress None rgb20.tif
convert $plasma -colorspace Gray -depth 8 rgb:grey24.rgb
cp grey24.rgb grey24-msb.rgb
convert $plasma -depth 8 rgb:rgb24.rgb
for f in grey20.tif rgb20.tif; do
    convert "$f" -depth 8 "rgb:${f%.*}.rgb"
done

# Colour-mapped TGA whose map's first entry (17) is past its length (7), as
# ImageMagick writes them with their first entry and every index moved up by
# 17, rows as they are and in packets; and one whose indices were left below
# its first entry (ImageMagick shows them black: colours the file never gave).
convert $plasma +dither -colors 7 -type Palette -compress None tga:map-at-0.tga
convert $plasma +dither -colors 7 -type Palette -compress RLE tga:map-at-0-packets.tga
python3 - <<'PY'
import struct
def moved(name, out, by, indices=True):
    d = bytearray(open(name, 'rb').read())
    assert d[1] == 1 and d[16] == 8 and struct.unpack_from('<H', d, 3)[0] == 0
    struct.pack_into('<H', d, 3, by)
    at = 18 + d[0] + struct.unpack_from('<H', d, 5)[0] * ((d[7] + 7) // 8)
    pixels = struct.unpack_from('<H', d, 12)[0] * struct.unpack_from('<H', d, 14)[0]
    while indices and pixels > 0:
        if d[2] == 1:
            d[at] += by
            at, pixels = at + 1, pixels - 1
            continue
        n = (d[at] & 0x7F) + 1
        count = 1 if d[at] & 0x80 else n
        for i in range(count):
            d[at + 1 + i] += by
        at, pixels = at + 1 + count, pixels - n
    open(out, 'wb').write(d)
moved('map-at-0.tga', 'map-past-length.tga', 17)
moved('map-at-0-packets.tga', 'map-past-length-packets.tga', 17)
moved('map-at-0.tga', 'below-map.tga', 17, indices=False)
PY
rm map-at-0.tga map-at-0-packets.tga
for f in map-past-length.tga map-past-length-packets.tga; do
    convert "$f" -auto-orient -depth 8 "rgb:${f%.*}.rgb"
done

# XPM of colours in 4 hex digits a channel (as ImageMagick writes them, one
# key '#' among them), of more colours than a palette holds (17 x 17, each
# pixel its own), and of 3 digits a channel.
convert $plasma -depth 16 xpm:rgb16.xpm
python3 - <<'PY'
def xpm(name, w, h, digits, colour):
    keys = lambda i: chr(35 + i // 90) + chr(35 + i % 90) if w * h > 90 else chr(35 + i)
    keys = [k.replace('\\', '!').replace('"', '!') for k in map(keys, range(w * h))]
    assert len(set(keys)) == w * h
    lines = ['"%d %d %d %d"' % (w, h, w * h, len(keys[0]))]
    lines += ['"%s c #%s"' % (keys[i], ''.join('%0*X' % (digits, c) for c in colour(i))) for i in range(w * h)]
    lines += ['"%s"' % ''.join(keys[y * w + x] for x in range(w)) for y in range(h)]
    open(name, 'w').write('/* XPM */\nstatic char *%s[] = {\n%s\n};\n' % (name.split('.')[0].replace('-', '_'), ',\n'.join(lines)))
xpm('many16.xpm', 17, 17, 4, lambda i: ((i * 7919) % 65536, (i * 104729 + 255) % 65536, (i * 257 + 128) % 65536))
xpm('rgb12.xpm', 7, 5, 3, lambda i: ((i * 1237) % 4096, (i * 331 + 15) % 4096, (4095 - i * 97) % 4096))
PY
for f in rgb16.xpm many16.xpm rgb12.xpm; do
    convert "$f" -depth 8 "rgb:${f%.*}-xpm.rgb"
done

# A 32-bit Sun raster of an odd width (the library read each row a byte too
# long, shearing it); a TIFF of colour with an associated alpha (shown
# premultiplied before); palette PICTs of 3 and 5 colours (refused before),
# and one of 6 x 7 pixels in 3 colours whose data ImageMagick itself finds
# insufficient (it has no reading).
convert -size 7x3 -seed 5 plasma:fractal -alpha set -channel A -evaluate set 60% +channel -type truecoloralpha sun:rgba32-odd.ras
convert -size 7x5 -seed 5 plasma:fractal -alpha set -channel A -fx "0.1+0.8*i/w" +channel -define tiff:alpha=associated -depth 8 associated-alpha.tif
convert -size 5x2 -seed 52 plasma:fractal -colors 3 -depth 8 ppm:- | convert - -type palette pict:palette5x2-3.pict
convert -size 5x2 -seed 52 plasma:fractal -colors 5 -depth 8 ppm:- | convert - -type palette pict:palette5x2-5.pict
convert -size 6x7 -seed 52 plasma:fractal -colors 3 -depth 8 ppm:- | convert - -type palette pict:palette6x7-3.pict
for f in rgba32-odd.ras associated-alpha.tif palette5x2-3.pict palette5x2-5.pict; do
    convert "$f" -depth 8 "rgb:${f%.*}.rgb"
done
