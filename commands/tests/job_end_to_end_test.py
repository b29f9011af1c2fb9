#!/usr/bin/env python3
"""The batch job end to end: a synthetic tile, the real program run headless on
one-line and two-line jobs, its files checked with outside tools, and a rerun.

Usage: job_end_to_end_test.py PROGRAM_DIR  (the folder holding ovxukr and its engine)
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "scripts", "make-srtm-tile")
PROGRAM_DIR = None
# The station stands on the tool's flat-topped hill.
LAT, LON = "49.5", "30.5"
INI = b"[Settings]\nAppId=L1A2B3C4D\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def have(tool):
    return shutil.which(tool) is not None


def under_sanitizer(program):
    """Whether the program was built with AddressSanitizer (its run-time is linked in)."""
    try:
        return b"__asan_init" in read(program) or b"libasan" in read(program)
    except OSError:
        return False


UNDER_SANITIZER = False

# Reference data kept in the repository (real SRTM tiles).
REFERENCE = os.path.join(HERE, "..", "..", "testdata")


def job_line(out, f7="200", f17="", f22="", f23="", radius="5", res="100", folder="srtm", lat=LAT, lon=LON):
    fields = [out, "107", "omni.ant", "0", "0", "30", f7, "1.5", "446", lat, lon, res, radius,
              "0000FF", folder, "", f17, "", "", "", "", f22, f23]
    return "\t".join(fields)


def warp_bilinear(source, lon, lat):
    """gdalwarp's bilinear height of source at one point (one output pixel centred there)."""
    d = 1e-6
    with tempfile.TemporaryDirectory() as t:
        out = os.path.join(t, "p.bil")
        subprocess.run(["gdalwarp", "-q", "-r", "bilinear", "-wo", "XSCALE=1", "-wo", "YSCALE=1", "-ot", "Float32",
                        "-of", "EHdr", "-te", repr(lon - d), repr(lat - d), repr(lon + d), repr(lat + d),
                        "-ts", "1", "1", source, out], check=True, capture_output=True)
        return struct.unpack("<f", read(out)[:4])[0]


class JobEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        # A program folder of its own: start-up deletes files in it.
        cls.prog = os.path.join(cls.dir, "prog")
        os.makedirs(cls.prog)
        for name in ("ovxukr", "libovxeng32.so"):
            shutil.copy2(os.path.join(PROGRAM_DIR, name), cls.prog)
        cls.home = os.path.join(cls.dir, "home")
        os.makedirs(os.path.join(cls.home, "Orvanta"))
        cls.ini = os.path.join(cls.home, "Orvanta", "Orvanta.ini")
        with open(cls.ini, "wb") as f:
            f.write(INI)
        cls.work = os.path.join(cls.dir, "work")
        cls.tile = os.path.join(cls.work, "srtm", "N49E030.hgt")
        # The tile the suite made once for every part of this test (the tool's
        # bytes, the same every run), else made here.
        made = os.path.join(os.environ.get("OVX_JOB_TILE_DIR", ""), "N49E030.hgt")
        if os.environ.get("OVX_JOB_TILE_DIR") and os.path.isfile(made):
            os.makedirs(os.path.dirname(cls.tile))
            shutil.copyfile(made, cls.tile)
        else:
            subprocess.run([sys.executable, TOOL, "--tile", "N49E030", "--out", os.path.dirname(cls.tile)],
                           check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def run_job(self, name, lines, extra_env=None, preexec=None):
        path = os.path.join(self.work, name)
        if lines is not None:
            with open(path, "wb") as f:
                f.write(("\r\n".join(lines) + "\r\n").encode("cp1251"))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=self.home,
                   OVX_START_WAIT_MS="1", LC_ALL="C.UTF-8", http_proxy="http://127.0.0.1:9",
                   https_proxy="http://127.0.0.1:9")
        env.update(extra_env or {})
        before = self.today()
        # The timeout is a safety net against a run that never ends, not a measure.
        p = subprocess.run([os.path.join(self.prog, "ovxukr"), path], cwd=self.work, env=env,
                           capture_output=True, timeout=300, preexec_fn=preexec)
        after = self.today()
        return p.returncode, p.stdout.decode(), p.stderr.decode(errors="replace"), path, {before, after}

    @staticmethod
    def today():
        return subprocess.run(["date", "+%m-%d-%Y"], capture_output=True, text=True).stdout.strip()

    def out(self, name):
        return os.path.join(self.work, name)

    def read_log(self, name):
        data = read(self.out(name))
        self.assertTrue(data.endswith(b"\r\n"))
        if have("iconv"):
            text = subprocess.run(["iconv", "-f", "CP1251", "-t", "UTF-8"], input=data, check=True,
                                  capture_output=True).stdout.decode()
        else:
            text = data.decode("cp1251")
        return text[:-2].split("\r\n")

    def check_log(self, name, dates, f7, srtm, used):
        lines = self.read_log(name)
        words = ["BEGIN", "SRTM path", "ELEVATION", "Landcover test ", "COMPUTE_COV", "SAVE_PIC", "END"]
        self.assertEqual([l.split("\t")[0] for l in lines], words)
        self.assertEqual(lines[1], "SRTM path\tsrtm")
        self.assertEqual(lines[2], "ELEVATION\tFile=%s\tSRTM=%s\tUsed=%s" % (f7, srtm, used))
        self.assertEqual(lines[3], "Landcover test \tВода")
        stamps = [lines[i].split("\t") for i in (0, 4, 5, 6)]
        # The BEGIN line is the line's claim: its owner and a UTC stamp follow.
        owner = dict(f.split("=", 1) for f in stamps[0][4:])
        self.assertEqual(sorted(owner), ["boot", "host", "pidns", "program", "start", "utc"])
        self.assertRegex(owner["utc"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        with open("/proc/sys/kernel/random/boot_id") as f:
            self.assertEqual(owner["boot"], f.read().strip())
        stamps[0] = stamps[0][:4]
        self.assertEqual(len({s[1] for s in stamps}), 1)
        for s in stamps:
            self.assertEqual(len(s), 4)
            self.assertTrue(s[1].isdigit())
            self.assertIn(s[2], dates)
            self.assertRegex(s[3], r"^([01]\d|2[0-3]):[0-5]\d:[0-5]\d$")

    def check_picture(self, base, n, sig):
        png = self.out(base + ".png")
        if have("identify"):
            size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True,
                                  check=True).stdout.split()
            self.assertEqual(size, [str(n + 1), str(n + 1)])
        dat = read(self.out(base + ".dat")).split(b"\r\n")
        self.assertEqual(dat[-1], b"")
        self.assertEqual(len(dat) - 1, 19)
        self.assertEqual(dat[0], b"1")
        corners = [tuple(map(float, dat[i].split(b","))) for i in range(1, 5)]   # lon, lat
        (lon1, lat1), (lon2, lat2), (lon3, lat3), (lon4, lat4) = corners
        self.assertAlmostEqual(lat1, lat2, places=4)
        self.assertAlmostEqual(lat3, lat4, places=4)
        self.assertAlmostEqual(lon1, lon4, places=4)
        self.assertAlmostEqual(lon2, lon3, places=4)
        self.assertAlmostEqual((lat1 + lat3) / 2, float(LAT), places=3)
        self.assertAlmostEqual((lon1 + lon2) / 2, float(LON), places=3)
        for ext in (".inf", ".geo"):
            self.assertGreater(os.path.getsize(self.out(base + ext)), 0)
        kml = self.out(base + ".kml")
        if have("xmllint"):
            subprocess.run(["xmllint", "--noout", kml], check=True)
        text = read(kml).decode("utf-8-sig")
        # The overlay's box is the picture's outer edges: the corners (the corner
        # pixels' centres) widened by half a pixel of the n + 1 pixel picture.
        half_lat, half_lon = (lat1 - lat3) / (2 * n), (lon2 - lon1) / (2 * n)
        for tag, value in (("north", lat1 + half_lat), ("south", lat3 - half_lat), ("east", lon2 + half_lon),
                           ("west", lon1 - half_lon)):
            got = float(text.split("<%s>" % tag)[1].split("</%s>" % tag)[0])
            self.assertAlmostEqual(got, value, places=4)
        sig_path = self.out(base + ".sig")
        if not sig:
            self.assertFalse(os.path.exists(sig_path))
            return
        data = read(sig_path)
        self.assertEqual(data[:2], b"\x5a\x5a")
        width, height, step = struct.unpack("<hhh", data[24:30])
        self.assertEqual((width, height, step), (n, n, 1))
        self.assertEqual(len(data), 30 + 2 * (n + 1) ** 2)

    def plateau(self):
        if not have("gdallocationinfo"):
            return "400"
        return subprocess.run(["gdallocationinfo", "-valonly", "-wgs84", self.tile, LON, LAT],
                              capture_output=True, text=True, check=True).stdout.strip()

    def test_1_one_line_then_two_lines_then_rerun(self):
        # One combined line with a transmitter power: the signal grid too.
        code, out, err, job, dates = self.run_job("one.txt", [job_line("one.png", f17="2")])
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines(), [job, "Job 1 of " + job, "Job completed - shutting down"])
        self.check_picture("one", 99, sig=True)
        self.check_log("one.log", dates, "200", self.plateau(), self.plateau())
        self.assertEqual(read(self.ini), INI)

        # A polar line over the whole circle and a combined line without power; the
        # station's given elevation lies above the ground, so it is the one used.
        lines = [job_line("polar.png", f7="500", f23="360"), job_line("comb.png", f7="500")]
        code, out, err, job, dates = self.run_job("two.txt", lines)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines(),
                         [job, "Job 1 of " + job, "Job 2 of " + job, "Job completed - shutting down"])
        for base in ("polar", "comb"):
            self.check_picture(base, 99, sig=False)
            self.check_log(base + ".log", dates, "500", self.plateau(), "500")

        # Running the finished job again changes nothing.
        names = ["polar" + e for e in (".png", ".dat", ".kml", ".log")] + ["comb.png", "comb.log"]
        before = {n: (read(self.out(n)), os.stat(self.out(n)).st_mtime_ns) for n in names}
        code, out, err, job, _ = self.run_job("two.txt", None)
        self.assertEqual(code, 0, err)
        self.assertTrue(out.splitlines()[-1] == "Job completed - shutting down")
        for n in names:
            if have("cmp"):
                saved = os.path.join(self.dir, "saved")
                with open(saved, "wb") as f:
                    f.write(before[n][0])
                subprocess.run(["cmp", saved, self.out(n)], check=True)
            self.assertEqual(os.stat(self.out(n)).st_mtime_ns, before[n][1], n)
        self.assertEqual(read(self.ini), INI)

    def test_1b_polar_lines_with_and_without_a_power(self):
        # A polar plot keeps no signal layer: a polar line with a transmitter power
        # is made as the one without, and the run ends well.
        lines = [job_line("ppower.png", f7="500", f17="2", f23="360"), job_line("pnone.png", f7="500", f23="360")]
        code, out, err, job, dates = self.run_job("polars.txt", lines)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines(),
                         [job, "Job 1 of " + job, "Job 2 of " + job, "Job completed - shutting down"])
        for base in ("ppower", "pnone"):
            self.check_picture(base, 99, sig=False)
            self.check_log(base + ".log", dates, "500", self.plateau(), "500")

    def test_2_failures_end_with_a_message_and_a_non_zero_status(self):
        code, out, err, job, _ = self.run_job("bad.txt", [job_line("bad.png", f22="20", f23="10"),
                                                          job_line("after.png")])
        self.assertNotEqual(code, 0)
        self.assertIn(job, err)
        self.assertIn("01 - bad.png", err)
        self.assertIn("23 - 10", err)
        self.assertFalse(os.path.exists(self.out("bad.png")))
        self.assertFalse(os.path.exists(self.out("after.log")))
        self.assertNotIn("Job completed", out)

        code, out, err, job, _ = self.run_job("missing.txt", None)
        self.assertNotEqual(code, 0)
        self.assertIn(job, err)
        self.assertNotIn("01 - ", err)

    def test_3_tiff_output_gets_a_tlog(self):
        code, out, err, job, dates = self.run_job("tiff.txt", [job_line("pic.tiff", radius="1")])
        self.assertEqual(code, 0, err)
        self.assertTrue(os.path.exists(self.out("pic.tiff")))
        self.assertEqual(self.read_log("pic.tlog")[0].split("\t")[0], "BEGIN")

    def test_3b_tif_job_returns_with_its_geotiff_copy_complete(self):
        # The program waits for the GeoTIFF tool: the copy is whole when it returns,
        # every time.
        if not (have("geotifcp") and have("listgeo")):
            self.skipTest("geotiff-bin missing")
        for run in range(3):
            copy = self.out("geo%d_geo.tif" % run)
            code, out, err, job, _ = self.run_job("geo%d.txt" % run, [job_line("geo%d.tif" % run, radius="1")])
            self.assertEqual(code, 0, err)
            self.assertTrue(os.path.exists(copy), "run %d: no copy when the program returned" % run)
            listed = subprocess.run(["listgeo", copy], capture_output=True, text=True).stdout
            self.assertIn("GCS_WGS_84", listed, "run %d" % run)

    def test_3c_a_failing_geotiff_tool_fails_the_line(self):
        # The tool in the program folder is found first: one that fails, and one
        # that ends well but leaves no file, each fail the line with their message.
        tool = os.path.join(self.prog, "geotifcp")
        cases = [("fail", "echo 'cannot read the tag file' >&2; exit 3",
                  "програма GeoTIFF завершилася з кодом 3: cannot read the tag file"),
                 ("none", "exit 0", "програма GeoTIFF не створила файл")]
        try:
            for name, body, said in cases:
                with open(tool, "w") as f:
                    f.write("#!/bin/sh\n" + body + "\n")
                os.chmod(tool, 0o755)
                code, out, err, job, _ = self.run_job("tool%s.txt" % name, [job_line("tool%s.tif" % name, radius="1")])
                self.assertNotEqual(code, 0, err)
                self.assertIn(job + ": line 1: ", err)
                self.assertIn("GeoTIFF", err)
                self.assertIn(said, err)
                self.assertNotIn("Job completed", out)
                self.assertFalse(os.path.exists(self.out("tool%s_geo.tif" % name)))
        finally:
            if os.path.exists(tool):
                os.remove(tool)

    def test_4_failed_lines_make_a_non_zero_status(self):
        # A picture in a folder that does not exist, then a good line: the good
        # line's outputs are written, the failed line is named on standard error.
        nowhere = os.path.join(self.work, "no", "such", "x.png")
        code, out, err, job, _ = self.run_job("faults.txt", [job_line(nowhere, radius="1"),
                                                             job_line("good.png", radius="1")])
        self.assertNotEqual(code, 0, err)
        self.assertTrue(os.path.exists(self.out("good.png")))
        self.assertEqual(self.read_log("good.log")[-1].split("\t")[0], "END")
        self.assertIn(job + ": line 1: " + os.path.join(self.work, "no", "such", "x.log"), err)
        self.assertNotIn("line 2", err)
        # The run did not complete: it does not say so.
        self.assertNotIn("Job completed", out)

        # Field 9 (the frequency) not a number: the failure message, nothing drawn.
        fields = job_line("nan.png", radius="1").split("\t")
        fields[8] = "nan"
        code, out, err, job, _ = self.run_job("nan.txt", ["\t".join(fields)])
        self.assertNotEqual(code, 0)
        self.assertIn("09 - nan", err)
        self.assertFalse(os.path.exists(self.out("nan.png")))
        self.assertFalse(os.path.exists(self.out("nan.log")))
        # A latitude of text reads as no number, not as 0.
        fields = job_line("textlat.png", radius="1").split("\t")
        fields[9] = "nan"
        code, out, err, job, _ = self.run_job("textlat.txt", ["\t".join(fields)])
        self.assertNotEqual(code, 0)
        self.assertIn("10 - nan", err)
        self.assertFalse(os.path.exists(self.out("textlat.png")))

    def test_6_a_damaged_tile_is_named(self):
        bad = os.path.join(self.work, "srtmbad")
        os.makedirs(bad, exist_ok=True)
        with open(os.path.join(bad, "N49E030.hgt"), "wb") as f:
            f.write(read(self.tile)[:-1])
        fields = job_line("damaged.png", radius="1").split("\t")
        fields[14] = "srtmbad"
        code, out, err, job, _ = self.run_job("damaged.txt", ["\t".join(fields)])
        self.assertIn(os.path.join("srtmbad", "N49E030.hgt") + ": damaged tile, read as missing", err)
        # Its only tile damaged, the map holds no terrain: the line fails.
        self.assertNotEqual(code, 0, err)
        self.assertIn(job + ": line 1: no SRTM tile of the map in ", err)
        self.assertFalse(os.path.exists(self.out("damaged.png")))

    def test_6b_a_zipped_tile_that_cannot_be_unpacked_fails_the_line(self):
        # The only tile zipped: without the zip library, and damaged. The
        # extraction's message, then the line fails with its reason; no picture.
        zipped = os.path.join(self.work, "srtmzip")
        os.makedirs(zipped, exist_ok=True)
        archive = os.path.join(zipped, "N49E030.hgt.zip")
        named = os.path.join("srtmzip", "N49E030.hgt.zip")
        cases = [("nolib", {"OVX_ZIP_LIBRARY": "libovx-no-such-zip.so.0"}, True,
                  r": line 1: the zip library cannot be opened, SRTM tile not read: \S*" + re.escape(named) + "\n"),
                 ("damaged", {}, False, r": line 1: \S*" + re.escape(named) + ": damaged archive, SRTM tile not read\n")]
        for name, env, good_zip, reason in cases:
            with self.subTest(name):
                if good_zip:
                    import zipfile
                    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
                        z.write(self.tile, "N49E030.hgt")
                else:
                    with open(archive, "wb") as f:
                        f.write(b"PK\x03\x04 not a zip")
                fields = job_line("zip%s.png" % name, radius="1", folder="srtmzip").split("\t")
                code, out, err, job, _ = self.run_job("zip%s.txt" % name, ["\t".join(fields)], env)
                self.assertNotEqual(code, 0, err)
                # The library's message for the missing library alone; a damaged
                # archive is named as damaged.
                self.assertEqual("DLL UNZIP32 відсутня" in err, good_zip, err)
                self.assertEqual(("Архів %s пошкоджений." % named) in err, not good_zip, err)
                # The line's data were right: no invalid-data message for them.
                self.assertNotIn("Неправильні дані.", err)
                self.assertRegex(err, re.escape(job) + reason)
                self.assertNotIn("Job completed", out)
                for ext in (".png", ".dat", ".kml", ".inf"):
                    self.assertFalse(os.path.exists(self.out("zip%s%s" % (name, ext))), ext)
        # The same archive, whole, with the library: the line is made.
        import zipfile
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.write(self.tile, "N49E030.hgt")
        code, out, err, job, _ = self.run_job("zipgood.txt", [job_line("zipgood.png", radius="1", folder="srtmzip")])
        self.assertEqual(code, 0, err)
        self.assertTrue(os.path.exists(self.out("zipgood.png")))

    def test_6f_a_refused_tile_member_is_named_with_its_archive(self):
        # The archive's tile is larger than any tile: refused, so the map has no
        # terrain. The line's reason names the archive, and the failure message
        # lists that line's fields.
        import zipfile
        folder = os.path.join(self.work, "srtmrefused")
        os.makedirs(folder, exist_ok=True)
        with zipfile.ZipFile(os.path.join(folder, "N49E030.hgt.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("N49E030.hgt", bytes(2 * 3601 * 3601 + 2))
        code, out, err, job, _ = self.run_job("refused.txt", [job_line("refused.png", radius="1", folder="srtmrefused")])
        self.assertNotEqual(code, 0, err)
        self.assertRegex(err, re.escape(job) + r": line 1: no SRTM tile of the map in \S*srtmrefused\S* \(not readable: \S*" +
                         re.escape(os.path.join("srtmrefused", "N49E030.hgt.zip")) + r"\)")
        self.assertIn("01 - refused.png", err)
        self.assertIn("15 - srtmrefused", err)
        self.assertNotIn("Job completed", out)
        self.assertFalse(os.path.exists(self.out("refused.png")))

    @staticmethod
    def prompts_with(err, words):
        """The lines of the messages said in err that hold words."""
        return [l for l in err.split("\n") if l.startswith("[prompt") and words in l]

    def test_6g_a_tile_that_is_no_file_or_junk_is_named_in_the_message(self):
        # A named pipe, a socket and junk in the place of the only tile: the
        # line fails at once, and the message that ends the job (not only the
        # line's log) names the tile.
        import socket
        for kind in ("fifo", "socket", "junk"):
            with self.subTest(kind):
                folder = "srtm" + kind
                os.makedirs(os.path.join(self.work, folder), exist_ok=True)
                tile = os.path.join(self.work, folder, "N49E030.hgt")
                if os.path.lexists(tile):
                    os.remove(tile)
                held = None
                if kind == "fifo":
                    os.mkfifo(tile)
                elif kind == "socket":
                    held = socket.socket(socket.AF_UNIX)
                    held.bind(tile)
                    held.listen(1)
                else:
                    with open(tile, "wb") as f:
                        f.write(b"not a tile " * 100)
                try:
                    code, out, err, job, _ = self.run_job(kind + "tile.txt",
                                                          [job_line(kind + "tile.png", radius="1", folder=folder)])
                finally:
                    if held:
                        held.close()
                self.assertNotEqual(code, 0, err)
                said = self.prompts_with(err, "Неправильні дані.")
                self.assertEqual(len(said), 1, err)
                self.assertIn(os.path.join(folder, "N49E030.hgt"), said[0])
                self.assertIn("no SRTM tile of the map", said[0])
                self.assertFalse(os.path.exists(self.out(kind + "tile.png")))

    def test_6h_a_job_file_of_10_gb_a_device_or_a_pipe_is_refused_at_once_by_name(self):
        # Refused before a line is read, by its size or by what it is, never as
        # a file that is not there.
        cases = [("sparse", "10737418240"), ("device", "пристрій"), ("fifo", "іменований канал")]
        for kind, words in cases:
            with self.subTest(kind):
                path = os.path.join(self.work, "job%s.txt" % kind)
                if os.path.lexists(path):
                    os.remove(path)
                if kind == "sparse":
                    with open(path, "wb") as f:
                        f.truncate(10 << 30)
                elif kind == "device":
                    os.symlink("/dev/zero", path)
                else:
                    os.mkfifo(path)
                try:
                    code, out, err, job, _ = self.run_job(os.path.basename(path), None)
                finally:
                    os.remove(path)
                self.assertNotEqual(code, 0, err)
                said = self.prompts_with(err, job)
                self.assertTrue(said, err)
                self.assertIn(words, said[-1])
                self.assertNotIn("Файл не знайдено", said[-1])
                self.assertNotIn("Job completed", out)

    def temp_run(self, name, lines, extra_env=None, preexec=None):
        """run_job with a temporary location of its own, watched while the job runs:
        the most bytes and files the program's private temporary folder held."""
        import threading
        temp = os.path.join(self.dir, "tmp-" + name)
        os.makedirs(temp, exist_ok=True)
        peak = {"bytes": 0, "files": 0}
        done = threading.Event()

        def watch():
            while not done.is_set():
                total, files = 0, 0
                for root, _, names in os.walk(temp):
                    for n in names:
                        try:
                            total += os.lstat(os.path.join(root, n)).st_size
                            files += 1
                        except OSError:
                            pass
                peak["bytes"], peak["files"] = max(peak["bytes"], total), max(peak["files"], files)
                done.wait(0.005)

        watcher = threading.Thread(target=watch)
        watcher.start()
        try:
            result = self.run_job(name + ".txt", lines, dict(extra_env or {}, TMPDIR=temp), preexec)
        finally:
            done.set()
            watcher.join()
        return result + (temp, peak)

    @staticmethod
    def private_folders(temp):
        """The program's private temporary folders under temp (the toolkit keeps a
        runtime folder of its own there)."""
        return [n for n in os.listdir(temp) if n.startswith("ovx-")]

    def test_6c_a_damaged_archive_is_named_and_fails_its_line(self):
        # Cut in half, a wrong check sum in the tile, a page under the archive's
        # name: one message in the program's language naming the archive, then the
        # line fails with its reason; nothing stays in the temporary folder.
        import zipfile
        data = read(self.tile)
        for kind in ("cut", "crc", "page"):
            with self.subTest(kind):
                folder = os.path.join(self.work, "srtm" + kind)
                os.makedirs(folder, exist_ok=True)
                archive = os.path.join(folder, "N49E030.hgt.zip")
                with zipfile.ZipFile(archive, "w") as z:
                    z.writestr("N49E030.hgt", data)
                b = bytearray(read(archive))
                if kind == "cut":
                    b = b[:len(b) // 2]
                elif kind == "crc":
                    b[30 + len("N49E030.hgt") + len(data) // 2] ^= 0xFF
                else:
                    b = bytearray(b"<html><body>Not here</body></html>")
                with open(archive, "wb") as f:
                    f.write(b)
                code, out, err, job, _, temp, _ = self.temp_run(
                    "damaged" + kind, [job_line("damaged%s.png" % kind, radius="1", folder="srtm" + kind)])
                self.assertNotEqual(code, 0, err)
                self.assertEqual(err.count("пошкоджений."), 1, err)
                self.assertIn("Архів %s пошкоджений." % os.path.join("srtm" + kind, "N49E030.hgt.zip"), err)
                self.assertNotIn("DLL UNZIP32", err)
                self.assertNotIn("Неправильні дані.", err)
                self.assertIn(job + ": line 1: ", err)
                self.assertIn("damaged archive, SRTM tile not read", err)
                self.assertFalse(os.path.exists(self.out("damaged%s.png" % kind)))
                self.assertEqual(self.private_folders(temp), [])

    def test_6d_padded_and_many_member_zips_take_the_room_of_their_tile(self):
        # The tile beside ten members of 60 MB of zeros (one named as a sub-tile),
        # or beside 20,000 small members: the line is made, the temporary folder
        # never holds more than the tile, and no file larger than a tile is ever
        # written (a 32 MB file-size limit).
        if UNDER_SANITIZER:
            self.skipTest("the sanitizer's own files are not limited")
        import resource
        import zipfile
        tile_bytes = os.path.getsize(self.tile)

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (32 << 20, 32 << 20))

        pad = bytes(60 << 20)
        for kind in ("padded", "many"):
            with self.subTest(kind):
                folder = os.path.join(self.work, "srtm" + kind)
                os.makedirs(folder, exist_ok=True)
                with zipfile.ZipFile(os.path.join(folder, "N49E030.hgt.zip"), "w", zipfile.ZIP_DEFLATED) as z:
                    if kind == "padded":
                        for i in range(9):
                            z.writestr("pad/%d.bin" % i, pad)
                        z.writestr("N49E030P11.hgt", pad)
                        z.write(self.tile, "N49E030.hgt")
                    else:
                        z.write(self.tile, "N49E030.hgt")
                        for i in range(20000):
                            z.writestr("m/%05d.txt" % i, b"x")
                code, out, err, job, _, temp, peak = self.temp_run(
                    kind, [job_line(kind + ".png", radius="1", folder="srtm" + kind)], preexec=limited)
                self.assertEqual(code, 0, err)
                self.assertTrue(os.path.exists(self.out(kind + ".png")))
                self.assertLessEqual(peak["bytes"], tile_bytes, peak)
                self.assertLessEqual(peak["files"], 1, peak)
                self.assertEqual(self.private_folders(temp), [])

    def test_6e_an_end_signal_removes_the_private_temporary_folder(self):
        # SIGTERM, SIGINT or SIGHUP while a line computes: the program ends by that
        # signal and its private temporary folder goes with it, content and all.
        import signal
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=self.home,
                   OVX_START_WAIT_MS="1", LC_ALL="C.UTF-8", http_proxy="http://127.0.0.1:9",
                   https_proxy="http://127.0.0.1:9")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig.name):
                temp = os.path.join(self.dir, "tmp-" + sig.name)
                os.makedirs(temp, exist_ok=True)
                job = os.path.join(self.work, "sig%s.txt" % sig.name)
                with open(job, "wb") as f:
                    f.write((job_line("sig%s.png" % sig.name, radius="30", res="20") + "\r\n").encode("cp1251"))
                p = subprocess.Popen([os.path.join(self.prog, "ovxukr"), job], cwd=self.work,
                                     env=dict(env, TMPDIR=temp), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
                try:
                    # The line has begun ("Job 1 of ..."); the folder is there. The
                    # program is held where it is, so that the signal finds it running.
                    for line in p.stdout:
                        if line.startswith(b"Job 1 of "):
                            break
                    p.send_signal(signal.SIGSTOP)
                    self.wait_for_state(p.pid, "T")
                    folders = [os.path.join(temp, n) for n in self.private_folders(temp)]
                    self.assertEqual(len(folders), 1, folders)
                    # Leftovers of a tile being read: a file and a folder inside.
                    os.makedirs(os.path.join(folders[0], "unzip-N49E030", "deeper"))
                    with open(os.path.join(folders[0], "unzip-N49E030", "N49E030.hgt"), "wb") as f:
                        f.write(bytes(1 << 20))
                    self.assertIsNone(p.poll(), "the job ended before the signal")
                    p.send_signal(sig)
                    p.send_signal(signal.SIGCONT)
                    code = p.wait(timeout=60)
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                    p.stdout.close()
                self.assertEqual(code, -sig)
                self.assertEqual(self.private_folders(temp), [])

    @staticmethod
    def wait_for_state(pid, state):
        """Waits until the process is in the given state of /proc/<pid>/stat ("T":
        stopped); the timeout is a safety net, not a measure."""
        import time
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == state:
                    return
            time.sleep(0.001)
        raise AssertionError("process %d never reached state %s" % (pid, state))

    def test_8_no_companions_without_their_picture(self):
        # An extension of no picture format, a name without one, the image library
        # missing: the line fails with its reason and no side file is written for
        # the picture that is not there.
        # output, environment, reason, the base its side files would take, its log
        # (None: the name is refused before the line's log begins)
        cases = [("odd.xyz", {}, "odd.xyz зображення не розпізнається", "odd.", None),
                 ("noext", {}, "Ім'я файлу не має розширення", "n", None),
                 ("nolib.png", {"OVX_IMAGE_LIBRARY": "libovx-no-such-image-library.so.0"}, "FreeImage.dll відсутня",
                  "nolib.", "nolib.log")]
        for name, env, said, base, log in cases:
            with self.subTest(name):
                code, out, err, job, _ = self.run_job("comp%d.txt" % len(name), [job_line(name, radius="1", f17="2")],
                                                      env)
                self.assertNotEqual(code, 0, err)
                self.assertIn(job + ": line 1: ", err)
                self.assertIn(said, err)
                self.assertNotIn("Неправильні дані.", err)
                self.assertNotIn("Job completed", out)
                self.assertFalse(os.path.exists(self.out(name)))
                for ext in ("dat", "geo", "inf", "kml", "sig", "tag"):
                    self.assertFalse(os.path.exists(self.out(base + ext)), base + ext)
                self.assertFalse(os.path.exists(self.out(name[:-3] + "log")) and log is None)
                if log:
                    # The log ends with why the line failed, after the step it reached.
                    lines = self.read_log(log)
                    self.assertEqual([l.split("\t")[0] for l in lines[-2:]], ["SAVE_PIC", "FAILED"])
                    self.assertIn(said, lines[-1])

    def test_7_under_a_memory_limit_a_job_ends_with_its_outputs_or_fails(self):
        # Address-space limits from too small for a 60 km map at 20 m cells (3000 x
        # 3000 pixels) to ample for a 10 km one, with two coverage threads and with
        # every core: each run ends by itself, either with every output or with
        # the not-enough-memory reason, a non-zero status and no picture.
        if UNDER_SANITIZER:
            self.skipTest("an address-space limit cannot hold the sanitizer's shadow memory")
        import resource
        outputs = (".png", ".dat", ".inf", ".kml", ".geo")
        # name, limit in MB, coverage threads ("" every core), radius km, whole (None: either)
        cases = [("m150", 150, "2", "30", False), ("m150all", 150, "", "30", False),
                 ("m250all", 250, "", "30", None), ("m400", 400, "2", "5", True)]
        for name, megabytes, threads, radius, whole in cases:
            with self.subTest(name):
                limit = megabytes << 20

                def limited():
                    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

                env = {"OVX_COVERAGE_THREADS": threads} if threads else {}
                line = job_line(name + ".png", radius=radius, res="20")
                code, out, err, job, _ = self.run_job(name + ".txt", [line], env, limited)
                made = [os.path.exists(self.out(name + ext)) for ext in outputs]
                if whole is None:
                    whole = code == 0
                # Which way the run went, in the test's output: at a limit that
                # allows either, the outcome is the machine's; a refusal comes
                # from the line, or from the start when the program itself does
                # not fit (the footprint of the start grows with the cores).
                line_refused = job + ": line 1: Недостатньо пам'яті для " in err
                start_refused = "Недостатньо пам'яті." in err and not line_refused
                path = "every output" if whole else "line refused" if line_refused else \
                    "start refused" if start_refused else "no reason given"
                print("%s: %d MB, %s" % (name, megabytes, path), file=sys.stderr)
                if whole:
                    self.assertEqual(code, 0, err)
                    self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")
                    self.assertEqual(made, [True] * len(outputs))
                    self.assertEqual(self.read_log(name + ".log")[-1].split("\t")[0], "END")
                    if have("identify"):
                        size = subprocess.run(["identify", "-format", "%w %h", self.out(name + ".png")],
                                              capture_output=True, text=True, check=True).stdout.split()
                        side = str(int(radius) * 2000 // 20)
                        self.assertEqual(size, [side, side])
                else:
                    self.assertNotEqual(code, 0, err)
                    self.assertIn(path, ("line refused", "start refused"), err)
                    # The refusal is the reason: no invalid-data message (and no
                    # field list) follows it, for fields that were not at fault.
                    self.assertNotIn("Неправильні дані.", err)
                    self.assertNotIn("Job completed", out)
                    self.assertEqual(made, [False] * len(outputs))

    def test_5_a_full_disk_fails_the_job(self):
        # The outputs go to a small file system with one free page: the log fits,
        # the picture does not. No empty picture is left and the status is not 0.
        if not have("unshare"):
            self.skipTest("unshare is not installed")
        disk = os.path.join(self.dir, "small")
        os.makedirs(disk, exist_ok=True)
        job = os.path.join(self.work, "full.txt")
        with open(job, "wb") as f:
            f.write((job_line(os.path.join(disk, "full.png"), radius="1") + "\r\n").encode("cp1251"))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=self.home,
                   OVX_START_WAIT_MS="1", LC_ALL="C.UTF-8", http_proxy="http://127.0.0.1:9",
                   https_proxy="http://127.0.0.1:9")
        script = ('mount --make-rprivate / && mount -t tmpfs -o size=1m tmpfs "$1" || exit 77; '
                  'dd if=/dev/zero of="$1/.fill" bs=4096 2>/dev/null; truncate -s -4096 "$1/.fill"; '
                  'shift; "$@"; code=$?; ls -la "$0"; exit $code')
        p = subprocess.run(["unshare", "-rm", "sh", "-c", script, disk, disk,
                            os.path.join(self.prog, "ovxukr"), job],
                           cwd=self.work, env=env, capture_output=True, timeout=180)
        if p.returncode == 77:
            self.skipTest("no small file system can be mounted here")
        out, err = p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")
        self.assertNotEqual(p.returncode, 0, out + err)
        self.assertIn("line 1", err)
        # The system's reason, in the program's language once its translations load.
        self.assertTrue("No space left on device" in err or "На пристрої немає вільного місця" in err, err)
        # What the program left on the disk (listed before it went): no empty file.
        for line in out.splitlines():
            parts = line.split()
            if len(parts) >= 9 and parts[-1].startswith("full."):
                self.assertNotEqual(parts[4], "0", line)


    def test_4_missing_tiles_are_named_on_standard_error(self):
        # No tile at all: named, then the line fails with its reason and a non-zero status.
        code, out, err, job, _ = self.run_job("nofolder.txt", [job_line("nofolder.png", folder="no-such-folder")])
        self.assertNotEqual(code, 0, err)
        missing = [l for l in err.splitlines() if l.startswith("SRTM tiles not found in ")]
        self.assertEqual(len(missing), 1, err)
        self.assertIn("no-such-folder", missing[0])
        self.assertIn(": N49E030 ", missing[0])
        self.assertIn(job + ": line 1: no SRTM tile of the map in ", err)
        self.assertFalse(os.path.exists(self.out("nofolder.png")))
        # The run ends on that line: the failure message lists its fields, not the
        # empty ones of the end of the file.
        self.assertIn("01 - nofolder.png", err)
        self.assertIn("15 - no-such-folder", err)
        # A map partly off the tiles still runs; the missing tile is named.
        code, out, err, job, _ = self.run_job("edge.txt", [job_line("edge.png", lat="49.99", radius="3")])
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")
        missing = [l for l in err.splitlines() if l.startswith("SRTM tiles not found in ")]
        self.assertEqual(len(missing), 1, err)
        self.assertIn(": N50E030 ", missing[0])
        self.assertTrue(os.path.exists(self.out("edge.png")))
        # With the right folder nothing is said.
        code, out, err, job, _ = self.run_job("found.txt", [job_line("found.png", radius="1")])
        self.assertEqual(code, 0, err)
        self.assertNotIn("SRTM tiles not found", err)

    def test_5_station_height_on_a_real_tile_equals_gdal_bilinear(self):
        folder = os.path.join(REFERENCE, "srtm")
        self.assertTrue(os.path.exists(os.path.join(folder, "N44W072.hgt.zip")), "the repository's reference tile")
        if not have("gdalwarp"):
            self.skipTest("GDAL not available")
        # On the slopes of Mt Washington; 2 x 3.05 km at 100 m gives 61 cells a side,
        # so the station stands on the centre of cell 30.
        lat, lon = "44.2650", "-71.3100"
        code, out, err, job, _ = self.run_job("real.txt", [job_line("real.png", f7="0", radius="3.05", folder=folder,
                                                                    lat=lat, lon=lon)])
        self.assertEqual(code, 0, err)
        elevation = self.read_log("real.log")[2].split("\t")
        self.assertTrue(elevation[2].startswith("SRTM="), elevation)
        srtm = float(elevation[2][5:])
        want = warp_bilinear("/vsizip/" + folder + "/N44W072.hgt.zip/N44W072.hgt", float(lon), float(lat))
        self.assertLessEqual(abs(srtm - want), 1.0, (srtm, want))


    def test_9a_a_failed_line_is_taken_up_again_on_a_rerun(self):
        # The picture cannot be written (no image library): the line fails and its
        # log stays behind. Each rerun takes the line up again: it fails again
        # while the library is missing, and is made once it is there; no run ends
        # with status 0 or "Job completed" without the picture.
        nolib = {"OVX_IMAGE_LIBRARY": "libovx-no-such-image-library.so.0"}
        for run, env, made in ((1, nolib, False), (2, nolib, False), (3, {}, True)):
            with self.subTest(run=run):
                code, out, err, job, dates = self.run_job("again.txt", [job_line("again.png", radius="1")] if run == 1
                                                          else None, env)
                self.assertEqual(os.path.exists(self.out("again.png")), made)
                if made:
                    self.assertEqual(code, 0, err)
                    self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")
                    # The log made anew: one BEGIN to END, of this run.
                    self.check_log("again.log", dates, "200", self.plateau(), self.plateau())
                else:
                    self.assertNotEqual(code, 0, err)
                    self.assertIn(job + ": line 1: ", err)
                    self.assertNotIn("Job completed", out)
                    lines = self.read_log("again.log")
                    self.assertEqual([l.split("\t")[0] for l in lines],
                                     ["BEGIN", "SRTM path", "ELEVATION", "Landcover test ", "COMPUTE_COV", "SAVE_PIC",
                                      "FAILED"])
                    # The reason beside the line, for a run started without a terminal.
                    self.assertIn("FreeImage.dll відсутня", lines[-1])
        # Done now: the next run skips it.
        code, out, err, job, _ = self.run_job("again.txt", None)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")
        self.assertEqual(self.read_log("again.log")[-1].split("\t")[0], "END")

    def test_9b_a_file_size_limit_fails_the_line(self):
        # A file-size limit below the picture's size (ulimit -f): the line fails
        # with the write's reason instead of the program ending by a signal; no
        # part-written file and no private temporary folder stay.
        if UNDER_SANITIZER:
            self.skipTest("the sanitizer's own files are not limited")
        import resource

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 10, 64 << 10))

        # 5 km at 10 m: 500 x 500 pixels, far above the limit in either format.
        for name in ("big.tif", "big.bmp"):
            with self.subTest(name):
                base = name[:-3]
                code, out, err, job, _, temp, _ = self.temp_run(
                    "limit" + name[-3:], [job_line(name, radius="2.5", res="10")], preexec=limited)
                self.assertGreater(code, 0, err)
                self.assertLess(code, 128, err)
                self.assertIn(job + ": line 1: ", err)
                self.assertNotIn("Job completed", out)
                left = sorted(n for n in os.listdir(self.work) if n.startswith(base))
                self.assertEqual(left, [base + "log"], left)
                self.assertEqual(self.private_folders(temp), [])

    def test_9c_a_dat_output_writes_the_georeference_alone(self):
        # An output ending in ".dat": no picture, the companion with the signal
        # layer and the ground overlay (and, for the map, its corner texts).
        code, out, err, job, dates = self.run_job("dat.txt", [job_line("d.dat", f17="2", radius="1")])
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")
        self.assertEqual(self.read_log("d.log")[-1].split("\t")[0], "END")
        made = sorted(n for n in os.listdir(self.work) if n.startswith("d."))
        self.assertEqual(made, ["d.dat", "d.geo", "d.inf", "d.kml", "d.log", "d.sig"])
        dat = read(self.out("d.dat")).split(b"\r\n")
        self.assertEqual(len(dat) - 1, 19)
        self.assertEqual(dat[0], b"1")
        if have("xmllint"):
            subprocess.run(["xmllint", "--noout", self.out("d.kml")], check=True)
        sig = read(self.out("d.sig"))
        self.assertEqual(sig[:2], b"\x5a\x5a")
        # Done: a rerun skips it.
        code, out, err, job, _ = self.run_job("dat.txt", None)
        self.assertEqual(code, 0, err)
        self.assertEqual(read(self.out("d.dat")), b"\r\n".join(dat))

    def test_9d_missing_tiles_are_fetched_from_the_srtm_source(self):
        # A local HTTP server holds the zipped tile; the job's own folder is empty.
        # Fetched into the private temporary folder and not kept; a tile the
        # server does not have is missing, as one nowhere on disk; a fetch that
        # fails fails the line with its reason.
        import zipfile
        root = os.path.join(self.dir, "server")
        os.makedirs(root, exist_ok=True)
        with zipfile.ZipFile(os.path.join(root, "N49E030.hgt.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            z.write(self.tile, "N49E030.hgt")
        empty = os.path.join(self.work, "srtmempty")
        os.makedirs(empty, exist_ok=True)
        log = os.path.join(self.dir, "server.log")
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "..", "..", "runtime", "tests", "data",
                                                                "http_server.py"), "--root", root, "--log", log,
                                   "--lifetime", "600"], stdout=subprocess.PIPE, text=True)
        try:
            port = int(server.stdout.readline().split()[1])
            site = "http://127.0.0.1:%d" % port
            # name, source address, job line, made, what standard error says
            cases = [("fetched", site + "/f/", job_line("fetched.png", radius="1", folder="srtmempty"), True, None),
                     ("absent", site + "/f", job_line("absent.png", lat="49.99", radius="3"), True,
                      "SRTM tiles not found in "),
                     ("error", site + "/status/500/", job_line("error.png", radius="1", folder="srtmempty"), False,
                      ": line 1: %s/status/500/N49E030.hgt.zip not fetched: HTTP 500" % site),
                     ("refused", "http://127.0.0.1:9/", job_line("refused.png", radius="1", folder="srtmempty"),
                      False, ": line 1: http://127.0.0.1:9/N49E030.hgt.zip not fetched: "),
                     # A server that sends 2 bytes a second: the fetch ends by the
                     # speed floor (shortened to 2 s here) and the line fails with it.
                     ("slow", site + "/drip/60/", job_line("slow.png", radius="1", folder="srtmempty"), False,
                      ": line 1: %s/drip/60/N49E030.hgt.zip not fetched: less than 1024 bytes a second for 2 s" % site)]
            for name, source, line, made, said in cases:
                with self.subTest(name):
                    home = os.path.join(self.dir, "home-" + name)
                    os.makedirs(os.path.join(home, "Orvanta"), exist_ok=True)
                    with open(os.path.join(home, "Orvanta", "Orvanta.ini"), "wb") as f:
                        f.write(INI + b"SRTMinternetPath=" + source.encode() + b"\n")
                    env = {"XDG_CONFIG_HOME": home, "no_proxy": "127.0.0.1", "OVX_LOOPBACK_ONLY": "1",
                           "OVX_DOWNLOAD_LIMITS": "1024,2"}
                    code, out, err, job, dates, temp, _ = self.temp_run("fetch" + name, [line], env)
                    self.assertEqual(os.path.exists(self.out(name + ".png")), made, err)
                    self.assertEqual(os.listdir(empty), [])
                    self.assertEqual(self.private_folders(temp), [])
                    if said:
                        self.assertIn(said, err)
                    if not made:
                        self.assertNotEqual(code, 0, err)
                        self.assertNotIn("Job completed", out)
                        continue
                    self.assertEqual(code, 0, err)
                    if name == "fetched":
                        # The fetched tile's terrain: the same height as read from disk.
                        self.assertNotIn("SRTM tiles not found", err)
                        lines = self.read_log("fetched.log")
                        self.assertEqual(lines[1], "SRTM path\tsrtmempty")
                        self.assertEqual(lines[2], "ELEVATION\tFile=200\tSRTM=%s\tUsed=%s" % (self.plateau(), self.plateau()))
                        self.assertEqual(lines[-1].split("\t")[0], "END")
                    else:
                        self.assertIn(": N50E030 ", err)
            with open(log) as f:
                requests = f.read()
            self.assertIn("GET /f/N49E030.hgt.zip", requests)
            self.assertIn("GET /f/N50E030.hgt.zip", requests)
        finally:
            server.kill()
            server.wait()
            server.stdout.close()

    def test_10_on_a_display_no_box_waits_for_a_person(self):
        # On a real X display with nobody at it: two lines with a land-cover folder
        # whose tiles are missing and no land-cover source address. The run ends
        # by itself: the missing source is said once, on standard error; the
        # tiles count as missing and both lines are made.
        if not have("xvfb-run"):
            self.skipTest("xvfb-run is not installed")
        import signal
        lc = os.path.join(self.work, "lcempty")
        os.makedirs(lc, exist_ok=True)
        lines = []
        for name in ("lc1.png", "lc2.png"):
            fields = job_line(name, radius="1").split("\t")
            fields[15] = "lcempty"
            lines.append("\t".join(fields))
        job = os.path.join(self.work, "display.txt")
        with open(job, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("cp1251"))
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=self.home, OVX_START_WAIT_MS="1",
                   LC_ALL="C.UTF-8", http_proxy="http://127.0.0.1:9", https_proxy="http://127.0.0.1:9")
        p = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", os.path.join(self.prog, "ovxukr"), job],
                             cwd=self.work, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
        try:
            # Far longer than the two lines take; a run held by a box never ends.
            out, err = p.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            self.fail("the job on a display waited for a person")
        out, err = out.decode(), err.decode(errors="replace")
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")
        self.assertEqual(err.count("Адресу джерела даних про рослинність не задано"), 1, err)
        for base in ("lc1", "lc2"):
            self.assertTrue(os.path.exists(self.out(base + ".png")))
            lines = self.read_log(base + ".log")
            self.assertEqual(lines[2], "Landcover path\tlcempty")
            self.assertEqual(lines[4], "Landcover test \tВода")
            self.assertEqual(lines[-1].split("\t")[0], "END")

    def test_11_a_line_is_made_again_until_all_its_files_are_there(self):
        # A companion that fails under a file-size limit (the signal layer is the
        # largest of the line's files), and the state a kill between the picture
        # and its companions leaves: each rerun makes the line whole.
        if UNDER_SANITIZER:
            self.skipTest("the sanitizer's own files are not limited")
        import resource

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (160 << 10, 160 << 10))

        # 400 x 400 pixels: a picture far below the limit, a signal layer of 320 KB.
        line = job_line("sized.png", f17="2", radius="10", res="50")
        code, out, err, job, _ = self.run_job("sizejob.txt", [line], preexec=limited)
        self.assertNotEqual(code, 0, err)
        self.assertIn(job + ": line 1: ", err)
        self.assertIn("sized.sig", err)
        self.assertNotIn("Job completed", out)
        # The system's reason, and nothing of the line but its log, which ends with it.
        self.assertTrue("File too large" in err or "Файл занадто великий" in err, err)
        left = sorted(n for n in os.listdir(self.work) if n.startswith("sized."))
        self.assertEqual(left, ["sized.log"])
        self.assertEqual(self.read_log("sized.log")[-1].split("\t")[0], "FAILED")
        code, out, err, job, dates = self.run_job("sizejob.txt", None)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")
        self.check_picture("sized", 399, sig=True)

        # Killed after the picture, before its companions: the log of a run that
        # is over ends at SAVE_PIC and only the picture is there.
        code, out, err, job, dates = self.run_job("killed.txt", [job_line("killed.png", radius="1")])
        self.assertEqual(code, 0, err)
        for ext in (".dat", ".inf", ".geo", ".kml"):
            os.remove(self.out("killed" + ext))
        lines = self.read_log("killed.log")
        with open(self.out("killed.log"), "wb") as f:
            f.write(("\r\n".join(lines[:-1]) + "\r\n").encode("cp1251"))
        code, out, err, job, dates = self.run_job("killed.txt", None)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")
        self.check_picture("killed", 19, sig=False)
        self.assertEqual([l.split("\t")[0] for l in self.read_log("killed.log")].count("BEGIN"), 1)

    def test_12_a_frequency_outside_the_models_range_is_computed_with_a_warning(self):
        line = job_line("tenmhz.png", radius="1").split("\t")
        line[8] = "10"
        code, out, err, job, dates = self.run_job("tenmhz.txt", ["\t".join(line)])
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")
        lines = self.read_log("tenmhz.log")
        self.assertEqual([l.split("\t")[0] for l in lines],
                         ["BEGIN", "WARNING", "SRTM path", "ELEVATION", "Landcover test ", "COMPUTE_COV", "SAVE_PIC",
                          "END"])
        self.assertEqual(lines[1], "WARNING\tfield 9 (frequency, MHz): 10 outside 20..20000, "
                                   "computed with the model's warning")
        self.check_picture("tenmhz", 19, sig=False)

    def test_13_claims_of_runs_elsewhere(self):
        # Claims planted as runs elsewhere leave them: one of this host from before
        # its boot (a power cut), one of another host not renewed for 5 minutes and
        # one of another host renewed a moment ago.
        import socket
        import time
        with open("/proc/stat") as f:
            btime = int([l for l in f.read().splitlines() if l.startswith("btime ")][0].split()[1])

        def claim(run, host, boot, at):
            local = time.localtime(at)
            return ("BEGIN\t%d\t%s\t%s\tutc=%s\thost=%s\tboot=%s\tpidns=pid:[1]\tstart=5\tprogram=1:2\r\n" % (
                run, time.strftime("%m-%d-%Y", local), time.strftime("%H:%M:%S", local),
                time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(at)), host, boot, )).encode()

        now = time.time()
        held = claim(12, "far-b", "b", now - 4000) + (
            "RENEW\t12\t01-01-2026\t00:00:00\tutc=%s\r\n" % time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(now - 20))
        ).encode()
        planted = {"cut.log": claim(11, socket.gethostname(), "an-earlier-boot", btime - 600),
                   "far.log": claim(13, "far-a", "a", now - 400),
                   "held.log": held}
        # Each log last changed with its last stamp, as the file system stamps it.
        changed = {"cut.log": btime - 600, "far.log": now - 400, "held.log": now - 20}
        for name, data in planted.items():
            with open(self.out(name), "wb") as f:
                f.write(data)
            os.utime(self.out(name), (changed[name], changed[name]))
        lines = [job_line(n + ".png", radius="1") for n in ("cut", "far", "held")]
        code, out, err, job, dates = self.run_job("elsewhere.txt", lines)
        self.assertEqual(code, 3, err)
        self.assertNotIn("Job completed", out)
        self.assertEqual(err.strip().splitlines()[-1],
                         "%s: line 3: left to run 12 on host far-b, which works on it (%s)" % (job, self.out("held.log")))
        self.assertEqual(read(self.out("held.log")), held)
        for name, why in (("cut", "before this host's boot"), ("far", "a claim holds 300 s after its last renewal")):
            log = self.read_log(name + ".log")
            self.assertEqual([l.split("\t")[0] for l in log][:2], ["BEGIN", "TAKEOVER"])
            self.assertIn(why, log[1])
            self.assertEqual(log[-1].split("\t")[0], "END")
            self.check_picture(name, 19, sig=False)

        # The other run records its end: the job is made, and says so.
        with open(self.out("held.log"), "ab") as f:
            f.write(b"END\t12\t01-01-2026\t00:01:00\r\n")
        code, out, err, job, dates = self.run_job("elsewhere.txt", None)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")

    def test_15_a_line_skipped_by_rule_is_handled(self):
        # A line at latitude and longitude 0 and one at a resolution below 1 are
        # skipped by the job file's rule: named on standard error, and the run that
        # made every other line completes.
        origin = job_line("origin.png", radius="1").split("\t")
        origin[9] = origin[10] = "0"
        coarse = job_line("coarse.png", radius="1").split("\t")
        coarse[11] = "0,4"
        code, out, err, job, _ = self.run_job("skips.txt", ["\t".join(origin), job_line("made.png", radius="1"),
                                                            "\t".join(coarse)])
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines()[-1], "Job completed - shutting down")
        self.assertIn(job + ": line 1: skipped: latitude and longitude (fields 10 and 11) are 0", err)
        self.assertIn(job + ": line 3: skipped: a resolution (field 12) below 1 m", err)
        self.check_picture("made", 19, sig=False)
        self.assertFalse(os.path.exists(self.out("origin.log")) or os.path.exists(self.out("coarse.log")))

    def test_14_three_runs_at_once_make_each_line_once(self):
        # Three instances of the program on one job, over and over: every line is
        # made by one of them alone (its log holds one run's stamps from BEGIN to
        # END), the stale claims of another host taken over by one of them, and
        # each ends with 0, or with 3 naming the lines it left to the others.
        import time
        stale = time.time() - 3600
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=self.home, OVX_START_WAIT_MS="1",
                   LC_ALL="C.UTF-8", http_proxy="http://127.0.0.1:9", https_proxy="http://127.0.0.1:9")
        for rnd in range(3):
            names = ["at%d_%d" % (rnd, i) for i in range(6)]
            for i, n in enumerate(names):
                if i % 2:
                    with open(self.out(n + ".log"), "wb") as f:
                        f.write(("BEGIN\t77\t01-01-2026\t00:00:00\tutc=%s\thost=far\tboot=b\tpidns=pid:[1]\t"
                                 "start=5\tprogram=1:2\r\n" % time.strftime("%Y-%m-%dT%H:%M:%SZ",
                                                                              time.gmtime(stale))).encode())
                    os.utime(self.out(n + ".log"), (stale, stale))
            job = self.out("at%d.txt" % rnd)
            with open(job, "wb") as f:
                f.write(("\r\n".join(job_line(n + ".png", radius="1") for n in names) + "\r\n").encode())
            runs = [subprocess.Popen([os.path.join(self.prog, "ovxukr"), job], cwd=self.work, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(3)]
            results = [(p.pid,) + p.communicate(timeout=300) + (p.returncode,) for p in runs]
            pids = {str(r[0]) for r in results}
            for pid, out, err, code in results:
                err = err.decode(errors="replace")
                self.assertIn(code, (0, 3), err)
                left = [l for l in err.splitlines() if ": line " in l]
                if code == 3:
                    self.assertTrue(left and all("left to" in l for l in left), err)
                else:
                    self.assertEqual(left, [], err)
                    self.assertEqual(out.decode().splitlines()[-1], "Job completed - shutting down")
            for i, n in enumerate(names):
                log = self.read_log(n + ".log")
                words = [l.split("\t")[0] for l in log]
                self.assertEqual(words, ["BEGIN"] + (["TAKEOVER"] if i % 2 else []) +
                                 ["SRTM path", "ELEVATION", "Landcover test ", "COMPUTE_COV", "SAVE_PIC", "END"], n)
                ids = {l.split("\t")[1] for l in log if l.split("\t")[0] in ("BEGIN", "COMPUTE_COV", "SAVE_PIC", "END")}
                self.assertEqual(len(ids), 1, log)
                self.assertIn(ids.pop(), pids)
                self.check_picture(n, 19, sig=False)
            self.assertEqual([f for f in os.listdir(self.work) if f.endswith((".claim", ".stale"))], [])

if __name__ == "__main__":
    PROGRAM_DIR = sys.argv.pop(1)
    UNDER_SANITIZER = under_sanitizer(os.path.join(PROGRAM_DIR, "ovxukr"))
    unittest.main()
