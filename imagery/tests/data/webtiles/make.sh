#!/usr/bin/env bash
# Remakes the web tile fixtures: a smooth RGB picture over 75.6-74.9 W, 45.1-45.6 N
# as a GeoTIFF, its zoom-10 tiles as gdal2tiles --xyz writes them (the four that
# cover 75.5-75.0 W, 45.2-45.5 N), and the reference: gdalwarp of the GeoTIFF into
# a 200 x 120 latitude-longitude picture whose corner pixels' centres lie on that box.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/src.ppm" <<'PY'
import math, sys
W, H = 280, 200
out = bytearray()
for y in range(H):
    for x in range(W):
        out += bytes((int(40 + 200 * x / (W - 1)), int(40 + 200 * y / (H - 1)),
                      int(128 + 100 * math.sin(x / 9.0) * math.cos(y / 7.0))))
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (W, H) + out)
PY
gdal_translate -q -of GTiff -a_srs EPSG:4326 -a_ullr -75.6 45.6 -74.9 45.1 "$work/src.ppm" "$work/src.tif"
gdal2tiles.py --xyz -z 10 -q "$work/src.tif" "$work/tiles" >/dev/null
rm -rf "$here/tiles"
for c in 297 298; do
  mkdir -p "$here/tiles/10/$c"
  for r in 366 367; do cp "$work/tiles/10/$c/$r.png" "$here/tiles/10/$c/$r.png"; done
done
# Corner pixel centres on the box: half a pixel more on every side.
read -r w e s n < <(python3 -c 'px=0.5/199; py=0.3/119; print(-75.5-px/2, -75.0+px/2, 45.2-py/2, 45.5+py/2)')
gdalwarp -q -t_srs EPSG:4326 -te "$w" "$s" "$e" "$n" -ts 200 120 -r bilinear "$work/src.tif" "$work/ref.tif"
gdal_translate -q -of PNG "$work/ref.tif" "$here/ref.png"
rm -f "$here/ref.png.aux.xml"
# A blank tile as services send them: a flat JPEG of fewer than 1100 bytes.
convert -size 256x256 xc:'rgb(0,0,200)' -strip -quality 5 "$here/small.jpg"
# A WMS answer in GIF (the toolkit writes no GIF): black, 256 x 256.
convert -size 256x256 xc:black -strip "$here/black.gif"
