#!/bin/sh
# Writes the small 16-bit PNG and BMP pictures of this folder with ImageMagick
# and beside each the pixels ImageMagick reads from it (RGBA, rows top first,
# no header: 16 bits a sample, most significant byte first, for the PNGs; 8
# for the BMPs). Run in this folder.
set -e
plasma="-size 33x17 -seed 3 plasma:"
alpha="-alpha set -channel A -fx i/w +channel"
convert $plasma -depth 16 rgb16.png
convert $plasma $alpha -depth 16 rgba16.png
convert $plasma -colorspace Gray -depth 16 grey16.png
convert $plasma -colorspace Gray $alpha -depth 16 greyalpha16.png
convert $plasma -depth 16 -interlace PNG rgb16-adam7.png
convert $plasma BMP3:rgb24-bmp3.bmp
convert $plasma $alpha -define bmp3:alpha=true BMP3:rgba32.bmp
convert $plasma +dither -colors 200 -type Palette -compress None BMP3:palette8.bmp
convert $plasma +dither -colors 12 -type Palette -compress None BMP3:palette4.bmp
convert $plasma -monochrome BMP3:bilevel.bmp
for f in *.png; do convert "$f" -depth 16 -endian MSB "rgba:${f%.png}.rgba16"; done
for f in *.bmp; do convert "$f" -depth 8 "rgba:${f%.bmp}.rgba"; done
# A later info header (version 5), which our reader leaves to the decoder process.
convert $plasma rgb24-bmp5.bmp
# The 24 x 16 16-bit RGB PNG of ../hostile with a transparent colour, which
# only the decoder process reads.
python3 - <<'END'
import struct, zlib
b = open('../hostile/rgb.png', 'rb').read()
at = b.index(b'IDAT') - 4
data = struct.pack('>HHH', 1, 2, 3)
chunk = struct.pack('>I', 6) + b'tRNS' + data + struct.pack('>I', zlib.crc32(b'tRNS' + data))
open('rgb16-transparent.png', 'wb').write(b[:at] + chunk + b[at:])
END
