#!/usr/bin/env python3
"""Reference of the unit list arrangement, written from its description.

  arrange_oracle.py MODE CURRENT NAME...   (names as stored, 20 characters)

Prints one line: the old unit number now at each place, separated by blanks.
MODE: 1 sort by name, 2 move CURRENT down, 3 move CURRENT up.
"""
import sys


def arrange(mode, current, names):
    names = list(names)
    order = list(range(1, len(names) + 1))
    last = len(names)

    def swap(a, b):
        names[a - 1], names[b - 1] = names[b - 1], names[a - 1]
        order[a - 1], order[b - 1] = order[b - 1], order[a - 1]

    if mode == 1:
        for i in range(1, last):
            for j in range(i + 1, last + 1):
                ni, nj = names[i - 1], names[j - 1]
                # Code-value order of the lower-cased padded names.
                if ni.strip() == "" or (nj.lower() < ni.lower() and nj.strip() != ""):
                    swap(i, j)
    elif mode == 2 and 1 <= current <= last - 1:
        swap(current, current + 1)
    elif mode == 3 and 2 <= current <= last:
        swap(current, current - 1)
    return order


if __name__ == "__main__":
    mode, current = int(sys.argv[1]), int(sys.argv[2])
    print(" ".join(str(v) for v in arrange(mode, current, sys.argv[3:])))
