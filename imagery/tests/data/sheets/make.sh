#!/usr/bin/env bash
# Remakes the map-sheet fixtures: the archive of sheet 031g05 (45.25-45.5 N,
# 76.0-75.5 W) holding a small smooth GeoTIFF of that extent, and the reference:
# gdalwarp of it into a 150 x 75 picture whose corner pixels' centres lie on
# 75.9-75.6 W, 45.3-45.45 N.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/src.ppm" <<'PY'
import math, sys
W, H = 200, 100
out = bytearray()
for y in range(H):
    for x in range(W):
        out += bytes((int(30 + 200 * x / (W - 1)), int(30 + 200 * y / (H - 1)),
                      int(128 + 90 * math.sin(x / 11.0) * math.cos(y / 8.0))))
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (W, H) + out)
PY
gdal_translate -q -of GTiff -a_srs EPSG:4326 -a_ullr -76.0 45.5 -75.5 45.25 "$work/src.ppm" "$work/toporama_031g05_geo.tif"
rm -f "$here/toporama_031g05_geo.zip"
(cd "$work" && zip -q -j "$here/toporama_031g05_geo.zip" toporama_031g05_geo.tif)
read -r w e s n < <(python3 -c 'px=0.3/149; py=0.15/74; print(-75.9-px/2, -75.6+px/2, 45.3-py/2, 45.45+py/2)')
gdalwarp -q -t_srs EPSG:4326 -te "$w" "$s" "$e" "$n" -ts 150 75 -r bilinear "$work/toporama_031g05_geo.tif" "$work/ref.tif"
gdal_translate -q -of PNG "$work/ref.tif" "$here/ref.png"
rm -f "$here/ref.png.aux.xml"
