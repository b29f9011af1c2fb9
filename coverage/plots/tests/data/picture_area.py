#!/usr/bin/env python3
"""Reference areas of picture frames, written straight from the steps of the
picture area: the middle column and the middle row of the picture, from its
first to its last pixel, measured on a 6367 km sphere with the longitude
difference shrunk by the cosine of the mean latitude. Prints one line per frame
for the table in picturearea_test.cpp."""
import math

DEG = 3.14159265358979 / 180


def pixel_to_latlon(f, x, y):
    u = x / (f["sw"] - 1)
    v = y / (f["sh"] - 1)
    lon = f["lon"][0] * (1 - u) * (1 - v) + f["lon"][1] * u * (1 - v) + f["lon"][2] * u * v + f["lon"][3] * (1 - u) * v
    lat = f["lat"][0] * (1 - u) * (1 - v) + f["lat"][1] * u * (1 - v) + f["lat"][2] * u * v + f["lat"][3] * (1 - u) * v
    return lon, lat


def distance(a, b):
    (lon1, lat1), (lon2, lat2) = a, b
    dlon = abs(lon2 - lon1)
    if dlon >= 360:
        dlon -= 360
    mean = (lat1 + lat2) / 2
    return math.sqrt((lat2 - lat1) ** 2 + (math.cos(mean * DEG) * dlon) ** 2) * 6367 * DEG


def area(f):
    w = f["sw"] - 1
    h = f["sh"] - 1
    x = round(w / 2)  # halves to even, as Python's round
    y = round(h / 2)
    height = distance(pixel_to_latlon(f, x, 0), pixel_to_latlon(f, x, h))
    width = distance(pixel_to_latlon(f, 0, y), pixel_to_latlon(f, w, y))
    return width * height


def rect(sw, sh, west, east, south, north, kind=1):
    return {"sw": sw, "sh": sh, "lon": [west, east, east, west], "lat": [north, north, south, south], "kind": kind}


FRAMES = [
    ("10 by 20 km at the equator", rect(101, 201, 0, 10 / (6367 * DEG), -10 / (6367 * DEG), 10 / (6367 * DEG))),
    ("a degree square at 60 N", rect(500, 400, 30, 31, 60, 61)),
    ("across 180 degrees", rect(300, 200, 179.5, 180.5, 50, 51)),
    ("southern hemisphere", rect(640, 480, -58.2, -57.1, -35.4, -34.6)),
    ("an even width", rect(100, 50, 10, 12, 45, 46)),
    ("a turned frame", {"sw": 400, "sh": 300, "lon": [20.0, 20.9, 21.0, 20.1], "lat": [50.5, 50.6, 50.0, 49.9], "kind": 2}),
]

if __name__ == "__main__":
    for name, f in FRAMES:
        print(f'{{"{name}", {f["kind"]}, {f["sw"]}, {f["sh"]}, {{{", ".join(repr(v) for v in f["lon"])}}}, '
              f'{{{", ".join(repr(v) for v in f["lat"])}}}, {area(f)!r}}},')
