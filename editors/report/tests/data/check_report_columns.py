#!/usr/bin/env python3
"""Checks the columns of a network report text file on its own terms: the file is
decoded as UTF-8 (with its byte-order mark) and every column is counted in
characters. Prints "ok" and exits 0 when every check passes; otherwise prints the
faults and exits 1."""
import re
import sys

faults = []


def fault(lineno, text):
    faults.append(f"line {lineno + 1}: {text}")


def at(line, col, text):
    """True when text starts at 1-based column col and a blank (or the line start) precedes it."""
    i = col - 1
    return line[i:i + len(text)] == text and (i == 0 or line[i - 1] == " ")


def main(path):
    raw = open(path, "rb").read()
    if not raw.startswith(b"\xef\xbb\xbf"):
        fault(0, "no UTF-8 byte-order mark")
    body = raw[3:].decode("utf-8")
    if re.search(r"\r(?!\n)|(?<!\r)\n", body):
        fault(0, "a line end other than CR LF")
    if not body.endswith("\r\n"):
        fault(0, "the file does not end with a line break")
    lines = body.split("\r\n")
    if lines[0] != "":
        fault(0, "the first line holds more than the byte-order mark")

    section = None
    i = 0
    while i < len(lines):
        line = lines[i]
        if set(line) == {"-"} and len(line) != 75:
            fault(i, f"a rule of {len(line)} characters")
        if line.startswith("Ім'я") and "Розташування" in line:
            section = "stations"
            if not (at(line, 21, "Розташування") and at(line, 66, "Висота")):
                fault(i, "stations heading out of its columns")
        elif line.startswith("Ім'я") and "Потужн. Tx" in line:
            # The heading wraps wherever a text runs past the next stop: each word
            # stands at its column on whichever line it falls.
            section = "systems"
            words = [("Ім'я", 1), ("Потужн. Tx", 21), ("Згасання", 31), ("Згасання(+)", 37),
                     ("Чутл. Rx", 47), ("Підс.ант.", 57), ("Тип ант.", 65)]
            heading = []
            while lines[i]:
                heading.append(lines[i])
                i += 1
            for word, col in words:
                if not any(h[col - 1:].startswith(word) for h in heading):
                    fault(i, f"{word!r} of the systems heading not at column {col}")
            if len(heading) < 2 or not heading[0].endswith("TxЗгасання") or not heading[1].startswith(" " * 36 + "Згасання(+)"):
                fault(i, "the systems heading does not wrap after \"Згасання\"")
            continue
        elif set(line) == {"-"}:
            section = None
        elif section == "stations" and line:
            if not (re.match(r"\d\d°", line[20:23]) and re.match(r"-?\d+\.\dm$", line[65:])):
                fault(i, "station row out of its columns")
        elif section == "systems" and line:
            if not (re.match(r"-?\d+\.\d{3}W", line[20:]) and re.match(r"-?\d+\.\ddB", line[30:])
                    and re.match(r"\d+\.\d{3}dB/m", line[36:]) and re.match(r"-?\d+\.\ddBm", line[46:])
                    and re.match(r"-?\d+\.\ddBi", line[56:]) and line[64:].strip()):
                fault(i, "system row out of its columns")
        if line.startswith("Станції мережі:"):
            i = check_matrix(lines, i)
            continue
        i += 1


def check_matrix(lines, i):
    head = lines[i]
    if not at(head, 28, "#"):
        fault(i, '"#" not at column 28')
    n = 0
    while True:
        k = n + 1
        text = f"{k:02d}"
        if head[27 + 3 * k: 27 + 3 * k + len(text)] == text:
            n = k
        else:
            break
    c = 3 * (n + 1)
    if not (head[27 + c:].startswith("Роль в мережі:") and head[41 + c:].startswith("Система:")
            and at(head, 66 + c, "Антена:")):
        fault(i, "station column headings out of their columns")
    for k in range(1, n + 1):
        row = lines[i + k]
        text = f"{k:02d}"
        if row[27:27 + len(text)] != text or row[20:27].strip():
            fault(i + k, f"row number {text} not at column 28")
        for j in range(1, n + 1):
            cell = row[27 + 3 * j:27 + 3 * j + 2]
            if cell.strip() and not re.match(r"\d\d", cell):
                fault(i + k, f"cell {j} is {cell!r}")
        if not re.match(r"\d+\.\dm", row[65 + c:]):
            fault(i + k, "height not at its column")
        rest = row[65 + c:]
        m = re.match(r"\d+\.\dm *", rest)
        direction = rest[m.end():] if m else ""
        if direction and (len(m.group(0)) != 8 or not re.match(r"\d{3}\.\d° (\+?\d\d\.\d|-\d\d\.\d)°$", direction)):
            fault(i + k, f"direction {direction!r} out of its column")
    end = i + n + 1
    if lines[end] != "" or lines[end + 2] != "":
        fault(end, "the legend is not between empty lines")
    legend = lines[end + 1]
    if legend[:27].strip() or legend[27:] not in ("Якість = 50 - кількість повторів", "Якість = 50 + запас сигналу в дБ"):
        fault(end + 1, "legend not at column 28")
    return end + 3


if __name__ == "__main__":
    main(sys.argv[1])
    if faults:
        print("\n".join(faults))
        sys.exit(1)
    print("ok")
