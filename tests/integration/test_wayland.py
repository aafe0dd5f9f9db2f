"""The shell on GNOME's compositor, headless and Wayland only, as most people on a GNOME desktop
run it: start-up, the bridge and closing; the keyboard focus reaching the page; the clipboard.

A Wayland client cannot list, move or measure another client's windows, so what the X11 files
check through xdotool and xprop is checked here through the page (its content size) or not at
all; keys go to the focused window through the compositor's remote-desktop interface.
"""

import os
import re
import select
import shutil
import subprocess
import sys
import time

import test_window_object
from harness import HERE, PAGES, RUVO_BIN, Desktop, DevServer, ShellTestCase, wait_until

START_LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d INFO ruvo shell starting (.*)$", re.M)
CLIP = "ruvo clip \u00fc \u2713"
PAGE = "/wayland/focus_clipboard.html"


class FocusWindow:
    """focus_window.py on the test's desktop: a window of the test's own that takes the focus."""

    def __init__(self, desk, title="focus taker"):
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "focus_window.py"), title], env=desk.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True)
        self.pending = b""

    def expect(self, line, timeout=30):
        """The window's next line, which must be `line`."""
        self.assertEqual(self.line(timeout, line), line)

    def line(self, timeout=30, what="a line"):
        """The window's next line."""
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise TimeoutError("the focus window did not say %r" % what)
            chunk = os.read(fd, 4096)
            if not chunk:
                raise AssertionError("the focus window ended before saying %r" % what)
            self.pending += chunk
        got, self.pending = self.pending.split(b"\n", 1)
        return got.decode()

    def assertEqual(self, got, want):
        if got != want:
            raise AssertionError("focus window said %r, expected %r" % (got, want))

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def close(self):
        if self.proc.poll() is None:
            try:
                self.send("close")
            except BrokenPipeError:
                pass
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


class WaylandTestCase(ShellTestCase):
    def desktop(self):
        return Desktop(server="wayland")

    def site(self, desk):
        """The test pages, copied where the test can also write the page's commands."""
        root = os.path.join(desk.tmp, "site")
        shutil.copytree(PAGES, root)
        return root

    def events(self, srv):
        return [r["event"] for r in srv.reports() if isinstance(r, dict) and r.get("name") == "event"]

    def wait_events(self, srv, names, after=0, timeout=30):
        wait_until(lambda: set(names) <= set(self.events(srv)[after:]), timeout, what=" and ".join(names))

    def command(self, root, srv, text):
        """Has the page run a command and returns its step report."""
        self.sent = getattr(self, "sent", 0) + 1
        n = self.sent
        with open(os.path.join(root, "cmd.tmp"), "w") as f:
            f.write("%d %s" % (n, text))
        os.replace(os.path.join(root, "cmd.tmp"), os.path.join(root, "cmd.txt"))
        kind = text.split(" ", 1)[0]
        return srv.wait_for_report(lambda r: r["name"] == "%s-%d" % (kind, n), timeout=30)

    def read(self, root, srv):
        rep = self.command(root, srv, "read")
        self.assertTrue(rep["ok"], rep)
        return rep["value"]

    def has_focus(self, root, srv):
        """document.hasFocus() in the shell's page."""
        return self.value(root, srv, "focus")

    def value(self, root, srv, text):
        """The value of a page command that must succeed."""
        rep = self.command(root, srv, text)
        self.assertTrue(rep["ok"], rep)
        return rep["value"]


class WaylandFoundationTest(WaylandTestCase):
    def test_harness_keys_and_focus_reach_a_window_of_the_tests_own(self):
        with self.desktop() as desk:
            self.assertNotIn("DISPLAY", desk.env)
            self.assertEqual(desk.env["GDK_BACKEND"], "wayland")
            first = FocusWindow(desk, "first")
            self.addCleanup(first.close)
            first.expect("shown")
            first.expect("active")
            desk.keys("a", "ctrl+v")
            for line in ("key a", "key Control_L", "key v"):
                first.expect(line)
            second = FocusWindow(desk, "second")
            self.addCleanup(second.close)
            second.expect("shown")
            second.expect("active")
            first.expect("inactive")
            second.close()
            first.expect("active")

    def test_page_bridge_and_closing_ends_with_0(self):
        with self.desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url(PAGE))
            ready = srv.wait_for_report(lambda r: r["name"] == "listening", timeout=60)
            self.assertIn({"kind": "request", "method": "GET", "path": PAGE}, srv.records())
            # The Wayland answer: GTK draws the title bar itself there (client-side decorations)
            # and the window's 520 x 720 includes it, so the page gets the full width and the
            # height less the title bar (683 with Adwaita). Under X11 the window manager's frame
            # is outside the 720.
            self.assertEqual(ready["width"], 520)
            self.assertTrue(720 - 60 <= ready["height"] < 720, ready)
            line = START_LINE.search(shell.stderr())
            self.assertIsNotNone(line, shell.stderr())
            self.assertEqual(line.group(1), 'version=2.4.0 server=%s server_from=RUVO_SERVER ui="from server"'
                             % srv.url(PAGE))
            # Alt+F4 is the compositor's close request, as its close button sends it.
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr())


