#!/usr/bin/env python3
"""Independent reader of the path profile text file (layout A).

usage: profile_text_check.py FILE STEP_M SEPARATOR
Reads the file as code page 1251, checks the line ends, the fixed lines and every
profile row's five fields against the patterns and the distances i * step / 1000,
and prints "rows=<n> name_a=<...> name_b=<...>" (exit 1 with a reason on a fault).
"""
import re
import sys

path, step, sep = sys.argv[1], float(sys.argv[2]), sys.argv[3]
raw = open(path, 'rb').read()
if raw.startswith(b'\xef\xbb\xbf'):
    sys.exit('BOM present')
if not raw.endswith(b'\r\n'):
    sys.exit('last line without CR LF')
text = raw.decode('cp1251')
lines = text.split('\r\n')[:-1]
if any('\n' in l or '\r' in l for l in lines):
    sys.exit('stray line break')
if lines[0] != 'Orvanta для Windows' or lines[1] != 'Версія 10.0' or lines[13] != 'Start':
    sys.exit('fixed lines: %r' % lines[:14])
s = re.escape(sep)
pats = [r'\d{4}%s\d{3}' % s, r'-?\d{4}%s\d' % s, r'[ -]\S+ ', r'[ -]\S+ ', r'\d{3}%s\d' % s]
rows = lines[20:]
for i, row in enumerate(rows):
    f = row.split('\t')
    if len(f) != 5:
        sys.exit('row %d: %d fields' % (i, len(f)))
    for k, p in enumerate(pats):
        if not re.fullmatch(p, f[k]):
            sys.exit('row %d field %d: %r' % (i, k + 1, f[k]))
    want = '%08.3f' % (i * step / 1000)
    if f[0] != want.replace('.', sep):
        sys.exit('row %d distance %r, want %r' % (i, f[0], want))
print('rows=%d name_a=%s name_b=%s' % (len(rows), lines[14], lines[16]))
