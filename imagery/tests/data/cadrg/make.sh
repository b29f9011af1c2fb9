#!/usr/bin/env bash
# Remakes gdal_nc.ntf: an uncompressed ("NC") NITF frame of 64 x 64 pixels with
# geographic corners (ICORDS G) over 5.5-6.0 E, 50.2-50.45 N, written by
# gdal_translate. Its corners as gdalinfo reads them back are in nc_corners.txt.
# The compressed frames of the tests are written by encode_frame.py at test time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 -c 'import sys; open(sys.argv[1],"wb").write(b"P6\n64 64\n255\n" + bytes((x*4 % 256, y*4 % 256, 90) [c] for y in range(64) for x in range(64) for c in range(3)))' "$work/src.ppm"
gdal_translate -q -of GTiff -a_srs EPSG:4326 -a_ullr 5.5 50.45 6.0 50.2 "$work/src.ppm" "$work/src.tif"
gdal_translate -q -of NITF -co ICORDS=G "$work/src.tif" "$here/gdal_nc.ntf"
gdalinfo "$here/gdal_nc.ntf" | grep -E '^(Upper Left|Lower Right)' > "$here/nc_corners.txt"
rm -f "$here"/*.aux.xml
