#!/bin/sh
# Writes the GIF pictures of this folder with ImageMagick, and beside each the
# pixels ImageMagick reads from it (8-bit RGB, rows top first, no header).
# Run in this folder.
set -e

# Interlaced pictures 2 to 4 rows high, and one wider than a web tile.
for size in 5x4 4x3 6x2 600x3; do
    convert -size $size -seed 3 plasma: +dither -colors 16 -interlace GIF il_$size.gif
    convert il_$size.gif -depth 8 rgb:il_$size.rgb
done

# One 16 x 16 frame on a screen of 12000 x 12000.
convert -size 16x16 -seed 3 plasma: +dither -colors 16 -repage 12000x12000+0+0 screen-12000.gif
convert screen-12000.gif -depth 8 rgb:screen-12000.rgb

# A whole 16 x 16 picture whose LZW code size byte says 12 (ImageMagick:
# corrupt image).
convert -size 16x16 -seed 3 plasma: +dither -colors 16 code-size-4.gif
python3 -c '
import sys
d = bytearray(open("code-size-4.gif", "rb").read())
at = 13 + 3 * (2 << (d[10] & 7))   # past the screen and its colour table
while d[at] == 0x21:               # extensions
    at += 2
    while d[at]:
        at += d[at] + 1
    at += 1
assert d[at] == 0x2C and not d[at + 9] & 0x80
assert d[at + 10] == 4
d[at + 10] = 12
open("code-size-12.gif", "wb").write(d)
'
rm code-size-4.gif
