"""`cmake --install` puts exactly the program, its desktop entry, metainfo, icon and manual page
in place, and each passes the validator that desktops and software centres use.

Run by CTest with RUVO_BUILD_DIR set to a configured and built tree.
"""

import configparser
import gzip
import os
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

BUILD_DIR = os.environ.get("RUVO_BUILD_DIR", "")
APP_ID = "org.quarn.ruvo"

EXPECTED_FILES = {
    "usr/bin/ruvo",
    "usr/share/applications/%s.desktop" % APP_ID,
    "usr/share/metainfo/%s.metainfo.xml" % APP_ID,
    "usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
    "usr/share/man/man1/ruvo.1.gz",
}


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, **kw)


class InstallTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BUILD_DIR or not os.path.exists(os.path.join(BUILD_DIR, "CMakeCache.txt")):
            raise AssertionError("RUVO_BUILD_DIR is not a configured build tree: %r" % BUILD_DIR)
        cls.root = tempfile.mkdtemp(prefix="ruvo-install-")
        env = dict(os.environ, DESTDIR=cls.root)
        result = run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"], env=env)
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def path(self, rel):
        return os.path.join(self.root, rel)

    def test_installs_exactly_the_application_files(self):
        found = set()
        for top, _, files in os.walk(self.root):
            for f in files:
                found.add(os.path.relpath(os.path.join(top, f), self.root))
        self.assertEqual(found, EXPECTED_FILES)
        self.assertTrue(os.access(self.path("usr/bin/ruvo"), os.X_OK))
        # The installed program answers without a display or bus.
        result = run([self.path("usr/bin/ruvo"), "--version"], timeout=10,
                     env={"PATH": "/usr/bin:/bin"})
        self.assertEqual((result.returncode, result.stdout), (0, "ruvo %s\n" % self.version()))

    def version(self):
        with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("RUVO_VERSION:"):
                    return line.split("=", 1)[1].strip()
        raise AssertionError("RUVO_VERSION not in the cache")

    def test_desktop_entry_is_valid_and_offers_quick_capture(self):
        desktop = self.path("usr/share/applications/%s.desktop" % APP_ID)
        result = run(["desktop-file-validate", desktop])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout + result.stderr, "", "no warnings or hints either")

        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop)
        main = entry["Desktop Entry"]
        self.assertEqual(main["Exec"], "ruvo")
        self.assertEqual(main["StartupNotify"], "true")
        self.assertEqual(main["Icon"], APP_ID)
        self.assertEqual(main["Actions"], "capture;")
        action = entry["Desktop Action capture"]
        self.assertEqual((action["Name"], action["Exec"]), ("Quick capture", "ruvo --capture"))

    def test_metainfo_is_valid_and_points_at_the_desktop_entry(self):
        metainfo = self.path("usr/share/metainfo/%s.metainfo.xml" % APP_ID)
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # The tree as a whole: metainfo, desktop entry and icon agree with each other.
        result = run(["appstreamcli", "validate-tree", "--no-net", self.root])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        component = ET.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.find("launchable").text, APP_ID + ".desktop")
        self.assertEqual(component.find("releases/release").get("version"), self.version())
        self.assertEqual(component.findtext("provides/binary"), "ruvo")

    def test_icon_is_a_square_scalable_image(self):
        svg = ET.parse(self.path("usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID)).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
        _, _, w, h = (float(v) for v in svg.get("viewBox").split())
        self.assertEqual(w, h)

    def test_manual_page_renders_cleanly_and_documents_what_a_user_needs(self):
        with gzip.open(self.path("usr/share/man/man1/ruvo.1.gz"), "rt") as f:
            source = f.read()
        self.assertNotIn("@", source, "every placeholder is filled in")
        result = subprocess.run(["groff", "-t", "-man", "-ww", "-Tutf8"], input=source, capture_output=True,
                                text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        text = run(["col", "-b"], input=result.stdout).stdout
        for needle in ("RUVO_SERVER", "ruvo/server", "--capture", "--help", "--version",
                       "ruvo/secrets/", "0700", "0600", "not encrypted", "EXIT STATUS",
                       "XDG_ACTIVATION_TOKEN"):
            self.assertIn(needle, text)
        # Every exit status the shell can end with is listed.
        status = text[text.index("EXIT STATUS"):text.index("EXAMPLES")]
        for code in ("0", "1", "2", "10", "17", "130"):
            self.assertRegex(status, r"\b%s\b" % code)


if __name__ == "__main__":
    unittest.main()
