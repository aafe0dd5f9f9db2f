"""--help and --version answer at once, before any window, bus or lock: they work where the shell
itself could not start, and they never reach a running shell as a hand-off."""

import os
import subprocess
import time

from harness import Desktop, DevServer, PAGES, RUVO_BIN, ShellTestCase


class CommandLineTest(ShellTestCase):
    def answer(self, args, env):
        start = time.monotonic()
        result = subprocess.run([RUVO_BIN, *args], env=env, capture_output=True, text=True, timeout=30)
        return result, time.monotonic() - start

    def test_help_and_version_answer_without_display_or_session_bus(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        # Keep GIO from finding or starting any bus at all.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/ruvo-no-bus"
        env["XDG_RUNTIME_DIR"] = "/nonexistent"
        version = self.answer(["--version"], env)
        helped = self.answer(["--capture", "--help"], env)
        # Without the options the same environment is fatal: the test would prove nothing if
        # the shell could start here anyway.
        plain = subprocess.run([RUVO_BIN], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(plain.returncode, 1, plain.stderr)

        result, seconds = version
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertRegex(result.stdout, r"^ruvo \d+\.\d+\.\d+\n$")
        self.assertLess(seconds, 3)
        result, seconds = helped
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(result.stdout.startswith("Usage: ruvo [--capture]\n"), result.stdout)
        self.assertLess(seconds, 3)

    def test_a_running_shell_never_sees_them(self):
        with Desktop(own_bus=True) as desk, DevServer(desk, root=PAGES) as srv:
            first = self.start_shell(desk, server_url=srv.url("/instance/capture.html"))
            first.window(timeout=60)
            srv.wait_for_report(lambda r: r["name"] == "ready", timeout=60)
            for args in (["--version"], ["--help", "--capture"]):
                result = subprocess.run([RUVO_BIN, *args], env=desk.env, capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout)
            # A real second launch for comparison: its line shows the hand-off path is live.
            second = self.start_shell(desk, server_url=srv.url("/instance/capture.html"), args=["marker"])
            self.assertEqual(second.wait(30), 0, second.stderr())
            first.wait_stderr("second instance")
            self.assertEqual(first.stderr().count("second instance"), 1, first.stderr())
            self.assertNotIn("--version", first.stderr())
            hashes = [r for r in srv.reports() if isinstance(r, dict) and r.get("name") == "hash"]
            self.assertEqual(hashes, [], "--help --capture must not switch the page to capture")
            first.close_window()
            self.assertEqual(first.wait(), 0, first.stderr())
