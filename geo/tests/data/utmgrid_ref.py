#!/usr/bin/env python3
"""Reference of the UTM grid geometry over a latitude/longitude rectangle picture
(picture kind 1), written straight from the drawing steps 3 to 12 for the WGS84
grid with the row offset of the grid texts.

usage: utmgrid_ref.py west east south north width height choice custom
prints: a verdict line ("unusable", "toolarge" or "ok <otherzone 0/1> <grid angle>"),
then one line "x1 y1 x2 y2" per segment in drawing order.
"""
import math
import struct
import sys


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


A_AXIS, B_AXIS = 6378137.0, 6356752.314


def tm(lon, lat):
    a, b = A_AXIS, B_AXIS
    e2 = (a * a - b * b) / (a * a)
    ep2 = e2 / (1 - e2)
    n = (a - b) / (a + b)
    Ap = a * (1 - n + 5 / 4 * (n ** 2 - n ** 3) + 81 / 64 * (n ** 4 - n ** 5))
    Bp = 3 / 2 * a * (n - n ** 2 + 7 / 8 * (n ** 3 - n ** 4) + 55 / 64 * n ** 5)
    Cp = 15 / 16 * a * (n ** 2 - n ** 3 + 3 / 4 * (n ** 4 - n ** 5))
    Dp = 35 / 48 * a * (n ** 3 - n ** 4 + 11 / 16 * n ** 5)
    Ep = 315 / 512 * a * (n ** 4 - n ** 5)
    zone = math.floor((lon + 186) / 6)
    p = (6 * zone - 183 - lon) * 0.36
    phi = lat * math.pi / 180
    s, c = math.sin(phi), math.cos(phi)
    nu = a / math.sqrt(1 - e2 * s * s)
    eta2 = ep2 * c * c
    t = s / c
    q = lat * 0.000290888208666 * 60
    S = Ap * q - Bp * math.sin(2 * q) + Cp * math.sin(4 * q) - Dp * math.sin(6 * q) + Ep * math.sin(8 * q)
    K1 = S * 0.9996
    K2 = nu * s * c * 0.00117475143827
    K3 = nu * s * c ** 3 * 2.30098863164e-7 * (5 - t * t + 9 * eta2 + 4 * eta2 * eta2)
    K4 = nu * c * 0.048461975
    K5 = nu * c ** 3 * 0.00001898451897 * (1 - t * t + eta2)
    north = K1 + K2 * p * p + K3 * p ** 4
    east = 500000 - K4 * p - K5 * p ** 3
    return zone, round(east), round(north)   # round(): halves to even


def angle_of(x, y):
    if abs(y) < abs(x):
        a = math.atan(y / x)
        if x > 0:
            return a + 2 * math.pi if a < 0 else a
        return a + math.pi
    if y > 0:
        return math.pi / 2 - math.atan(x / y)
    if y < 0:
        return 3 * math.pi / 2 - math.atan(x / y)
    return 0.0


def main():
    west, east, south, north, W, H, choice, custom = sys.argv[1:9]
    west, east, south, north = (f32(float(v)) for v in (west, east, south, north))
    W, H, choice, custom = int(W), int(H), int(choice), float(custom)
    spacing = {0: 100.0, 1: 1000.0, 2: 10000.0}.get(choice, max(1.0, min(1e6, custom)))
    lons = [west, east, east, west]
    lats = [north, north, south, south]

    def pixel_to_latlon(x, y):
        u, v = x / (W - 1), y / (H - 1)
        lon = lons[0] * (1 - u) * (1 - v) + lons[1] * u * (1 - v) + lons[2] * u * v + lons[3] * (1 - u) * v
        lat = lats[0] * (1 - u) * (1 - v) + lats[1] * u * (1 - v) + lats[2] * u * v + lats[3] * (1 - u) * v
        return f32(lon), f32(lat)

    def latlon_to_pixel(lon, lat):
        lon, lat = f32(lon), f32(lat)
        uf = f32(f32(lon - lons[0]) / f32(lons[1] - lons[0]))
        vf = f32(f32(lat - lats[0]) / f32(lats[3] - lats[0]))
        return float(round(uf * (W - 1))), float(round(vf * (H - 1)))

    cx, cy = W / 2, H / 2
    lonC, latC = pixel_to_latlon(f32(cx), f32(cy))
    zone, E0, N0 = tm(lonC, latC)
    lonMin, lonMax = min(lons), max(lons)
    zW = math.floor((lonMin + 180) / 6) + 1
    zE = math.floor((lonMax + 180) / 6) + 1
    xw, yw = latlon_to_pixel(lonMin, latC)
    xe, ye = latlon_to_pixel(lonMax, latC)
    span = lonMax - lonMin
    if span >= 2 * choice + 1:
        print("toolarge")
        return
    sx = math.hypot(xe - xw, ye - yw) / (span * math.cos(latC * math.pi / 180) * math.pi / 180 * 6367 * 1000)
    latMin, latMax = min(lats), max(lats)
    xs, ys = latlon_to_pixel(lonC, latMin)
    xn, yn = latlon_to_pixel(lonC, latMax)
    _, Es, Ns = tm(lonC, latMin)
    _, En, Nn = tm(lonC, latMax)
    g = angle_of(Nn - Ns, Es - En)
    p = angle_of(ys - yn, xs - xn)
    r = p - g
    sy = math.hypot(xs - xn, ys - yn) / math.hypot(Es - En, Nn - Ns)

    def to_pixel(E, N):
        x = cx + math.cos(r) * sx * (E - E0) - math.sin(r) * sy * (N - N0)
        y = cy - math.sin(r) * sx * (E - E0) - math.cos(r) * sy * (N - N0)
        return x, y

    D = math.sqrt(W * W + H * H) / 2 / sy
    Elo = math.floor((E0 - D) / spacing) * spacing
    Ehi = E0 + D
    Nlo = math.floor((N0 - D) / spacing) * spacing
    Nhi = N0 + D
    print("ok %d %.6f" % (1 if zW != zE else 0, g * 180 / math.pi))
    E = Elo
    while E <= Ehi:
        print("%.6f %.6f %.6f %.6f" % (*to_pixel(E, Nlo), *to_pixel(E, Nhi)))
        E += spacing
    N = Nlo
    while N <= Nhi:
        print("%.6f %.6f %.6f %.6f" % (*to_pixel(Elo, N), *to_pixel(Ehi, N)))
        N += spacing


main()
