#!/usr/bin/env python3
# Writes the files of this folder that lie on either side of the line between
# a file the libraries read whole with a warning and one whose data is lost,
# from the whole files make-damaged.py makes (and one more, 71 x 53):
# - JPEGs with stray bytes between their segments: 4 bytes before the scan's
#   marker, 3 zero bytes before the quantisation tables (libjpeg warns of
#   "extraneous bytes before marker"; ImageMagick and GDAL read them whole);
# - uncompressed TIFFs whose strip byte counts are a few bytes short of the
#   rows while the file holds the rows, in one strip and in five (libtiff and
#   ImageMagick read them), and one whose last strip's rows the file cuts;
# - PNGs whose compressed rows fail zlib's check (a bit flipped inside the
#   image data, every chunk's CRC made right again; ImageMagick: "IDAT:
#   incorrect data check" or no picture): 8-bit palette, RGB, 16-bit,
#   interlaced. The bit is one after which the stream still inflates to at
#   least its rows, so that only the check tells the damage.
# The .rgb beside each file to be opened is ImageMagick's reading of it (8 bits
# a sample, RGB). Run in this folder (needs ImageMagick's convert).
import struct, subprocess, zlib

def run(*a): subprocess.run(a, check=True)
def read(n): return bytearray(open(n, 'rb').read())
def write(n, b): open(n, 'wb').write(bytes(b))
def rgb(n): run('convert', n, '-depth', '8', 'rgb:' + n.rsplit('.', 1)[0] + '.rgb')

# JPEG
j = read('whole-plasma.jpg')
q = bytearray(j); at = q.find(b'\xff\xda'); q[at:at] = b'\x12\x34\x56\x78'; write('stray-before-scan.jpg', q)
q = bytearray(j); at = q.find(b'\xff\xdb'); q[at:at] = b'\0\0\0'; write('zeros-before-tables.jpg', q)
for n in ('stray-before-scan.jpg', 'zeros-before-tables.jpg', 'whole-plasma.jpg'): rgb(n)

# TIFF: classic little-endian, as ImageMagick writes it.
def entries(t):
    d = struct.unpack('<I', t[4:8])[0]; n = struct.unpack('<H', t[d:d + 2])[0]
    for k in range(n):
        e = d + 2 + 12 * k
        tag, typ, count = struct.unpack('<HHI', t[e:e + 8])
        yield tag, typ, count, e + 8
def values(t, tag):
    for g, typ, count, v in entries(t):
        if g == tag:
            size = 2 if typ == 3 else 4; at = v if count * size <= 4 else struct.unpack('<I', t[v:v + 4])[0]
            return [(at + k * size, size) for k in range(count)]
def get(t, place): at, size = place; return struct.unpack('<H' if size == 2 else '<I', t[at:at + size])[0]
def put(t, place, x): at, size = place; t[at:at + size] = struct.pack('<H' if size == 2 else '<I', x)

run('convert', 'whole-plasma.png', '-compress', 'none', 'tif:short-strip.tif')
run('convert', 'whole-plasma.png', '-compress', 'none', '-define', 'tiff:rows-per-strip=4', 'tif:short-strips.tif')
for n, strip in (('short-strip.tif', 0), ('short-strips.tif', 2)):
    t = read(n); counts = values(t, 279); put(t, counts[strip], get(t, counts[strip]) - 5); write(n, t)
# The last strip's count 5 bytes short as well, and the strip moved to end
# where its count ends, at the end of the file: 5 bytes of its rows are not in
# the file (ImageMagick reads no picture).
t = read('short-strips.tif'); offsets = values(t, 273); counts = values(t, 279)
put(t, counts[-1], get(t, counts[-1]) - 5); put(t, offsets[-1], len(t) - get(t, counts[-1])); write('strip-past-end.tif', t)
for n in ('short-strip.tif', 'short-strips.tif'): rgb(n)

# PNG
def chunks(p):
    i = 8
    while i < len(p):
        n = struct.unpack('>I', p[i:i + 4])[0]; yield i, n, bytes(p[i + 4:i + 8]); i += 12 + n
def crcs(p):
    for i, n, t in chunks(p): p[i + 8 + n:i + 12 + n] = struct.pack('>I', zlib.crc32(bytes(p[i + 4:i + 8 + n])))
run('convert', '-size', '71x53', '-seed', '5', 'plasma:fractal', '-depth', '8', 'adler-base.png')
for kind, options in (('palette', ['-colors', '200', 'png8:']), ('rgb', ['png24:']), ('16', ['-depth', '16', 'png48:']),
                      ('interlaced', ['-interlace', 'PNG', 'png24:'])):
    run('convert', 'adler-base.png', *options[:-1], options[-1] + 'adler-whole.png')
    p = read('adler-whole.png'); (i, n, _), = [c for c in chunks(p) if c[2] == b'IDAT']
    rows = len(zlib.decompress(bytes(p[i + 8:i + 8 + n])))
    def flipped(at, bit):
        q = bytearray(p); q[at] ^= bit
        try: zlib.decompress(bytes(q[i + 8:i + 8 + n])); return None
        except zlib.error as e:
            if 'incorrect data check' not in str(e): return None
        return q, len(zlib.decompressobj(wbits=-15).decompress(bytes(q[i + 10:i + 8 + n - 4])))
    # The middle of the data on, not its check: the first flip after which the
    # stream gives more than its rows (a length code made longer), else one
    # after which it gives them exactly.
    tried = [f for at in range(i + 8 + n // 2, i + 8 + n - 4) for bit in (1, 2, 4, 8, 16, 32, 64, 128)
             for f in [flipped(at, bit)] if f and f[1] >= rows]
    q = ([f for f, given in tried if given > rows] + [f for f, given in tried])[0]
    crcs(q); write('adler-%s.png' % kind, q)
run('rm', 'adler-base.png', 'adler-whole.png')
