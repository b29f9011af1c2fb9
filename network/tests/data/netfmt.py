#!/usr/bin/env python3
"""Independent writer and reader of the binary network project layouts.

Written from the layout description alone (not from the C++ code), so the tests
can check our reader against files made here and our writer against this parser.

  netfmt.py make KIND OUT [VARIANT]   write a fixture (KIND: 4000, 3000, 2000, legacy, 5000)
  netfmt.py parse FILE                print the 26 items of a format-4000 file as JSON

The fixture content is a pure function of the sizes (see model()), so the C++
tests can recompute the expected values.
"""
import json
import struct
import sys

MARKS = {"4000": 4000.0, "3000": 3000.0, "2000": 2000.0, "5000": 5000.0}


def cp(text):
    return text.encode("cp1251")


def fixed(text, n):
    b = cp(text)[:n]
    return b + b" " * (n - len(b))


def vtext(text):
    b = cp(text)
    return struct.pack("<h", len(b)) + b


# ---- deterministic model ----------------------------------------------------

def model(nn, nu, ns):
    units = []
    for i in range(1, nu + 1):
        units.append(dict(lon=10.0 + 0.5 * i, lat=50.0 + 0.25 * i, elevation=100.0 + i,
                          flags=1 + 2 * (i % 4), style=i % 3, locked=255 if i % 2 else 0,
                          forecolor=0x010203 * i, backcolor=0x30201 * i,
                          name="Вузол %d" % i))
    systems = []
    for s in range(1, ns + 1):
        systems.append(dict(TxPower=5.0 * s, RxThreshold=-100.0 - s, LineLoss=0.25 * s,
                            AntennaGain=1.5 * s, AntennaHeight=3.0 + s, name="Рація %d" % s))
    nets = []
    for n in range(1, nn + 1):
        nets.append(dict(FreqMin=30.0 + n, FreqMax=40.0 + n, Polarization=n % 2, Permittivity=10.0 + n,
                         Conductivity=0.25 * n, Refractivity=300.0 + n, Climate=1 + n % 7,
                         VariabilityMode=100 + n % 4, PctTime=60.0, PctLocation=70.0 + n,
                         PctSituation=80.0, MaxRelays=n % 5, Topology=256 + n % 3,
                         name="Мережа зв'язку %d" % n))

    def table(f):
        # net index fastest
        return [f(n, u) for u in range(1, nu + 1) for n in range(1, nn + 1)]

    return dict(
        nn=nn, nu=nu, ns=ns, units=units, systems=systems, nets=nets,
        member=table(lambda n, u: (128 + (n + u) % 3) if (n + u) % 2 == 0 else 0),
        msys=table(lambda n, u: 1 + (n * u) % ns),
        coverage=dict(MaxDistance=120.0, AzimuthMin=10.0, AzimuthMax=350.0, AzimuthStep=2.0,
                      AntennaAzimuth=45.0, AntennaFile="yagi.ant", ThresholdMode=2, ThresholdLevel=-95.0,
                      AreaStyle=4, AreaColor=0x123456, ContourStyle=1, ContourColor=0x00FF00,
                      SensorHeight=1.5, TargetHeight=2.5, MinDistance=0.5, VisualColor=0x0000FF),
        mapfile="Карти/Район.map",
        pictures=["pic/Перша.bmp", "Друга.png"],
        height=table(lambda n, u: float((n + 2 * u) % 4) * 2.5),
        icon=[(7 * u) % 256 for u in range(1, nu + 1)],
        cable=[0.05 * s for s in range(1, ns + 1)],
        linestyle=[170, 185, 128],
        propmode=2,
        extraloss=[12.5 * n for n in range(1, nn + 1)],
        antennas=["" if s % 2 == 0 else "Ант%d.ant" % s for s in range(1, ns + 1)],
        azimuth=table(lambda n, u: 10000 + 1 + (u % nu) if (n + u) % 3 == 0 else 10 * n + u),
        notes=["" if u % 2 == 0 else "Примітка %d\r\nрядок 2" % u for u in range(1, nu + 1)],
        tilt=table(lambda n, u: -5 * n + u),
        library=7,
        clutter="",
    )


# ---- writer ------------------------------------------------------------------

def unit_rec(u):
    return struct.pack("<fffhBBii", u["lon"], u["lat"], u["elevation"], u["flags"], u["style"],
                       u["locked"], u["forecolor"], u["backcolor"]) + fixed(u["name"], 20)


