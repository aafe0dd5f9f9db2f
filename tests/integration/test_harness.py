"""The harness itself: a page served by the stand-in reaches the test through its report file."""

import subprocess
import urllib.request

from harness import Desktop, DevServer, PAGES, ShellTestCase


class HarnessTest(ShellTestCase):
    def test_stand_in_serves_pages_and_records_reports(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            with urllib.request.urlopen(srv.url("/common/smoke.html")) as r:
                self.assertEqual(r.status, 200)
                self.assertIn("no-store", r.headers["Cache-Control"])
                self.assertIn(b"smoke page", r.read())
            req = urllib.request.Request(srv.url("/__report"), data=b'{"name":"x","v":1}', method="POST")
            urllib.request.urlopen(req).close()
            rep = srv.wait_for_report(lambda r: r["name"] == "x", timeout=5)
            self.assertEqual(rep["v"], 1)
            self.assertIn({"kind": "request", "method": "GET", "path": "/common/smoke.html"}, srv.records())
            # The desktop has a working window manager and display.
            self.assertEqual(desk.run(["wmctrl", "-m"]).returncode, 0)

    def test_https_stand_in_is_trusted_by_the_shell_engine(self):
        from harness import Shell
        with Desktop() as desk, DevServer(desk, root=PAGES, tls=True) as srv:
            self.assertTrue(srv.url().startswith("https://127.0.0.1:"))
            shell = self.start_shell(desk, server_url=srv.url("/common/smoke.html"), trust_cert=srv.cert_path)
            rep = srv.wait_for_report(lambda r: r["name"] == "loaded", timeout=60)
            self.assertTrue(rep["href"].startswith("https://127.0.0.1:"))
            shell.close_window()
            self.assertEqual(shell.wait(30), 0)
