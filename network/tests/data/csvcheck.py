#!/usr/bin/env python3
"""Parses the files of a CSV project set with Python's own csv module.

  csvcheck.py SEP FILE...   prints, as JSON, for each file: whether every line
                            ends with CR LF, and its rows as csv.reader splits
                            them (code page 1251, quote character '"', strict).
"""
import csv
import io
import json
import sys


def main(argv):
    sep = argv[1]
    out = []
    for name in argv[2:]:
        with open(name, "rb") as f:
            data = f.read()
        lines = data.split(b"\r\n")
        crlf = data.endswith(b"\r\n") and all(b"\n" not in l and b"\r" not in l for l in lines)
        text = data.decode("cp1251")
        rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=sep, quotechar='"', strict=True))
        out.append(dict(file=name, crlf=crlf, rows=rows))
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv)
