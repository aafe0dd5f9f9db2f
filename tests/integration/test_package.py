"""The Debian package, built from the tested binary, installs with apt on this machine, the
installed program starts on the server's page from its installed path, and purging it leaves
nothing of it behind.

Installing touches the machine itself, so this runs only as root (CI runs as root on a
throw-away machine) and never over a ruvo that somebody installed by other means.
"""

import gzip
import os
import subprocess

from harness import PAGES, RUVO_BIN, SOURCE_DIR, Desktop, DevServer, ShellTestCase

INSTALLED = {
    "/usr/bin/ruvo",
    "/usr/share/applications/org.quarn.ruvo.desktop",
    "/usr/share/metainfo/org.quarn.ruvo.metainfo.xml",
    "/usr/share/icons/hicolor/scalable/apps/org.quarn.ruvo.svg",
    "/usr/share/man/man1/ruvo.1.gz",
}
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def run(argv, timeout=600):
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, env=APT_ENV)


def installed_version():
    result = run(["dpkg-query", "-W", "-f=${Status} ${Version}", "ruvo"])
    if result.returncode != 0 or not result.stdout.startswith("install ok installed"):
        return None
    return result.stdout.split()[-1]


class PackageTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root")
        if installed_version() is not None:
            self.skipTest("a ruvo package is already installed here; it is left alone")

    def build_package(self):
        build = os.path.dirname(os.path.abspath(RUVO_BIN))
        result = subprocess.run(["bash", os.path.join(SOURCE_DIR, "scripts", "package.sh"), build],
                                capture_output=True, text=True, timeout=1200)
        self.assertEqual(result.returncode, 0, result.stderr[-4000:])
        deb = result.stdout.strip().splitlines()[-1]
        self.assertRegex(os.path.basename(deb), r"^ruvo_\d+\.\d+\.\d+_amd64\.deb$")
        return deb

    def test_installs_with_apt_runs_and_purges(self):
        deb = self.build_package()
        fields = run(["dpkg-deb", "-f", deb, "Version", "Depends", "Description"])
        self.assertEqual(fields.returncode, 0, fields.stderr)
        # Computed from the binary, so the toolkit libraries are named without anyone listing them.
        for lib in ("libgtk-4-1", "libwebkitgtk-6.0-4", "libsoup-3.0-0", "libc6"):
            self.assertIn(lib, fields.stdout)
        self.assertNotIn(";", fields.stdout, "list separators leaked into the control file")

        try:
            result = run(["apt-get", "install", "-y", "--no-install-recommends", deb])
            self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
            version = installed_version()
            self.assertIsNotNone(version)
            listed = set(run(["dpkg", "-L", "ruvo"]).stdout.split())
            self.assertLessEqual(INSTALLED, listed)

            answer = run(["/usr/bin/ruvo", "--version"], timeout=30)
            self.assertEqual((answer.returncode, answer.stdout), (0, "ruvo %s\n" % version))
            entry = "/usr/share/applications/org.quarn.ruvo.desktop"
            validated = run(["desktop-file-validate", entry])
            self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
            with open(entry) as f:
                self.assertIn("Exec=ruvo --capture", f.read())
            with gzip.open("/usr/share/man/man1/ruvo.1.gz", "rt") as f:
                self.assertIn("RUVO_SERVER", f.read())

            # The installed program, found on PATH as the launcher finds it, shows the page.
            with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
                shell = self.start_shell(desk, server_url=srv.url("/instance/capture.html"), binary="ruvo",
                                         env={"PATH": "/usr/bin:/bin"})
                shell.window(timeout=60)
                srv.wait_for_report(lambda r: r["name"] == "ready", timeout=60)
                shell.close_window()
                self.assertEqual(shell.wait(60), 0, shell.stderr())
                self.assertIn("ruvo shell starting", shell.stderr())
        finally:
            purged = run(["apt-get", "purge", "-y", "ruvo"])
        self.assertEqual(purged.returncode, 0, purged.stdout[-3000:] + purged.stderr[-3000:])
        self.assertIsNone(installed_version())
        self.assertEqual([p for p in sorted(INSTALLED) if os.path.exists(p)], [])
