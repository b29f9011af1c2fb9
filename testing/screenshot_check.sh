#!/usr/bin/env bash
# Checks scripts/screenshot: a tiny window showing "Готовий" is captured as a
# 1280x1024 PNG, and the program started is ended afterwards.
set -euo pipefail
src=$1 prog=$2 out=$3
mkdir -p "$(dirname "$out")"
rm -f "$out"
"$src/scripts/screenshot" "$out" 2 -- "$prog" "Готовий"
size=$(identify -format '%m %wx%h' "$out")
[ "$size" = "PNG 1280x1024" ] || { echo "screenshot is '$size'" >&2; exit 1; }
# The label is black text on white: the picture holds both.
colours=$(convert "$out" -crop 480x160+100+100 -format '%k' info:)
[ "$colours" -gt 2 ] || { echo "no text drawn ($colours colours)" >&2; exit 1; }
if pgrep -f -- "$prog Готовий" >/dev/null; then
  echo "the program is still running" >&2; exit 1
fi
echo "ok: $out"