class WaylandFocusAndClipboardTest(WaylandTestCase):
    def test_focus_reaches_the_page_and_the_clipboard_round_trips(self):
        with self.desktop() as desk:
            root = self.site(desk)
            with DevServer(desk, root=root) as srv:
                shell = self.start_shell(desk, server_url=srv.url(PAGE))
                srv.wait_for_report(lambda r: r["name"] == "listening", timeout=60)
                # A new window takes the focus on a GNOME desktop.
                self.wait_events(srv, ["linux:WindowFocusIn", "common:WindowFocus"])

                other = FocusWindow(desk, "other")
                self.addCleanup(other.close)
                other.expect("shown")
                other.expect("active")
                with self.subTest("focus out reaches the page"):
                    self.wait_events(srv, ["linux:WindowFocusOut", "common:WindowLostFocus"])
                    self.assertFalse(self.has_focus(root, srv))

                with self.subTest("a read the compositor refuses (no focus) answers nothing, at once"):
                    other.send("copy from the other window")
                    other.expect("copied")
                    got = self.read(root, srv)
                    # The compositor offers the clipboard only to the client with the focus.
                    self.assertEqual(got["text"], "")
                    self.assertLess(got["ms"], 1000, got)

                before = len(self.events(srv))
                other.send("minimize")
                with self.subTest("focus in reaches the page"):
                    self.wait_events(srv, ["linux:WindowFocusIn", "common:WindowFocus"], after=before)
                    self.assertTrue(self.has_focus(root, srv))

                with self.subTest("with the focus back, another client's text is read"):
                    wait_until(lambda: self.read(root, srv)["text"] == "from the other window", 15, interval=0.2,
                               what="the other window's text")

                with self.subTest("the shell's own text comes back"):
                    # As when a person copies: a key press in the shell first. GTK claims the
                    # clipboard with the serial of the last input event, and the compositor drops
                    # a claim older than the one of the clipboard's present owner (the other window).
                    desk.keys("Shift_L")
                    self.assertTrue(self.command(root, srv, "set " + CLIP)["ok"])
                    self.assertEqual(self.read(root, srv)["text"], CLIP)

                second = FocusWindow(desk, "second")
                self.addCleanup(second.close)
                third = None
                second.expect("shown")
                second.expect("active")
                with self.subTest("the text is on the compositor's clipboard: another client pastes it"):
                    second.send("paste")
                    second.expect("pasted " + CLIP)

                with self.subTest("without the focus the shell still answers for its own text"):
                    self.assertEqual(self.read(root, srv)["text"], CLIP)

                with self.subTest("text set without the focus reads back, and reaches the clipboard with the focus"):
                    self.assertTrue(self.command(root, srv, "set later")["ok"])
                    got = self.read(root, srv)
                    self.assertEqual(got["text"], "later")
                    self.assertLess(got["ms"], 1000, got)
                    # The compositor refuses a claim from a client without the focus: the text
                    # waits in the shell until the person comes back to it.
                    second.send("paste")
                    second.expect("pasted " + CLIP)
                    second.send("minimize")
                    wait_until(lambda: self.events(srv).count("linux:WindowFocusIn") >= 3, 15, what="focus back")
                    third = FocusWindow(desk, "third")
                    self.addCleanup(third.close)
                    third.expect("shown")
                    third.expect("active")
                    third.send("paste")
                    third.expect("pasted later")

                with self.subTest("a read that the text's owner never answers gives up"):
                    # The other window offers text and hangs when asked for it. A key press there
                    # first, as a person copying makes: the compositor takes a claim only if it is
                    # newer than the present owner's. The shell, focused again, is offered the
                    # other window's text in place of its own, and asks for it in vain.
                    desk.keys("Shift_L")
                    third.expect("key Shift_L")
                    third.send("copy-stuck")
                    third.expect("copied")
                    third.send("minimize")
                    wait_until(lambda: self.events(srv).count("linux:WindowFocusIn") >= 4, 15, what="focus back")
                    desk.keys("Shift_L")
                    got = self.read(root, srv)
                    self.assertEqual(got["text"], "")
                    self.assertLess(got["ms"], 10000, got)
                    # and the page goes on being served
                    self.assertTrue(self.command(root, srv, "set after")["ok"])
                    self.assertEqual(self.read(root, srv)["text"], "after")

                if third is not None:
                    third.close()
                shell.close_window()
                self.assertEqual(shell.wait(), 0, shell.stderr())


