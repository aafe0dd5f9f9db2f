"""Faults around the shell: its page's web process killed, a server that is not running or whose
certificate is not trusted, a desktop without a system bus or login manager, and secrets written
to a disk that is full or read-only."""

import contextlib
import errno
import os
import re
import signal
import socket
import subprocess
import time

import harness
from harness import Desktop, DevServer, PAGES, ShellTestCase, wait_until

ALIVE = "/faults/alive.html"
RELOADING = "the web process ended; reloading the server page reason=crashed"
HELP_PAGE = "the web process ended; it died again soon after the last time: " \
            "showing the help page instead of reloading reason=crashed"

# The help page's colours: its reload button and its background.
HELP_BUTTON = (0x25, 0x63, 0xEB)
HELP_BACKGROUND = (0xF4, 0xF4, 0xF5)
# The shell's page for a server page it cannot show has the same look.
FAILURE_BUTTON, FAILURE_BACKGROUND = HELP_BUTTON, HELP_BACKGROUND
NOT_SHOWN = "the server's page could not be shown"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Xvfb keeps its screen in a file the test reads; the compositor shows its screen to no client
# here (that would take a screencast through PipeWire), so on Wayland what is on the screen is
# not looked at, and the log and the server's requests tell what the shell did.
SEES_SCREEN = harness.DISPLAY_SERVER == "x11"


def failure_page_shown(desk):
    return desk.count_pixels(FAILURE_BUTTON) > 1000 and desk.count_pixels(FAILURE_BACKGROUND) > 100000


def wait_failure_page(desk, what="the failure page on the screen"):
    if SEES_SCREEN:
        wait_until(lambda: failure_page_shown(desk), 20, what=what)


def click_failure_button(desk, clicked):
    """Clicks the middle of the failure page's button until clicked() is true. On Wayland, where
    the test does not see the page, the button is reached from the keyboard (Tab to the page's
    one link, Return), which works only once the page is shown: so it is tried again."""
    if not desk.wayland:
        x, y = desk.centre_of(FAILURE_BUTTON)
        desk.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"])
        return
    for keys in (("Tab", "Return"), ("Tab", "Return"), ("shift+Tab", "Return"), ("Tab", "Return")):
        time.sleep(1)
        desk.keys(*keys)
        try:
            wait_until(clicked, 4, what="the button's page")
            return
        except TimeoutError:
            pass


def web_processes(pid):
    """The engine's web content processes started for the shell `pid`."""
    found = []
    for p in harness.descendants(pid):
        try:
            with open("/proc/%d/comm" % p) as f:
                if f.read().strip() == "WebKitWebProces":  # the kernel keeps 15 characters
                    found.append(p)
        except OSError:
            pass
    return found


def kill_web_processes(shell):
    victims = wait_until(lambda: web_processes(shell.proc.pid), 10, what="a web process of the shell")
    for p in victims:
        os.kill(p, signal.SIGKILL)
    wait_until(lambda: not set(victims) & set(web_processes(shell.proc.pid)), 10, what="the web process gone")
    return victims


class FaultsTestCase(ShellTestCase):
    def finish(self, shell):
        self.assertIsNone(shell.proc.poll(), "the shell died:\n" + shell.stderr()[-3000:])
        shell.close_window()
        self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])


