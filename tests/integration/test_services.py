"""The native services end to end: a page served by the stand-in calls SecretsService and
BrowserService through the runtime library, by name and by id, cancels calls, and reports every
outcome; the test checks the files on disk and what the opener program was given."""

import glob
import os
import stat
import time
import unittest

from harness import Desktop, DevServer, PAGES, ShellTestCase, reports_by_name, wait_until

NOTE = "line one\nzwei \u2013 drei \u2713 \u00fc\n"

FAKE_OPENER = """#!/bin/sh
# Stand-in for the desktop's opener: records its arguments, one per line, and exits.
out="{record}/open-$$"
for a in "$@"; do printf '%s\\n' "$a"; done > "$out.tmp"
echo "argc=$#" >> "$out.tmp"
mv "$out.tmp" "$out"
"""


def read_text(path):
    with open(path) as f:
        return f.read()


def zombie_children(pid):
    """Ended children of `pid` that nobody has waited for."""
    found = []
    for path in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(path) as f:
                text = f.read()
        except OSError:
            continue
        fields = text[text.rfind(")") + 2:].split()
        if len(fields) >= 2 and fields[0] == "Z" and int(fields[1]) == pid:
            found.append(path)
    return found


class ServicesTest(ShellTestCase):
    def test_services_through_the_runtime_library(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            record = os.path.join(desk.tmp, "opened")
            fakebin = os.path.join(desk.tmp, "fakebin")
            os.makedirs(record)
            os.makedirs(fakebin)
            opener = os.path.join(fakebin, "xdg-open")
            with open(opener, "w") as f:
                f.write(FAKE_OPENER.format(record=record))
            os.chmod(opener, 0o755)

            shell = self.start_shell(desk, server_url=srv.url("/services/services.html"),
                                     env={"PATH": fakebin + ":" + desk.env.get("PATH", "/usr/bin:/bin")})
            srv.wait_for_report(lambda r: r["name"] == "done" or (r["name"] == "import" and not r["ok"]),
                                timeout=180)
            got = reports_by_name(srv.reports())

            def value(name):
                return self.step_value(got, name)

            def failure(name, kind, message):
                return self.step_failure(got, name, kind, message)

            self.assertTrue(got["import"]["ok"], got["import"])
            config = os.path.join(desk.tmp, "config")
            secrets = os.path.join(config, "ruvo", "secrets")

            with self.subTest("secrets by name and by id"):
                self.assertEqual(value("backend"), "file")
                self.assertEqual(value("get-missing-by-id"), "")
                self.assertEqual(value("set-note"), {})
                self.assertEqual(value("get-note-by-id"), {"got": NOTE, "same": True})
                self.assertEqual(value("delete-by-id"), {"answer": {}, "after": ""})
                self.assertFalse(os.path.exists(os.path.join(secrets, "note")))

            with self.subTest("files on disk"):
                self.assertEqual(stat.S_IMODE(os.stat(secrets).st_mode), 0o700)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(config, "ruvo")).st_mode), 0o700)
                escaped = os.path.join(secrets, "escape")
                self.assertTrue(got["set-traversal"]["ok"], got["set-traversal"])
                with open(escaped, "rb") as f:
                    self.assertEqual(f.read(), b"inside")
                self.assertEqual(stat.S_IMODE(os.stat(escaped).st_mode), 0o600)
                self.assertFalse(os.path.exists(os.path.join(desk.tmp, "escape")))
                self.assertFalse(os.path.exists(os.path.join(config, "escape")))
                # No temporary file of a replaced value is left next to the values.
                self.assertEqual(sorted(os.listdir(secrets)), ["cancelled-set", "escape", "slow"])

            with self.subTest("call failures"):
                failure("set-one-argument", "TypeError", "main.SecretsService.Set expects 2 arguments, got 1")
                self.assertTrue(got["get-number"]["error"].startswith("could not parse argument #0: "),
                                got["get-number"])
                self.assertEqual(got["get-number"]["kind"], "TypeError")
                refused = failure("get-dot-dot", "RuntimeError",
                                  'secrets: invalid key "..": it names no file in the secrets directory')
                self.assertEqual(refused["cause"], {})

            with self.subTest("cancelling"):
                self.assertEqual(value("cancel-library"), {"outcome": "CancelError", "stored": True})
                running = value("cancel-running")
                self.assertIsNotNone(running["ambiguous"], running)
                self.assertEqual(running["ambiguous"]["body"], "Invalid binding call: ambiguous call id: slow-1")
                self.assertEqual((running["cancel"]["status"], running["cancel"]["body"]), (200, "{}"))
                self.assertEqual((running["answer"]["status"], running["answer"]["body"]), (200, "{}"))
                self.assertEqual(running["storedLength"], 24 * 1024 * 1024)
                self.assertEqual(value("cancel-unknown"), {})
                failure("cancel-without-id", "Error", "Invalid binding call: missing argument 'call-id'")

            with self.subTest("opening links"):
                self.assertEqual(value("open-service"), {})
                failure("open-service-file", "RuntimeError", 'browser: refusing to open "file": only http(s)')
                self.assertEqual(value("open-object"), {})
                failure("open-object-space", "Error",
                        "Invalid browser call: invalid URL: shell metacharacters not allowed")
                failure("open-object-bidi", "Error",
                        "Invalid browser call: invalid URL: dangerous unicode characters not allowed")
                self.assertEqual(value("alive"), "file")
                def finished_runs():
                    runs = [p for p in glob.glob(os.path.join(record, "open-*")) if not p.endswith(".tmp")]
                    return runs if len(runs) >= 2 else None
                runs = wait_until(finished_runs, 15, what="two opener runs")
                texts = sorted(read_text(p) for p in runs)
                self.assertEqual(len(runs), 2, texts)
                self.assertEqual(texts, sorted(["https://Example.COM/a%20b\nargc=1\n",
                                                "mailto:someone@example.com\nargc=1\n"]))

            with self.subTest("no ended opener is left unreaped"):
                deadline = time.monotonic() + 5
                while zombie_children(shell.proc.pid) and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertEqual(zombie_children(shell.proc.pid), [])

            self.assertIsNone(shell.proc.poll(), "the shell died:\n" + shell.stderr()[-3000:])
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])


if __name__ == "__main__":
    unittest.main()