class WaylandSecondLaunchTest(WaylandTestCase):
    def test_second_launch_hands_over_capture_and_ends_with_0(self):
        with self.desktop() as desk:
            root = self.site(desk)
            with DevServer(desk, root=root) as srv:
                first = self.start_shell(desk, server_url=srv.url(PAGE))
                srv.wait_for_report(lambda r: r["name"] == "listening", timeout=60)
                second = self.start_shell(desk, server_url=srv.url(PAGE), args=["--capture"])
                self.assertEqual(second.wait(30), 0, second.stderr())
                self.assertNotIn("FATAL", second.stderr())
                first.wait_stderr('INFO second instance args="[%s --capture]"\n' % RUVO_BIN)
                srv.wait_for_report(lambda r: r.get("name") == "hash" and r["hash"] == "#capture", timeout=30)
                first.close_window()
                self.assertEqual(first.wait(), 0, first.stderr())


class WaylandActivationTest(WaylandTestCase):
    def quiet(self, window, seconds):
        """Whether the window said nothing (e.g. no "inactive") for that long."""
        try:
            line = window.line(seconds)
        except TimeoutError:
            return True
        raise AssertionError("the window said %r" % line)

    def launch_with_token(self, desk, srv, launcher):
        """A second launch as a desktop launcher starts it: with an activation token GTK got
        from the compositor for the launcher's window and the last click in it."""
        launcher.send("token " + RUVO_BIN)
        line = launcher.line(10, "a token")
        self.assertTrue(line.startswith("token ") and len(line) > len("token "), line)
        launch = self.start_shell(desk, server_url=srv.url(PAGE), env={"XDG_ACTIVATION_TOKEN": line[len("token "):]})
        self.assertEqual(launch.wait(30), 0, launch.stderr())

    def test_a_launchers_token_brings_the_running_window_forward_and_no_token_does_not(self):
        with self.desktop() as desk:
            root = self.site(desk)
            with DevServer(desk, root=root) as srv:
                first = self.start_shell(desk, server_url=srv.url(PAGE))
                srv.wait_for_report(lambda r: r["name"] == "listening", timeout=60)
                self.wait_events(srv, ["common:WindowFocus"])
                # A launcher of the test's own takes the focus and fills the screen, so that a
                # click anywhere is a click in it, as on a launcher's icon.
                launcher = FocusWindow(desk, "launcher")
                self.addCleanup(launcher.close)
                launcher.expect("shown")
                launcher.expect("active")
                self.wait_events(srv, ["common:WindowLostFocus"])
                launcher.send("maximize")
                time.sleep(0.5)
                desk.click(640, 512)
                launcher.expect("press")

                with self.subTest("a second launch without a token leaves the focus with the launcher"):
                    # The compositor's rule against focus stealing: the running shell asks to be
                    # presented, but only a token from the person's last input moves the focus.
                    before = len(self.events(srv))
                    second = self.start_shell(desk, server_url=srv.url(PAGE))
                    self.assertEqual(second.wait(30), 0, second.stderr())
                    first.wait_stderr("INFO second instance args=[%s]\n" % RUVO_BIN)
                    self.assertTrue(self.quiet(launcher, 3))
                    self.assertNotIn("common:WindowFocus", self.events(srv)[before:])
                    self.assertFalse(self.has_focus(root, srv))

                with self.subTest("a launcher's token moves the focus to the running window"):
                    before = len(self.events(srv))
                    self.launch_with_token(desk, srv, launcher)
                    launcher.expect("inactive", timeout=15)
                    self.wait_events(srv, ["linux:WindowFocusIn", "common:WindowFocus"], after=before)
                    self.assertTrue(self.has_focus(root, srv))

                with self.subTest("minimised, the window comes back with a launcher's token, not by itself"):
                    before = len(self.events(srv))
                    self.value(root, srv, "minimise")
                    self.wait_events(srv, ["common:WindowMinimise", "common:WindowLostFocus"], after=before)
                    launcher.expect("active")
                    self.assertTrue(self.value(root, srv, "minimised"))
                    # The page's UnMinimise asks the compositor to present the window, which it
                    # refuses without a token from the person's own input: nothing changes.
                    before = len(self.events(srv))
                    self.value(root, srv, "unminimise")
                    self.assertTrue(self.quiet(launcher, 3))
                    self.assertEqual(self.events(srv)[before:], [])
                    self.assertTrue(self.value(root, srv, "minimised"))
                    desk.click(640, 512)
                    launcher.expect("press")
                    self.launch_with_token(desk, srv, launcher)
                    launcher.expect("inactive", timeout=15)
                    self.wait_events(srv, ["common:WindowUnMinimise", "common:WindowFocus"], after=before)
                    self.assertFalse(self.value(root, srv, "minimised"))
                    self.assertTrue(self.has_focus(root, srv))

                launcher.close()
                first.close_window()
                self.assertEqual(first.wait(), 0, first.stderr())