class WebProcessDeathTest(FaultsTestCase):
    def alive_reports(self, srv):
        return [r for r in srv.reports() if isinstance(r, dict) and r.get("name") == "alive"]

    def page_loads(self, srv):
        return [r for r in srv.requests() if r["path"] == ALIVE]

    def test_killed_web_process_reloads_once_then_the_help_page_ends_the_loop(self):
        with Desktop(framebuffer=SEES_SCREEN) as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url(ALIVE))
            wait_until(lambda: self.alive_reports(srv), 60, what="the page's first report")

            # First death: logged, and the server's page comes back with a working bridge.
            kill_web_processes(shell)
            shell.wait_stderr(RELOADING, 20)
            reports = wait_until(lambda: self.alive_reports(srv)[1:], 60, what="the page reloaded")
            self.assertEqual(reports[0]["backend"], {"ok": True, "value": "file"}, shell.stderr()[-3000:])
            self.assertEqual(len(self.page_loads(srv)), 2)

            # Second death soon after: no further reload, the built-in help page instead, which a
            # new web process renders without asking the server for anything.
            if SEES_SCREEN:
                self.assertEqual(desk.count_pixels(HELP_BUTTON), 0)
            kill_web_processes(shell)
            shell.wait_stderr(HELP_PAGE, 20)
            wait_failure_page(desk, "the help page on the screen")
            time.sleep(2)
            self.assertEqual(len(self.page_loads(srv)), 2, "the server's page was loaded again")
            self.assertEqual(len(self.alive_reports(srv)), 2)
            self.assertEqual(shell.stderr().count("the web process ended"), 2, shell.stderr()[-3000:])

            # The shell is still whole: it takes a second launch and closes normally.
            second = self.start_shell(desk, server_url=srv.url(ALIVE))
            self.assertEqual(second.wait(30), 0, second.stderr())
            shell.wait_stderr("INFO second instance", 10)
            self.finish(shell)

    def test_the_button_after_two_crashes_loads_the_servers_page_and_the_count_starts_afresh(self):
        with Desktop(framebuffer=SEES_SCREEN) as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url(ALIVE))
            wait_until(lambda: self.alive_reports(srv), 60, what="the page's first report")
            kill_web_processes(shell)
            wait_until(lambda: self.alive_reports(srv)[1:], 60, what="the page reloaded")
            kill_web_processes(shell)
            shell.wait_stderr(HELP_PAGE, 20)
            wait_failure_page(desk)

            # The button loads the server's page, not the built-in page again.
            click_failure_button(desk, lambda: self.alive_reports(srv)[2:])
            reports = wait_until(lambda: self.alive_reports(srv)[2:], 30, what="the server's page again")
            self.assertEqual(reports[0]["backend"], {"ok": True, "value": "file"}, shell.stderr()[-3000:])
            self.assertEqual(len(self.page_loads(srv)), 3)

            # That load worked, so a death now is a first death again: reloaded, not given up on.
            kill_web_processes(shell)
            wait_until(lambda: shell.stderr().count(RELOADING) == 2, 20, what="a fresh reload")
            wait_until(lambda: self.alive_reports(srv)[3:], 60, what="the page reloaded once more")
            self.assertNotIn("leaving the window as it is", shell.stderr())
            self.finish(shell)


class ServerPageNotShownTest(FaultsTestCase):
    """A window that cannot show the server's page says why, on the screen and in the log, and
    finds its way back once it can."""

    def failures(self, shell):
        return [line for line in shell.stderr().splitlines() if NOT_SHOWN in line]

    def test_server_down_at_start_is_shown_and_tried_again_until_it_is_up(self):
        port = free_port()
        with Desktop(framebuffer=SEES_SCREEN) as desk:
            url = "http://127.0.0.1:%d%s" % (port, ALIVE)
            shell = self.start_shell(desk, server_url=url)
            wait_until(lambda: self.failures(shell), 30, what="the failed load logged")
            first = self.failures(shell)[0]
            self.assertIn('url="%s"' % url, first)
            self.assertIn("reason=the connection was refused", first)
            self.assertIn("retry_in=2s", first)
            wait_failure_page(desk)
            # Tried again by itself, with a growing pause, one line per failed try.
            wait_until(lambda: len(self.failures(shell)) >= 2, 10, what="a second try")
            self.assertIn("retry_in=4s", self.failures(shell)[1])

            # The server comes up: the page appears without a click.
            with DevServer(desk, root=PAGES, port=port) as srv:
                got = srv.wait_for_report(lambda r: r.get("name") == "alive", timeout=30)
                self.assertEqual(got["backend"], {"ok": True, "value": "file"}, shell.stderr()[-3000:])
                if SEES_SCREEN:
                    wait_until(lambda: not failure_page_shown(desk), 10, what="the failure page gone")
                self.finish(shell)

    def test_untrusted_certificate_is_shown_never_bypassed_and_opens_no_bridge(self):
        with Desktop(framebuffer=SEES_SCREEN) as desk, DevServer(desk, root=PAGES, tls=True) as srv:
            # No trust_cert: the system does not know the stand-in's certificate.
            shell = self.start_shell(desk, server_url=srv.url(ALIVE))
            wait_until(lambda: self.failures(shell), 30, what="the refused certificate logged")
            line = self.failures(shell)[0]
            self.assertIn('url="%s"' % srv.url(ALIVE), line)
            self.assertIn("reason=its certificate is not trusted", line)
            self.assertNotIn("retry_in", line)
            wait_failure_page(desk)
            time.sleep(3)
            # Not tried again, and nothing of the page ever ran.
            self.assertEqual(len(self.failures(shell)), 1, shell.stderr()[-3000:])
            self.assertEqual([r for r in srv.requests() if r["path"] == ALIVE], [])
            self.assertEqual(srv.reports(), [])
            self.finish(shell)


