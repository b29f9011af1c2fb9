#!/usr/bin/env python3
"""The synthetic SRTM tile tool, checked with the GDAL tools as the reader."""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "make-srtm-tile")
# The bytes of N49E030 at 1201 posts; changes only when the landscape is changed on purpose.
N49E030_SHA256 = "da1f87c16524f2a16b2db6fe1fee8807fb08235966237440cc923ba4241c9575"


def run(*args):
    return subprocess.run([sys.executable, TOOL] + list(args), check=True,
                          capture_output=True, text=True).stdout.strip()


def have(tool):
    return shutil.which(tool) is not None


class MakeSrtmTile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        # The three tiles made at once, each by a run of its own.
        runs = [subprocess.Popen([sys.executable, TOOL, "--tile", tile, "--out", os.path.join(cls.dir, out)],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for tile, out in (("N49E030", "a"), ("n49e030", "b"), ("N49E031", "a"))]
        for p in runs:
            _, err = p.communicate()
            if p.returncode != 0:
                raise RuntimeError("make-srtm-tile failed: " + err.decode(errors="replace"))
        cls.tile = os.path.join(cls.dir, "a", "N49E030.hgt")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def posts(self, path, size=1201):
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(len(data), size * size * 2)
        return struct.unpack(">%dh" % (size * size), data)

    def test_same_bytes_every_run(self):
        with open(self.tile, "rb") as f:
            a = f.read()
        with open(os.path.join(self.dir, "b", "N49E030.hgt"), "rb") as f:
            b = f.read()
        self.assertEqual(a, b)
        self.assertEqual(hashlib.sha256(a).hexdigest(), N49E030_SHA256)

    def test_heights_without_voids_and_shared_edges(self):
        west = self.posts(self.tile)
        east = self.posts(os.path.join(self.dir, "a", "N49E031.hgt"))
        self.assertGreaterEqual(min(west), 100)
        self.assertLessEqual(max(west), 900)
        self.assertGreater(max(west) - min(west), 400)
        for r in range(0, 1201, 100):
            self.assertEqual(west[r * 1201 + 1200], east[r * 1201], r)

    @unittest.skipUnless(have("gdalinfo"), "gdalinfo not installed")
    def test_gdal_reads_the_tile(self):
        info = subprocess.run(["gdalinfo", self.tile], check=True, capture_output=True, text=True).stdout
        self.assertIn("SRTMHGT", info)
        self.assertIn("Size is 1201, 1201", info)
        # Pixel-is-area: the bounds reach half a post beyond the whole degrees.
        self.assertIn("Upper Left  (  29.9995833,  50.0004167)", info)
        self.assertIn("Lower Right (  31.0004167,  48.9995833)", info)

    @unittest.skipUnless(have("gdallocationinfo"), "gdallocationinfo not installed")
    def test_posts_equal_the_landscape_function(self):
        points = [(49.5, 30.5), (49.505, 30.5), (49.0, 30.0), (50.0, 31.0),
                  (49.75, 30.25), (49.2, 30.0), (49.31, 30.77)]
        for lat, lon in points:
            got = subprocess.run(["gdallocationinfo", "-valonly", "-wgs84", self.tile, str(lon), str(lat)],
                                 check=True, capture_output=True, text=True).stdout.strip()
            self.assertEqual(int(got), int(run("--at", str(lat), str(lon))), (lat, lon))
        # The plateau is flat at the stated height around its centre.
        self.assertEqual(run("--at", "49.5", "30.5"), "400")
        self.assertEqual(run("--at", "49.508", "30.5"), "400")

    def test_bad_tile_names_are_refused(self):
        for name in ("X49E030", "N49E30", "N91E030"):
            r = subprocess.run([sys.executable, TOOL, "--tile", name, "--out", self.dir],
                               capture_output=True, text=True)
            self.assertNotEqual(r.returncode, 0, name)


if __name__ == "__main__":
    unittest.main()