def sys_rec(s):
    return struct.pack("<fffff", s["TxPower"], s["RxThreshold"], s["LineLoss"], s["AntennaGain"],
                       s["AntennaHeight"]) + fixed(s["name"], 30)


def net_rec(n):
    return struct.pack("<ffhfffhhfffhh", n["FreqMin"], n["FreqMax"], n["Polarization"], n["Permittivity"],
                       n["Conductivity"], n["Refractivity"], n["Climate"], n["VariabilityMode"],
                       n["PctTime"], n["PctLocation"], n["PctSituation"], n["MaxRelays"],
                       n["Topology"]) + fixed(n["name"], 30)


def cov_rec(c):
    return (struct.pack("<fffff", c["MaxDistance"], c["AzimuthMin"], c["AzimuthMax"], c["AzimuthStep"],
                        c["AntennaAzimuth"]) + fixed(c["AntennaFile"], 20)
            + struct.pack("<hfhihi", c["ThresholdMode"], c["ThresholdLevel"],
                          c["AreaStyle"], c["AreaColor"], c["ContourStyle"], c["ContourColor"])
            + struct.pack("<fffi", c["SensorHeight"], c["TargetHeight"], c["MinDistance"], c["VisualColor"]))


def tail_items(m, variant):
    """Items 10 onward. Returns the bytes."""
    nn, nu, ns = m["nn"], m["nu"], m["ns"]
    out = cov_rec(m["coverage"]) + vtext(m["mapfile"])
    for p in m["pictures"]:
        out += vtext(p)
    out += struct.pack("<h", 0)
    if variant == "cut":
        return out
    out += b"".join(struct.pack("<f", v) for v in m["height"])
    out += bytes(m["icon"])
    out += b"".join(struct.pack("<f", v) for v in m["cable"])
    out += bytes(m["linestyle"]) + struct.pack("<i", m["propmode"])
    out += b"".join(struct.pack("<d", v) for v in m["extraloss"])
    # item 19: a wrong count makes the rest unreadable for a sound reader
    out += struct.pack("<h", ns + 3 if variant == "mismatch" else ns)
    for a in m["antennas"]:
        if variant == "negative" and a:
            out += struct.pack("<h", -4)
            continue
        out += vtext(a)
    out += b"".join(struct.pack("<h", v) for v in m["azimuth"])
    out += struct.pack("<h", nu)
    for t in m["notes"]:
        out += vtext(t)
    out += struct.pack("<hh", nn, nu)
    out += b"".join(struct.pack("<h", v) for v in m["tilt"])
    out += struct.pack("<hh", 4000, m["library"])
    out += vtext(m["clutter"])
    return out


def write(kind, m, variant):
    nn, nu, ns = m["nn"], m["nu"], m["ns"]
    if kind == "5000":
        return struct.pack("<f", 5000.0) + b"\0" * 64
    if kind == "legacy":
        out = vtext(m["mapfile"])
        for u in m["units"]:
            u = dict(u, lon=-u["lon"])   # stored west positive
            out += unit_rec(u)
        out += b"".join(sys_rec(s) for s in m["systems"]) + b"".join(net_rec(n) for n in m["nets"])
        return out
    out = struct.pack("<f", MARKS[kind])
    if kind == "2000":
        out += b"".join(unit_rec(u) for u in m["units"]) + b"".join(sys_rec(s) for s in m["systems"])
        for n in range(nn):
            out += bytes(m["member"][u * nn + n] for u in range(nu))
            out += bytes(m["msys"][u * nn + n] for u in range(nu))
            out += net_rec(m["nets"][n])
        return out + tail_items(m, variant)
    out += struct.pack("<hhh", nn, nu, ns)
    out += b"".join(unit_rec(u) for u in m["units"]) + b"".join(sys_rec(s) for s in m["systems"])
    out += bytes(m["member"])
    if kind == "3000":
        out += bytes(m["msys"])
    else:
        out += b"".join(struct.pack("<h", v) for v in m["msys"])
    out += b"".join(net_rec(n) for n in m["nets"])
    return out + tail_items(m, variant)


# ---- reader of format 4000 ---------------------------------------------------

class Reader:
    def __init__(self, data):
        self.d, self.p = data, 0

    def take(self, fmt):
        v = struct.unpack_from(fmt, self.d, self.p)
        self.p += struct.calcsize(fmt)
        return v

    def one(self, fmt):
        return self.take(fmt)[0]

    def raw(self, n):
        b = self.d[self.p:self.p + n]
        if len(b) != n:
            raise ValueError("short read")
        self.p += n
        return b

    def fixed(self, n):
        return self.raw(n).decode("cp1251")

    def vtext(self):
        n = self.one("<h")
        return self.raw(n).decode("cp1251") if n > 0 else ""