class WaylandFramelessTest(WaylandTestCase):
    def test_the_pages_drag_and_resize_messages_move_and_resize_a_frameless_window(self):
        with self.desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/wayland/drag.html"))
            srv.wait_for_report(lambda r: r["name"] == "listening", timeout=60)
            presses = lambda: [(r["x"], r["y"]) for r in srv.reports() if r.get("name") == "press"]
            pointer = desk.pointer

            def press(count, release=True, tries=1):
                """A press (and release) where the pointer is, until the page has `count`."""
                for _ in range(tries):
                    pointer.button(True)
                    if release:
                        pointer.button(False)
                    try:
                        wait_until(lambda: len(presses()) >= count, 3, what="press %d in the page" % count)
                        return presses()[count - 1]
                    except TimeoutError:
                        if release:
                            continue
                        raise
                raise AssertionError("press %d never reached the page" % count)

            # The compositor may still be placing and sizing the new window after the page has
            # loaded; a press before it holds still lands elsewhere in the page than the next.
            sizes = lambda: [r for r in srv.reports() if r.get("name") == "viewport"]
            settled_since, seen = time.monotonic(), len(sizes())
            deadline = settled_since + 10
            while time.monotonic() < deadline and time.monotonic() - settled_since < 1.5:
                time.sleep(0.1)
                if len(sizes()) != seen:
                    settled_since, seen = time.monotonic(), len(sizes())
            # The compositor places the window: the first of these points inside it will do.
            for x, y in ((260, 360), (640, 512), (500, 700)):
                pointer.pointer_to(x, y)
                try:
                    first = press(1)
                    break
                except AssertionError:
                    continue
            else:
                self.fail("no click reached the page")
            # The pointer moves over the window as it should...
            pointer.move_by(30, 20)
            self.assertEqual(press(2), (first[0] + 30, first[1] + 20))
            # ...and while the page's drag holds the window, the window moves with it: the next
            # press lands where the last one did in the page. (The compositor may drop the first
            # press after its move ends, so it is tried again.)
            press(3, release=False)
            time.sleep(0.5)  # the page's message on its way to the compositor
            pointer.move_by(100, 60, steps=10)
            pointer.button(False)
            self.assertEqual(press(4, tries=3), (first[0] + 30, first[1] + 20))
            # The page's resize from the bottom right corner follows the pointer too.
            size = lambda: [(r["width"], r["height"]) for r in srv.reports() if r.get("name") == "viewport"]
            before = size()[-1] if size() else (520, 720)
            press(5, release=False)
            time.sleep(0.5)
            pointer.move_by(80, 40, steps=10)
            pointer.button(False)
            want = (before[0] + 80, before[1] + 40)
            wait_until(lambda: size() and size()[-1] == want, 10, what="the page's viewport at %r, not %r"
                       % (want, size()[-1:]))
            self.assertIsNone(shell.proc.poll(), shell.stderr()[-3000:])
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])


