"""One shell per desktop session: a second launch hands its command line to the running shell
over the session bus and ends; the running shell brings its window back and, with the capture
flag, switches the page to its capture view."""

import os
import signal
import time

from harness import Desktop, DevServer, PAGES, RUVO_BIN, ShellTestCase, wait_until

# The build's unique identifier (RUVO_UNIQUE_ID); the lock's names derive from it.
UNIQUE_ID = os.environ.get("RUVO_UNIQUE_ID", "org.quarn.ruvo.shell")
BASE = "quarn_app_" + UNIQUE_ID.replace("-", "_").replace(".", "_")
BUS_NAME = "org.%s.SingleInstance" % BASE
OBJECT_PATH = "/org/%s/SingleInstance" % BASE
FATAL_CAUSE = "failed to initialize single instance manager: "


def x_property(desk, wid, name):
    """The value of an X window property as xprop prints it, or None when it is unset."""
    out = desk.run(["xprop", "-id", wid, name]).stdout
    return out.split("=", 1)[1].strip() if "=" in out else None


class SingleInstanceTest(ShellTestCase):
    def start_first(self, desk, srv):
        """The first shell, with its window mapped and its page reporting ready."""
        shell = self.start_shell(desk, server_url=srv.url("/instance/capture.html"))
        # On Wayland no other client can see the window: the page's report is what shows it.
        wid = None if desk.wayland else shell.window(timeout=60)
        srv.wait_for_report(lambda r: r["name"] == "ready", timeout=60)
        return shell, wid

    def windows(self, desk, wids):
        """On X11, that the desktop shows exactly these windows of the shell. A Wayland client
        cannot list other clients' windows, so there the test relies on what the page and the
        log say."""
        if not desk.wayland:
            self.assertEqual(desk.windows(), wids)

    def events(self, srv):
        return [r["event"] for r in srv.reports() if isinstance(r, dict) and r.get("name") == "event"]

    def launch_second(self, desk, srv, args=(), timeout=30):
        """A second launch; returns it once it has ended, with status 0 and no window of its own."""
        second = self.start_shell(desk, server_url=srv.url("/instance/capture.html"), args=args)
        self.assertEqual(second.wait(timeout), 0, second.stderr())
        self.assertNotIn("FATAL", second.stderr())
        self.assertNotIn("second instance", second.stderr())
        return second

    def hash_reports(self, srv):
        return [r["hash"] for r in srv.reports() if isinstance(r, dict) and r.get("name") == "hash"]

    def finish(self, shell):
        self.assertIsNone(shell.proc.poll(), "the first shell died:\n" + shell.stderr()[-3000:])
        shell.close_window()
        self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])

    def gdbus_send(self, desk, payload):
        return desk.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", OBJECT_PATH,
                         "--method", BUS_NAME + ".SendMessage", payload], timeout=30)

    def test_second_launch_hands_over_its_arguments_and_opens_no_window(self):
        with Desktop(own_bus=True) as desk, DevServer(desk, root=PAGES) as srv:
            first, wid = self.start_first(desk, srv)
            self.assertNotRegex(first.stderr(), r"(?i)(single|second|first) instance",
                                "the first launch writes no single-instance line")

            # Only the program path: a one-element list needs no quoting.
            self.launch_second(desk, srv)
            first.wait_stderr("INFO second instance args=[%s]\n" % RUVO_BIN)

            # Markup characters survive the JSON escaping on the way.
            self.launch_second(desk, srv, args=["a<b&c>"])
            first.wait_stderr('INFO second instance args="[%s a<b&c>]"\n' % RUVO_BIN)

            if not desk.wayland:
                self.assertEqual(desk.windows(), [wid], "a second launch must not open a window")
            time.sleep(0.5)
            self.assertEqual(self.hash_reports(srv), [], "without the flag the page is not touched")
            self.finish(first)

    def test_capture_launch_unmaximises_and_switches_the_page_to_capture(self):
        with Desktop(own_bus=True) as desk, DevServer(desk, root=PAGES) as srv:
            first, wid = self.start_first(desk, srv)
            if desk.wayland:
                desk.keys("super+Up")  # the compositor's maximise, to the focused window
            else:
                desk.run(["wmctrl", "-i", "-r", wid, "-b", "add,maximized_vert,maximized_horz"])
                wait_until(lambda: "MAXIMIZED" in desk.window_state(wid), 10, what="the window maximised")
            wait_until(lambda: "common:WindowMaximise" in self.events(srv), 10, what="the page told of the maximise")

            self.launch_second(desk, srv, args=["--capture"])
            first.wait_stderr('INFO second instance args="[%s --capture]"\n' % RUVO_BIN)
            srv.wait_for_report(lambda r: r["name"] == "hash" and r["hash"] == "#capture", timeout=30)
            wait_until(lambda: "common:WindowUnMaximise" in self.events(srv), 10, what="the page told of the restore")
            if not desk.wayland:
                wait_until(lambda: "MAXIMIZED" not in desk.window_state(wid), 10, what="the window unmaximised")
            self.windows(desk, [wid])
            self.finish(first)

    def test_minimised_window_comes_back_with_the_focus(self):
        with Desktop(own_bus=True) as desk, DevServer(desk, root=PAGES) as srv:
            self.x11_only(desk, "on Wayland only a launch with a launcher's token brings a window back (the "
                          "compositor's rule against focus stealing); test_wayland checks it with and without")
            first, wid = self.start_first(desk, srv)
            desk.run(["xdotool", "windowminimize", wid])
            wait_until(lambda: "HIDDEN" in desk.window_state(wid), 10, what="the window minimised")

            self.launch_second(desk, srv)
            wait_until(lambda: "HIDDEN" not in desk.window_state(wid), 10, what="the window restored")
            wait_until(lambda: desk.run(["xdotool", "getactivewindow"]).stdout.strip() == wid, 10,
                       what="the window active")
            time.sleep(0.5)
            self.assertEqual(self.hash_reports(srv), [])
            self.finish(first)

    def test_launch_token_reaches_the_toolkit_and_the_window_comes_forward(self):
        with Desktop(own_bus=True) as desk, DevServer(desk, root=PAGES) as srv:
            self.x11_only(desk, "an X11 startup id and the X properties it sets; test_wayland launches with a "
                          "compositor's activation token")
            first, wid = self.start_first(desk, srv)
            desk.run(["xdotool", "windowminimize", wid])
            wait_until(lambda: "HIDDEN" in desk.window_state(wid), 10, what="the window minimised")

            # An X11 launcher's startup id carries the time of the click that launched; Xvfb's
            # clock is the monotonic one in milliseconds, so this is a believable "just now".
            launch_time = int(time.monotonic() * 1000) & 0xFFFFFFFF
            token = "ruvo-test-launch-%d_TIME%d" % (os.getpid(), launch_time)
            second = self.start_shell(desk, server_url=srv.url("/instance/capture.html"),
                                      env={"DESKTOP_STARTUP_ID": token, "XDG_ACTIVATION_TOKEN": None})
            self.assertEqual(second.wait(30), 0, second.stderr())
            first.wait_stderr("INFO second instance args=[%s]\n" % RUVO_BIN)
            wait_until(lambda: "HIDDEN" not in desk.window_state(wid), 10, what="the window restored")
            wait_until(lambda: desk.run(["xdotool", "getactivewindow"]).stdout.strip() == wid, 10,
                       what="the window active")
            # The toolkit got the token: it ends the launcher's startup sequence under that id and
            # stamps the launch time from it on the window.
            self.assertEqual(x_property(desk, wid, "_NET_STARTUP_ID"), '"%s"' % token)
            self.assertEqual(x_property(desk, wid, "_NET_WM_USER_TIME"), str(launch_time))
            self.assertEqual(self.hash_reports(srv), [])
            self.finish(first)

    def test_stray_payloads_are_ignored_and_the_next_valid_one_works(self):
        with Desktop(own_bus=True) as desk, DevServer(desk, root=PAGES) as srv:
            first, _ = self.start_first(desk, srv)
            for stray in ("not json", '{"args":"not a list"}', "[1,2]"):
                result = self.gdbus_send(desk, stray)
                # The call itself is answered: the payload was queued before being looked at.
                self.assertEqual(result.returncode, 0, result.stderr)
            time.sleep(0.5)
            self.assertIsNone(first.proc.poll(), first.stderr())
            self.assertNotIn("second instance", first.stderr())

            # Keys match without regard to case.
            result = self.gdbus_send(desk, '{"ARGS":["/some/tool","--capture"],"WorkingDir":"/"}')
            self.assertEqual(result.returncode, 0, result.stderr)
            first.wait_stderr('INFO second instance args="[/some/tool --capture]"\n')
            srv.wait_for_report(lambda r: r["name"] == "hash" and r["hash"] == "#capture", timeout=30)
            self.assertEqual(first.stderr().count("second instance"), 1)
            self.finish(first)

    def test_twenty_simultaneous_launches_leave_one_shell_with_one_window(self):
        with Desktop(own_bus=True) as desk, DevServer(desk, root=PAGES) as srv:
            shells = [self.start_shell(desk, server_url=srv.url("/instance/capture.html"), args=["n%d" % i])
                      for i in range(20)]
            ended = wait_until(lambda: [s for s in shells if s.proc.poll() is not None]
                               if sum(s.proc.poll() is not None for s in shells) >= 19 else None,
                               90, what="19 launches to end")
            self.assertEqual(len(ended), 19)
            for s in ended:
                self.assertEqual(s.wait(), 0, s.stderr())
            owner = next(s for s in shells if s.proc.poll() is None)
            if not desk.wayland:
                owner.window(timeout=60)
            # Every hand-off reached the owner: one line per other launch.
            wait_until(lambda: owner.stderr().count("INFO second instance") == 19, 30,
                       what="19 hand-offs logged")
            time.sleep(1)
            if not desk.wayland:
                self.assertEqual(len(desk.windows()), 1)
            self.assertEqual(sum(s.proc.poll() is None for s in shells), 1)
            self.finish(owner)

    def test_unreachable_owner_is_logged_and_the_launch_still_ends_with_0(self):
        with Desktop(own_bus=True) as desk, DevServer(desk, root=PAGES) as srv:
            first, _ = self.start_first(desk, srv)
            # A stopped owner still holds the name, so the second launch calls it and waits;
            # when the owner then dies, the bus answers the call with an error.
            first.signal(signal.SIGSTOP)
            second = self.start_shell(desk, server_url=srv.url("/instance/capture.html"))
            time.sleep(1.5)
            self.assertIsNone(second.proc.poll(), "the call must wait for the owner: " + second.stderr())
            first.signal(signal.SIGKILL)
            first.wait()
            self.assertEqual(second.wait(30), 0, second.stderr())
            self.assertRegex(second.stderr(), r"\d{1,2}:\d\d[AP]M ERR failed to notify first instance: \S")
            self.assertNotIn("FATAL", second.stderr())
            self.windows(desk, [])

    def test_launch_after_the_owner_was_killed_becomes_the_shell(self):
        with Desktop(own_bus=True) as desk, DevServer(desk, root=PAGES) as srv:
            first, _ = self.start_first(desk, srv)
            first.signal(signal.SIGKILL)
            self.assertEqual(first.wait(), -signal.SIGKILL)
            # The bus drops the name with the dead owner's connection, so the next launch takes
            # it and shows the window itself rather than calling a shell that is gone.
            second = self.start_shell(desk, server_url=srv.url("/instance/capture.html"))
            wid = None if desk.wayland else second.window(timeout=60)
            wait_until(lambda: sum(1 for r in srv.reports() if r.get("name") == "ready") == 2, 60,
                       what="the second launch's page ready")
            if not desk.wayland:
                wait_until(lambda: desk.windows() == [wid], 10, what="only the new shell's window")
            self.assertNotIn("failed to notify first instance", second.stderr())
            self.assertNotIn("second instance", second.stderr())
            self.finish(second)

    def test_no_session_bus_is_fatal(self):
        with Desktop(with_bus=False) as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/instance/capture.html"))
            self.assertEqual(shell.wait(30), 1, shell.stderr())
            err = shell.stderr()
            self.assertIn("******************************** FATAL *********************************", err)
            self.assertIn(FATAL_CAUSE, err)
            self.windows(desk, [])
            self.assertEqual(srv.requests(), [], "the page is never loaded")