def parse(data):
    r = Reader(data)
    it = {}
    it["mark"] = r.one("<f")
    nn, nu, ns = r.take("<hhh")
    it["counts"] = [nn, nu, ns]
    it["units"] = []
    for _ in range(nu):
        lon, lat, el, flags, style, locked, fc, bc = r.take("<fffhBBii")
        it["units"].append(dict(lon=lon, lat=lat, elevation=el, flags=flags, style=style, locked=locked,
                                forecolor=fc, backcolor=bc, name=r.fixed(20)))
    it["systems"] = []
    for _ in range(ns):
        v = r.take("<fffff")
        it["systems"].append(dict(zip(["TxPower", "RxThreshold", "LineLoss", "AntennaGain", "AntennaHeight"], v),
                                  name=r.fixed(30)))
    it["member"] = list(r.raw(nn * nu))
    it["msys"] = list(r.take("<%dh" % (nn * nu)))
    it["nets"] = []
    keys = ["FreqMin", "FreqMax", "Polarization", "Permittivity", "Conductivity", "Refractivity", "Climate",
            "VariabilityMode", "PctTime", "PctLocation", "PctSituation", "MaxRelays", "Topology"]
    for _ in range(nn):
        v = r.take("<ffhfffhhfffhh")
        it["nets"].append(dict(zip(keys, v), name=r.fixed(30)))
    c = list(r.take("<fffff"))
    c.append(r.fixed(20))
    c += list(r.take("<hfhihi"))
    c += list(r.take("<fffi"))
    it["coverage"] = dict(zip(["MaxDistance", "AzimuthMin", "AzimuthMax", "AzimuthStep", "AntennaAzimuth",
                               "AntennaFile", "ThresholdMode", "ThresholdLevel", "AreaStyle", "AreaColor",
                               "ContourStyle", "ContourColor", "SensorHeight", "TargetHeight", "MinDistance",
                               "VisualColor"], c))
    it["mapfile"] = r.vtext()
    it["picture_list_offset"] = r.p
    pics = []
    while True:
        n = r.one("<h")
        if n < 1:
            break
        pics.append(r.raw(n).decode("cp1251"))
    it["pictures"] = pics
    it["height"] = list(r.take("<%df" % (nn * nu)))
    it["icon"] = list(r.raw(nu))
    it["cable"] = list(r.take("<%df" % ns))
    it["linestyle"] = list(r.raw(3))
    it["propmode"] = r.one("<i")
    it["extraloss"] = list(r.take("<%dd" % nn))
    it["antenna_count"] = r.one("<h")
    it["antennas"] = [r.vtext() for _ in range(it["antenna_count"])]
    it["azimuth"] = list(r.take("<%dh" % (nn * nu)))
    it["note_count"] = r.one("<h")
    it["notes"] = [r.vtext() for _ in range(it["note_count"])]
    it["tilt_bounds"] = list(r.take("<hh"))
    tn, tu = it["tilt_bounds"]
    it["tilt"] = list(r.take("<%dh" % (tn * tu)))
    it["marker_offset"] = r.p
    it["marker"] = r.one("<h")
    it["library"] = r.one("<h")
    it["clutter"] = r.vtext()
    it["rest"] = len(data) - r.p
    return it


def main(argv):
    if argv[1] == "make":
        kind, out = argv[2], argv[3]
        variant = argv[4] if len(argv) > 4 else "full"
        sizes = (25, 50, 25) if kind in ("2000", "legacy") else (3, 4, 2)
        m = model(*sizes)
        if variant == "clutter":
            m["clutter"] = argv[5]
        if variant == "mismatch":
            # as long as nUnits: a reader that went on after the wrong count would
            # take this name's count for the note count
            m["antennas"][0] = "x" * m["nu"]
        with open(out, "wb") as f:
            f.write(write(kind, m, variant))
    elif argv[1] == "parse":
        with open(argv[2], "rb") as f:
            print(json.dumps(parse(f.read()), ensure_ascii=False))
    elif argv[1] == "model":
        print(json.dumps(model(int(argv[2]), int(argv[3]), int(argv[4])), ensure_ascii=False))
    else:
        raise SystemExit("unknown command")


if __name__ == "__main__":
    main(sys.argv)