class WaylandWindowObjectTest(WaylandTestCase):
    """The runtime's Window object driven by the page (window/driver.html). Only the page's own
    answers are checked: no other client can measure the window on Wayland."""

    def setUp(self):
        super().setUp()
        self.desk = self.desktop()
        self.addCleanup(self.desk.__exit__, None, None, None)
        self.desk.__enter__()
        self.root = self.site(self.desk)
        self.srv = DevServer(self.desk, root=self.root)
        self.addCleanup(self.srv.__exit__, None, None, None)
        self.srv.__enter__()
        self.shell = self.start_shell(self.desk, server_url=self.srv.url(test_window_object.DRIVER))
        self.srv.wait_for_report(lambda r: r.get("name") == "driver-ready", timeout=60)
        self.drive = test_window_object.Driver(self, self.desk, self.srv, self.root)

    def finish(self):
        self.assertIsNone(self.shell.proc.poll(), "the shell died:\n" + self.shell.stderr()[-3000:])
        self.shell.close_window()
        self.assertEqual(self.shell.wait(), 0, self.shell.stderr()[-3000:])

    def test_size_maximum_states_and_the_compositors_placement(self):
        d = self.drive

        def size_becomes(want, what):
            wait_until(lambda: d.value("size-%d" % d.count, "Size") == want, 15, what=what)

        # The shell's window size: on Wayland the title bar GTK draws is inside it.
        self.assertEqual(d.value("size-0", "Size"), {"width": 520, "height": 720})
        self.assertEqual({}, d.value("set-size", "SetSize", 640, 480.9))
        size_becomes({"width": 640, "height": 480}, "640x480")
        self.assertEqual((d.value("width", "Width"), d.value("height", "Height")), (640, 480))
        # The maximum holds with client-side decorations: a page asking for more gets it.
        self.assertEqual({}, d.value("set-max", "SetMaxSize", 700, 600))
        d.value("set-size-big", "SetSize", 900, 900)
        size_becomes({"width": 700, "height": 600}, "the maximum after SetSize")
        self.assertEqual({}, d.value("title", "SetTitle", "Driven \u2713"))

        self.assertFalse(d.value("is-max-0", "IsMaximised"))
        d.value("maximise", "Maximise")
        d.wait_event("common:WindowMaximise")
        self.assertTrue(d.value("is-max-1", "IsMaximised"))
        size_becomes({"width": 1280, "height": 1024}, "maximised over the whole screen")
        seen = len(d.events())
        d.value("restore", "Restore")
        d.wait_event("common:WindowUnMaximise", after=seen)
        self.assertFalse(d.value("is-max-2", "IsMaximised"))
        size_becomes({"width": 700, "height": 600}, "the maximum back after restoring")

        d.value("fullscreen", "Fullscreen")
        d.wait_event("common:WindowFullscreen")
        self.assertTrue(d.value("is-full-1", "IsFullscreen"))
        size_becomes({"width": 1280, "height": 1024}, "fullscreen")
        d.value("unfullscreen", "UnFullscreen")
        d.wait_event("common:WindowUnFullscreen")
        self.assertFalse(d.value("is-full-2", "IsFullscreen"))
        # Not checked here: Minimise. A Wayland client learns nothing of being minimised (no
        # state, no event), and bringing the window back is the compositor's choice.

        # The Wayland answer for placement: a client neither places its window nor learns where
        # the compositor put it, so moves and centring answer without error and every position
        # reads 0,0; the screen sits at 0,0.
        self.assertEqual({}, d.value("move", "SetPosition", 40, 60))
        self.assertEqual(d.value("pos-1", "Position"), {"x": 0, "y": 0})
        self.assertEqual(d.value("rel", "RelativePosition"), {"x": 0, "y": 0})
        self.assertEqual({}, d.value("centre", "Center"))
        self.assertEqual({}, d.value("rel-off", "SetRelativePosition", -3000, -3000))
        self.assertEqual(d.value("pos-2", "Position"), {"x": 0, "y": 0})
        screen = d.value("screen", "GetScreen")
        self.assertEqual((screen["ID"], screen["X"], screen["Y"], screen["Size"]),
                         ("1", 0, 0, {"Width": 1280, "Height": 1024}))
        self.assertEqual(d.value("name", "Name"), "window-1")
        self.finish()


if __name__ == "__main__":
    import unittest
    unittest.main()
