#!/usr/bin/env bash
# The path viewer on a virtual screen, started with the two arguments "<dir>/a" and
# "b/path.txt": joined with one blank they name the file. The window stands centred
# and its picture shows the sky of the drawn profile.
set -euo pipefail
src=$1 prog=$2 out=$3
mkdir -p "$out"
rm -rf "$out/a b" "$out/shot.png"
mkdir -p "$out/a b"
{
  printf 'Version line\r\nStart\r\nAlpha\r\n10\r\nBravo\r\n10\r\n1\r\n1.333\r\n'
  for i in 0 1 2 3 4 5 6 7 8 9 10; do printf '%s\t100\t0\t0\r\n' "$i"; done
} > "$out/a b/path.txt"
"$src/scripts/screenshot" "$out/shot.png" 3 -- "$prog" "$out/a" "b/path.txt"
# The window is the only thing on the black root window: its box is centred.
read -r w h x y < <(convert "$out/shot.png" -trim -format '%w %h %X %Y\n' info: | tr -d '+')
cx=$(( (1280 - w) / 2 )); cy=$(( (1024 - h) / 2 ))
if (( x < cx - 2 || x > cx + 2 || y < cy - 2 || y > cy + 2 )); then
  echo "window ${w}x${h} at $x,$y, not centred ($cx,$cy)" >&2; exit 1
fi
sky=$(convert "$out/shot.png" -crop "${w}x${h}+${x}+${y}" +repage -fill black +opaque 'rgb(110,210,255)' \
      -fill white -opaque 'rgb(110,210,255)' -format '%[fx:mean*w*h]' info:)
if [ "${sky%.*}" -lt 10000 ]; then
  echo "no sky painted ($sky pixels)" >&2; exit 1
fi
echo "ok: window ${w}x${h} at $x,$y, $sky sky pixels"