class SystemBusTest(FaultsTestCase):
    """Sleep and wake events need the login manager on the system bus; without it the shell runs
    as usual and says so once."""

    def run_with_system_bus(self, desk, srv, address, warning):
        shell = self.start_shell(desk, server_url=srv.url(ALIVE), env={"DBUS_SYSTEM_BUS_ADDRESS": address})
        report = srv.wait_for_report(lambda r: r["name"] == "alive", timeout=60)
        self.assertEqual(report["backend"], {"ok": True, "value": "file"})
        if not desk.wayland:
            shell.window()
        lines = [line for line in shell.stderr().splitlines() if "sleep/wake events will not fire" in line]
        self.assertEqual(len(lines), 1, shell.stderr()[-3000:])
        self.assertRegex(lines[0], r"^\d{1,2}:\d\d[AP]M WRN " + re.escape(warning))
        self.finish(shell)

    def test_no_system_bus(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            self.run_with_system_bus(desk, srv, "unix:path=" + os.path.join(desk.tmp, "no-system-bus"),
                                     "[WARNING] Failed to connect to system bus; sleep/wake events will not fire: ")

    def test_system_bus_without_login_manager(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            bus = subprocess.Popen(["dbus-daemon", "--config-file=" + harness.session_conf_path(), "--nofork",
                                    "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            try:
                address = bus.stdout.readline().strip()
                self.run_with_system_bus(desk, srv, address, "[WARNING] systemd-logind/elogind not reachable on the "
                                         "system bus; sleep/wake events will not fire")
            finally:
                bus.terminate()
                bus.wait(5)
                bus.stdout.close()


class SecretWriteFaultTest(FaultsTestCase):
    """A value that cannot be written leaves the old one in place, on disk and for the page."""

    OLD = "old-value"

    def prepare(self, desk):
        secrets = os.path.join(desk.env["XDG_CONFIG_HOME"], "ruvo", "secrets")
        os.makedirs(secrets, mode=0o700)
        return secrets

    @contextlib.contextmanager
    def tmpfs(self, where, size):
        """A small file system of its own at `where`, for as long as the block runs."""
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root; running as uid %d" % os.geteuid())
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0700" % size, "ruvo-test", where],
                              capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + done.stderr.strip())
        try:
            yield
        finally:
            subprocess.run(["umount", "-l", where], capture_output=True)

    def write_old(self, secrets, key):
        with open(os.path.join(secrets, key), "w") as f:
            f.write(self.OLD)
        os.chmod(os.path.join(secrets, key), 0o600)

    def attempt(self, desk, srv, key, repeat=1):
        """Has the page replace the secret `key`; returns the page's set and get outcomes."""
        shell = self.start_shell(desk, server_url=srv.url("/faults/secret_write.html?key=%s&repeat=%d" % (key, repeat)))
        srv.wait_for_report(lambda r: r["name"] == "done", timeout=60)
        got = harness.reports_by_name(srv.reports())
        self.finish(shell)
        return got

    def assert_kept(self, secrets, key, got, reason):
        self.assertFalse(got["set"]["ok"], got["set"])
        self.assertEqual(got["set"]["kind"], "RuntimeError")
        self.assertRegex(got["set"]["error"], r"^secrets: write: \w+ %s: %s$" % (re.escape(os.path.join(secrets, key)),
                                                                                 reason))
        self.assertEqual((got["get"]["ok"], got["get"]["value"]), (True, self.OLD), got["get"])
        with open(os.path.join(secrets, key)) as f:
            self.assertEqual(f.read(), self.OLD)
        self.assertEqual([n for n in os.listdir(secrets) if n.startswith(".ruvo-tmp-")], [], "a temporary file was left")

    def test_full_file_system_keeps_the_old_value(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            secrets = self.prepare(desk)
            with self.tmpfs(secrets, "64k"):
                self.write_old(secrets, "token")
                # Fill what is left, so that not even a small new value fits.
                fd = os.open(os.path.join(secrets, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
                try:
                    while os.write(fd, b"\0" * 4096) > 0:
                        pass
                except OSError as e:
                    self.assertEqual(e.errno, errno.ENOSPC)
                finally:
                    os.close(fd)
                got = self.attempt(desk, srv, "token", repeat=100)
                self.assert_kept(secrets, "token", got, "no space left on device")

    def test_read_only_secrets_directory_keeps_the_old_value(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            secrets = self.prepare(desk)
            if os.geteuid() != 0:
                self.write_old(secrets, "token")
                os.chmod(secrets, 0o500)
                try:
                    got = self.attempt(desk, srv, "token")
                finally:
                    os.chmod(secrets, 0o700)
                self.assert_kept(secrets, "token", got, "permission denied")
                return
            # Permissions do not stop root: make the file system itself read-only.
            with self.tmpfs(secrets, "1m"):
                self.write_old(secrets, "token")
                subprocess.run(["mount", "-o", "remount,ro", secrets], check=True)
                got = self.attempt(desk, srv, "token")
                self.assert_kept(secrets, "token", got, "read-only file system")

if __name__ == "__main__":
    import unittest
    unittest.main()
