#!/usr/bin/env bash
# Remakes the chart fixtures with gdal_translate -of ADRG, each rectangle laid out as
# charts are: <dir>/TRANSH01.THF and <dir>/<NAM>/<NAM>.GEN, <NAM>.IMG.
#   a/  ABCDEF01: 384 x 256 smooth picture over 76.0-75.25 W, 45.0-45.5 N (2 x 3 tiles)
#   b/  BBBBBB01: 128 x 128 flat (200, 30, 30) over 75.75-75.5 W, 45.25-45.5 N
#   c/  CCCCCC01: 128 x 128 flat (30, 30, 200) over 75.5-75.25 W, 45.0-45.25 N
# and the oracles: a.png (gdal_translate of chart a) and a_warp.png, gdalwarp of chart
# a into a 150 x 100 picture whose corner pixels' centres lie on 75.9-75.5 W,
# 45.2-45.45 N.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import math, sys
def ppm(path, W, H, f):
    out = bytearray()
    for y in range(H):
        for x in range(W):
            out += bytes(f(x, y))
    open(path, "wb").write(b"P6\n%d %d\n255\n" % (W, H) + out)
ppm(sys.argv[1] + "/a.ppm", 384, 256, lambda x, y: (int(30 + 200 * x / 383), int(30 + 200 * y / 255),
    int(128 + 90 * math.sin(x / 11.0) * math.cos(y / 8.0))))
ppm(sys.argv[1] + "/b.ppm", 128, 128, lambda x, y: (200, 30, 30))
ppm(sys.argv[1] + "/c.ppm", 128, 128, lambda x, y: (30, 30, 200))
PY
make_chart() {   # name NAM ulx uly lrx lry
    local name=$1 nam=$2
    mkdir -p "$work/$name"
    gdal_translate -q -of GTiff -a_srs EPSG:4326 -a_ullr "$3" "$4" "$5" "$6" "$work/$name.ppm" "$work/$name.tif"
    (cd "$work/$name" && gdal_translate -q -of ADRG "$work/$name.tif" "$nam.GEN")
    rm -rf "${here:?}/$name"
    mkdir -p "$here/$name/$nam"
    # The writer's boilerplate title and document number become neutral text of the
    # same lengths, so the record's field lengths stay as they are.
    python3 - "$work/$name/TRANSH01.THF" "$here/$name/TRANSH01.THF" <<'PY'
import re, sys
s = open(sys.argv[1], "rb").read()
s = re.sub(rb"[A-Z][A-Z ]+\(ADRG\)", lambda m: b"TEST CHART TRANSMITTAL HEADER".ljust(len(m.group(0))), s)
s = re.sub(rb"MIL-[A-Z]-\d+", lambda m: b"TESTCHART01"[: len(m.group(0))].ljust(len(m.group(0))), s)
open(sys.argv[2], "wb").write(s)
PY
    cp "$work/$name/$nam.GEN" "$work/$name/$nam.IMG" "$here/$name/$nam/"
}
make_chart a ABCDEF01 -76.0 45.5 -75.25 45.0
make_chart b BBBBBB01 -75.75 45.5 -75.5 45.25
make_chart c CCCCCC01 -75.5 45.25 -75.25 45.0
gdal_translate -q -of PNG "$here/a/ABCDEF01/ABCDEF01.GEN" "$here/a.png"
read -r w e s n < <(python3 -c 'px=0.4/149; py=0.25/99; print(-75.9-px/2, -75.5+px/2, 45.2-py/2, 45.45+py/2)')
gdalwarp -q -t_srs EPSG:4326 -te "$w" "$s" "$e" "$n" -ts 150 100 -r bilinear "$here/a/ABCDEF01/ABCDEF01.GEN" "$work/warp.tif"
gdal_translate -q -of PNG "$work/warp.tif" "$here/a_warp.png"
gdalinfo "$here/a/ABCDEF01/ABCDEF01.GEN" | grep -E "^(Size is|Origin|Pixel Size)" > "$here/a_gdalinfo.txt"
rm -f "$here"/*.aux.xml "$here"/*/*/*.aux.xml
