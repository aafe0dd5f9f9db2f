"""The script bridge end to end: pages served by the stand-in load the runtime library from
quarn://localhost/quarn/runtime.js, call the shell and report every outcome to the test."""

import os
import re
import unittest
import urllib.parse

import harness
from harness import Desktop, DevServer, PAGES, ShellTestCase

BLOB_TEXT = "from a blob \u2713"
CLIENT_ID = re.compile(r"^[A-Za-z0-9_-]{21}$")


by_name = harness.reports_by_name


class BridgeTestCase(ShellTestCase):
    def finish(self, shell):
        """The shell survived everything the page did and still closes cleanly."""
        self.assertIsNone(shell.proc.poll(), "the shell died:\n" + shell.stderr()[-3000:])
        shell.close_window()
        self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])


class BridgeCallsTest(BridgeTestCase):
    """calls.html: JSON and text answers, Blob/File/FormData bodies by fetch and XHR, chunked
    bodies, a streamed 3 MB answer and the error answers; over http and over https."""

    def run_calls_page(self, tls):
        with Desktop() as desk, DevServer(desk, root=PAGES, tls=tls) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/bridge/calls.html"), trust_cert=srv.cert_path)
            srv.wait_for_report(lambda r: r["name"] == "done" or (r["name"] == "import" and not r["ok"]),
                                timeout=120)
            got = by_name(srv.reports())
            self.check_calls(got)
            secret = os.path.join(desk.tmp, "config", "ruvo", "secrets", "fetch-blob")
            with open(secret, "rb") as f:
                self.assertEqual(f.read(), BLOB_TEXT.encode("utf-8"))
            self.finish(shell)

    def check_calls(self, got):
        def value(name):
            return self.step_value(got, name)

        def failure(name, kind, message):
            return self.step_failure(got, name, kind, message)

        imported = got["import"]
        self.assertTrue(imported["ok"], imported)
        self.assertTrue(imported["quarnTransport"])
        self.assertTrue(imported["sameClientId"])
        self.assertRegex(imported["clientId"], CLIENT_ID)

        env = value("environment")
        self.assertEqual((env["OS"], env["Arch"], env["Debug"]), ("linux", "amd64", True))
        self.assertIn("PlatformInfo", env)
        self.assertEqual(value("backend"), "file")
        self.assertEqual(value("flags"), {})
        query = value("query-get")
        self.assertEqual((query["status"], query["body"]), (200, "{}"))
        self.assertIn("application/json", query["type"])

        with self.subTest("Blob and File bodies"):
            for name in ("fetch-blob", "fetch-file", "fetch-request-blob", "xhr-blob"):
                v = value(name)
                self.assertEqual((v["answer"]["status"], v["answer"]["body"]), (200, "{}"), name)
                self.assertEqual(v["stored"], BLOB_TEXT, name)
        with self.subTest("Blob bodies to the shell's address however it is spelled"):
            spellings = value("fetch-blob-spellings")
            self.assertEqual(len(spellings), 4)
            for v in spellings:
                self.assertEqual((v["status"], v["stored"]), (200, BLOB_TEXT), v)
        with self.subTest("a body getter that throws rejects the call's promise"):
            self.assertEqual(value("fetch-hostile-init"), {"rejected": "Error: hostile body"})
        with self.subTest("FormData bodies arrive as multipart bytes"):
            for name in ("fetch-formdata", "xhr-formdata"):
                v = value(name)
                self.assertEqual(v["status"], 422, name)
                self.assertTrue(v["body"].startswith("Invalid runtime call: Unable to parse request body as JSON"), v)
        self.assertEqual(value("alive-after-bodies"), "file")

        with self.subTest("chunked body"):
            chunked = value("chunked-set")
            self.assertEqual(chunked["chunks"], [["0", "2"], ["1", "2"]])
            self.assertEqual((chunked["storedLength"], chunked["same"]), (600004, True))
        with self.subTest("3 MB answer"):
            self.assertEqual(value("large-answer"), {"length": 3 * 1024 * 1024, "same": True})

        with self.subTest("errors"):
            failure("type-error", "TypeError", "main.SecretsService.Set expects 2 arguments, got 1")
            self.assertEqual(failure("runtime-error", "RuntimeError", "secrets: key must not be empty")["cause"], {})
            failure("unknown-method", "Error",
                    "Binding call failed: unknown bound method name 'main.SecretsService.Nope'")
            failure("window-53", "Error", "Invalid window call: Unknown method 53")
            raw = value("raw-422-text")
            self.assertEqual((raw["status"], raw["body"]), (422, "Invalid runtime call: missing object value"))
            self.assertIn("text/plain", raw["type"])

    def test_calls_over_http(self):
        self.run_calls_page(tls=False)

    def test_calls_over_https(self):
        self.run_calls_page(tls=True)


