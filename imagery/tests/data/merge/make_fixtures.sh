#!/bin/sh
# Regenerates the folder-merge fixtures: two overlapping georeferenced gradients
# (a.png, b.png with ".dat" companions of kind 2), c.png whose companion says kind
# 3, d.png without a companion, and ../merge_reference.png, the two files warped by gdalwarp
# (nearest pixel) into the 200 x 200 target of the test: pixel centres from
# 10E to 12E and from 50N to 48N. A companion's corners are the centres of the
# corner pixels, so the GeoTIFF extents reach half a pixel further.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
gradient() {  # name width height r g b (python expressions of x and y)
  python3 - "$@" > "$tmp/$1.ppm" <<'PY'
import sys
name, w, h, r, g, b = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), *sys.argv[4:7]
out = bytearray(b"P6\n%d %d\n255\n" % (w, h))
for y in range(h):
    for x in range(w):
        out += bytes([eval(r), eval(g), eval(b)])
sys.stdout.buffer.write(out)
PY
}
place() {  # name width height west east north south kind
  dx=$(python3 -c "print(($5-$4)/($2-1)/2)"); dy=$(python3 -c "print(($6-$7)/($3-1)/2)")
  gdal_translate -q -a_srs EPSG:4326 -a_ullr $(python3 -c "print($4-$dx, $6+$dy, $5+$dx, $7-$dy)") "$tmp/$1.ppm" "$tmp/$1.tif"
  gdal_translate -q -of PNG "$tmp/$1.tif" "$1.png"
  rm -f "$1.png.aux.xml"
  if [ -n "$8" ]; then
    printf '%s\r\n%s,%s\r\n%s,%s\r\n%s,%s\r\n%s,%s\r\n' "$8" "$4" "$6" "$5" "$6" "$5" "$7" "$4" "$7" > "$1.dat"
  fi
}
gradient a 80 60 "x*3" "y*4" "60"
gradient b 60 60 "40" "255-x*4" "y*4"
gradient c 50 50 "255" "0" "255"
gradient d 50 50 "0" "0" "255"
place a 80 60 10.2 11.2 49.8 49.0 2
place b 60 60 10.8 11.6 49.4 48.6 2
place c 50 50 10.0 12.0 50.0 48.0 3
place d 50 50 10.0 12.0 50.0 48.0
half=$(python3 -c "print(2/199/2)")
gdalwarp -q -t_srs EPSG:4326 -te $(python3 -c "print(10-$half, 48-$half, 12+$half, 50+$half)") -ts 200 200 \
  -r near -wo INIT_DEST=255 "$tmp/a.tif" "$tmp/b.tif" "$tmp/ref.tif"
gdal_translate -q -of PNG "$tmp/ref.tif" ../merge_reference.png
rm -f ../merge_reference.png.aux.xml
rm -rf "$tmp"
