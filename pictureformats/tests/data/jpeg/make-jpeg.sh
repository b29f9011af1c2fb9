#!/bin/sh
# Writes the JPEG files of this folder with ImageMagick, each beside
# ImageMagick's own reading of it (NAME.imagemagick.png, 8 bits a channel), the
# pixels other readers give. Run in this folder.
set -e
convert -size 48x32 -seed 3 plasma: source.png
convert source.png -quality 100 -sampling-factor 1x1 q100-444.jpg
convert source.png -quality 90 -sampling-factor 2x2 q90-420.jpg
for name in q100-444 q90-420; do
    convert "$name.jpg" -depth 8 "PNG24:$name.imagemagick.png"
done
rm source.png
