#!/usr/bin/env python3
"""Prints the keys of a settings file, one per line, in file order.

The file is cp1251 text of lines "key<TAB>value" separated by CR LF; it is decoded
with iconv so that this reader shares no code with the program.
"""
import subprocess
import sys

raw = subprocess.run(["iconv", "-f", "CP1251", "-t", "UTF-8", sys.argv[1]],
                     check=True, capture_output=True).stdout.decode("utf-8")
for line in raw.split("\r\n"):
    if line == "":
        continue
    key, sep, _value = line.partition("\t")
    if not sep:
        sys.exit("line without a TAB: %r" % line)
    print(key)