class BridgeReadyTest(BridgeTestCase):
    def test_ready_message_releases_queued_scripts_in_order(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/bridge/ready.html"))
            got = srv.wait_for_report(lambda r: r["name"] == "ready", timeout=60)
            self.assertEqual([e["status"] for e in got["emits"]], [200, 200, 200])
            self.assertEqual([e["body"] for e in got["emits"]], ["false"] * 3)
            self.assertEqual(got["early"], [], "scripts ran before the page reported ready")
            self.assertEqual(got["seen"], [1, 2, 3])
            self.assertEqual(got["windowEvents"], ["common:WindowRuntimeReady", "linux:WindowLoadFinished"])
            self.finish(shell)


class BridgeDeepNestingTest(BridgeTestCase):
    def test_bodies_nested_100000_deep_are_refused_and_the_shell_lives_on(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/bridge/deep.html"))
            got = srv.wait_for_report(lambda r: r["name"] == "deep", timeout=90)
            refused = "Invalid runtime call: Unable to parse request body as JSON: JSON nested deeper than 512 levels"
            for where in ("args", "callId", "eventData"):
                self.assertTrue(got[where]["ok"], (where, got, shell.stderr()[-2000:]))
                self.assertEqual((got[where]["value"]["status"], got[where]["value"]["body"]), (422, refused), where)
            self.assertEqual(got["atLimit"]["value"]["status"], 200, got)
            self.assertEqual((got["after"]["value"]["status"], got["after"]["value"]["body"]), (200, "file"), got)
            self.finish(shell)


class BridgeRedirectTest(BridgeTestCase):
    """A server that redirects its start page: to the same host the bridge follows, to another
    host it stays closed, with one warning naming both origins."""

    ACTED_ON = ('unknown resize border: "top"', "unknown message sent via 'invoke' on frontend: \"quarn:hello\"")
    MOVED_AWAY = "Server redirected to another host; its page gets no bridge"

    def redirected_page(self, desk, home, door, trust_cert=None):
        shell = self.start_shell(desk, server_url=door.url("/bridge/checkin.html"), trust_cert=trust_cert)
        got = home.wait_for_report(lambda r: r["name"] == "checkin", timeout=60)
        self.assertTrue(any(r["path"] == "/bridge/checkin.html" for r in door.requests()), "no redirect seen")
        return shell, got

    def assert_bridge_followed(self, shell, got, origin):
        self.assertEqual(got["origin"], origin)
        self.assertTrue(got["direct"]["ok"], got)
        direct = got["direct"]["value"]
        self.assertEqual((direct["status"], direct["body"]), (200, "file"), got)
        self.assertEqual(got["backend"], {"ok": True, "value": "file"}, shell.stderr()[-3000:])
        for line in self.ACTED_ON:
            shell.wait_stderr(line, 10)
        err = shell.stderr()
        self.assertNotIn("Refused bridge request", err)
        self.assertNotIn(self.MOVED_AWAY, err)
        self.finish(shell)

    def test_redirect_to_another_port_moves_the_bridge_along(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as home, DevServer(desk, redirect_to=home.base) as door:
            shell, got = self.redirected_page(desk, home, door)
            self.assert_bridge_followed(shell, got, home.origin)

    def test_redirect_from_http_to_https_moves_the_bridge_along(self):
        with Desktop() as desk, DevServer(desk, root=PAGES, tls=True) as home, \
                DevServer(desk, redirect_to=home.base) as door:
            self.assertTrue(home.origin.startswith("https://127.0.0.1:"), home.origin)
            shell, got = self.redirected_page(desk, home, door, trust_cert=home.cert_path)
            self.assert_bridge_followed(shell, got, home.origin)

    def assert_bridge_closed(self, shell, got, door, landed, warning):
        self.assertEqual(got["origin"], landed)
        # The engine hides the refused answer from the page, or shows it the 403.
        if got["direct"]["ok"]:
            self.assertEqual(got["direct"]["value"]["status"], 403, got)
        self.assertFalse(got["backend"]["ok"], got)
        harness.wait_until(lambda: 'Refused bridge request from foreign origin origin="' + landed + '"'
                           in shell.stderr(), 10, what="the bridge refusal")
        harness.wait_until(lambda: "Ignored control message" in shell.stderr(), 10,
                           what="the control messages ignored")
        err = shell.stderr()
        # The page posted two; a foreign page's messages are logged once for the page.
        ignored = [line for line in err.splitlines() if "Ignored control message" in line]
        self.assertEqual(len(ignored), 1, err[-3000:])
        self.assertIn('origin="' + landed + '"', ignored[0])
        moved = [line for line in err.splitlines() if warning in line]
        self.assertEqual(len(moved), 1, err[-3000:])
        self.assertIn("origin=" + door.origin, moved[0])
        self.assertIn('redirected_to="' + landed + '"', moved[0])
        for line in self.ACTED_ON:
            self.assertNotIn(line, err)
        self.finish(shell)

    def test_redirect_to_another_host_keeps_the_bridge_closed(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as home:
            elsewhere = home.base.replace("//127.0.0.1:", "//localhost:")
            with DevServer(desk, redirect_to=elsewhere) as door:
                shell, got = self.redirected_page(desk, home, door)
                self.assert_bridge_closed(shell, got, door, elsewhere, self.MOVED_AWAY)

    def test_redirect_from_https_to_http_keeps_the_bridge_closed(self):
        # Same host, but whoever can inject into the plain page must not get the bridge.
        with Desktop() as desk, DevServer(desk, root=PAGES) as home, \
                DevServer(desk, tls=True, redirect_to=home.base) as door:
            self.assertTrue(door.origin.startswith("https://127.0.0.1:"), door.origin)
            shell, got = self.redirected_page(desk, home, door, trust_cert=door.cert_path)
            self.assert_bridge_closed(shell, got, door, home.origin,
                                      "Server redirected from https to http; its page gets no bridge")


class BridgeIpv6Test(BridgeTestCase):
    def test_server_on_ipv6_loopback_gets_the_bridge(self):
        with Desktop() as desk, DevServer(desk, root=PAGES, ipv6=True) as srv:
            self.assertTrue(srv.origin.startswith("http://[::1]:"), srv.origin)
            shell = self.start_shell(desk, server_url=srv.url("/bridge/checkin.html"))
            got = srv.wait_for_report(lambda r: r["name"] == "checkin", timeout=60)
            self.assertEqual(got["origin"], srv.origin)
            self.assertTrue(got["direct"]["ok"], got)
            direct = got["direct"]["value"]
            self.assertEqual((direct["status"], direct["body"]), (200, "file"), got)
            self.assertEqual(got["backend"], {"ok": True, "value": "file"}, shell.stderr()[-3000:])
            self.assertNotIn("Refused bridge request", shell.stderr())
            self.finish(shell)


class BridgeOriginTest(BridgeTestCase):
    """Only the shell's own server may use the bridge: pages and frames from elsewhere are refused."""

    def assert_refused(self, shell, report, origin):
        self.assertEqual(report["origin"], origin)
        # The engine hides a refused cross-origin answer from the page (no CORS headers), so the
        # page sees a failed load, or at most the 403 itself.
        for what in ("get", "post"):
            outcome = report[what]
            if outcome["ok"]:
                self.assertEqual(outcome["value"]["status"], 403, (what, report))
        self.assertFalse(report["library"]["ok"], report)
        # The shell itself refused both requests.
        refusal = 'Refused bridge request from foreign origin origin="' + origin + '"'
        harness.wait_until(lambda: shell.stderr().count(refusal) >= 2, 10, what="two refusals logged")

    def test_page_on_another_origin_is_refused(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as own, DevServer(desk, root=PAGES) as other:
            target = other.url("/bridge/foreign.html")
            shell = self.start_shell(desk, server_url=own.url("/bridge/goto.html?to=" + target))
            got = other.wait_for_report(lambda r: r["name"] == "foreign", timeout=60)
            self.assertEqual(got["where"], "top")
            self.assert_refused(shell, got, other.origin)
            self.finish(shell)

    def test_frame_from_another_origin_is_refused(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as own, DevServer(desk, root=PAGES) as other:
            frame = other.url("/bridge/foreign.html")
            shell = self.start_shell(desk, server_url=own.url("/bridge/frame_host.html?frame=" + frame))
            host = own.wait_for_report(lambda r: r["name"] == "host-call", timeout=60)
            self.assertEqual((host["ok"], host["value"]), (True, {}), host)
            got = other.wait_for_report(lambda r: r["name"] == "foreign", timeout=60)
            self.assertEqual(got["where"], "frame")
            self.assert_refused(shell, got, other.origin)
            self.finish(shell)

    def test_servers_page_framed_by_a_foreign_page_is_refused(self):
        # A foreign top-level page that frames the server's page must not reach the bridge
        # through it: that would make the whole bridge a click-jacking surface.
        with Desktop() as desk, DevServer(desk, root=PAGES) as own, DevServer(desk, root=PAGES) as other:
            host = other.url("/security/framing_host.html?frame=" + urllib.parse.quote(own.url("/bridge/foreign.html")))
            shell = self.start_shell(desk, server_url=own.url("/bridge/goto.html?to=" + urllib.parse.quote(host)))
            got = own.wait_for_report(lambda r: r["name"] == "foreign", timeout=60)
            self.assertEqual(got["where"], "frame")
            self.assert_refused(shell, got, own.origin)
            self.assertIn("reason=", shell.stderr())
            self.finish(shell)

    def test_worker_bodies_from_another_origin_never_reach_the_engine_body(self):
        # A worker's Blob or File body crashes the engine when its body is read; a foreign
        # sender must be refused before that, and the shell must live on.
        with Desktop() as desk, DevServer(desk, root=PAGES) as own, DevServer(desk, root=PAGES) as other:
            target = other.url("/bridge/foreign_worker.html")
            shell = self.start_shell(desk, server_url=own.url("/bridge/goto.html?to=" + target))
            got = other.wait_for_report(lambda r: r["name"] == "worker", timeout=60)
            self.assertEqual(got["origin"], other.origin)
            self.assertNotIn("error", got, got)
            refusal = 'Refused bridge request from foreign origin origin="' + other.origin + '"'
            harness.wait_until(lambda: shell.stderr().count(refusal) >= 2, 10, what="two refusals logged")
            self.finish(shell)


if __name__ == "__main__":
    unittest.main()
