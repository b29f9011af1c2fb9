#!/bin/sh
# Writes the TIFF pictures of this folder with GDAL, and beside each the pixels
# ImageMagick reads from it (8 bits a sample, rows top first, no header: grey
# for the grey ones, RGB for the palette ones). Run in this folder.
set -e

# Grey samples of 16-bit (half) floats, and the same as 32-bit floats, from
# grid.asc: below 0, from 0 to 1, and above 1 (elevations, as a terrain tile
# holds them).
gdal_translate -q -ot Float32 -co NBITS=16 grid.asc half.tif
gdal_translate -q -ot Float32 grid.asc float.tif
for f in half float; do
    convert $f.tif -depth 8 gray:$f.gray 2>/dev/null
done

# 12-bit palette pictures from an 8-bit palette PNG: its indices scaled to 12
# bits (most then name colours past the PNG's), and kept as they are.
convert -size 6x4 -seed 5 plasma: +dither -colors 8 -type Palette PNG8:palette.png
gdal_translate -q -ot UInt16 -scale 0 255 0 4095 -co NBITS=12 palette.png palette12-scaled.tif
gdal_translate -q -ot UInt16 -co NBITS=12 palette.png palette12.tif
for f in palette12-scaled palette12; do
    convert $f.tif -depth 8 rgb:$f.rgb
done
rm -f palette.png *.aux.xml
