"""The runtime's Window object in the real engine: a page on the server's origin drives its own
window through the runtime library (window/driver.html, one command at a time) while the test
checks the result on the X server; on Wayland, where no other client can measure the window, by
the size the page's own viewport gets."""

import json
import os
import shutil
import subprocess

from harness import Desktop, DevServer, PAGES, ShellTestCase, wait_until

DRIVER = "/window/driver.html"


class Driver:
    """Feeds window/driver.html its commands and collects the outcomes."""

    def __init__(self, test, desk, srv, root):
        self.test = test
        self.desk = desk
        self.srv = srv
        self.dir = os.path.join(root, "driver")
        os.makedirs(self.dir, exist_ok=True)
        self.count = 0

    def send(self, name, **command):
        command["name"] = name
        path = os.path.join(self.dir, "%d.json" % self.count)
        with open(path + ".tmp", "w") as f:
            json.dump(command, f)
        os.rename(path + ".tmp", path)  # the page never sees half a command
        self.count += 1

    def result(self, name, timeout=30):
        return self.srv.wait_for_report(lambda r: r.get("name") == name, timeout=timeout)

    def call(self, name, method, *args, obj="Window", timeout=30):
        """Runs rt.<obj>.<method>(*args) in the page; the reported outcome."""
        self.send(name, object=obj, method=method, args=list(args))
        return self.result(name, timeout)

    def viewport(self, name):
        """The page's viewport as the page itself measures it."""
        self.send(name, viewport=True)
        got = self.result(name)
        self.test.assertTrue(got["ok"], got)
        return got["value"]["width"], got["value"]["height"]

    def value(self, name, method, *args, **kw):
        got = self.call(name, method, *args, **kw)
        self.test.assertTrue(got["ok"], got)
        return got.get("value")

    def failure(self, name, method, *args):
        got = self.call(name, method, *args)
        self.test.assertFalse(got["ok"], got)
        return got["error"]

    def raw(self, name, body):
        """A request body sent as it is; the answer's status, type and body."""
        self.send(name, raw=body)
        got = self.result(name)
        self.test.assertTrue(got["ok"], got)
        return got["value"]

    def events(self):
        return [r["event"] for r in self.srv.reports() if isinstance(r, dict) and r.get("name") == "event"]

    def wait_event(self, event, after=0, timeout=15):
        wait_until(lambda: event in self.events()[after:], timeout, what=event)


class WindowObjectTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.desk = Desktop()
        # Registered first: a desktop that fails half-way still stops what it started.
        self.addCleanup(self.desk.__exit__, None, None, None)
        self.desk.__enter__()
        # A copy of the pages that the test can add command files to.
        self.root = os.path.join(self.desk.tmp, "pages")
        shutil.copytree(PAGES, self.root)
        self.srv = DevServer(self.desk, root=self.root)
        self.addCleanup(self.srv.__exit__, None, None, None)
        self.srv.__enter__()
        self.shell = self.start_shell(self.desk, server_url=self.srv.url(DRIVER))
        self.srv.wait_for_report(lambda r: r.get("name") == "driver-ready", timeout=60)
        self.drive = Driver(self, self.desk, self.srv, self.root)
        if self.desk.wayland:
            # GTK draws the title bar inside the window there (client-side decorations): the
            # page gets the window's width and its height less the bar.
            width, height = self.drive.viewport("viewport-0")
            self.assertEqual(width, 520)
            self.bar = 720 - height
            self.assertTrue(0 < self.bar < 60, self.bar)
        else:
            self.wid = self.shell.window()

    def finish(self, title="RUVO"):
        """The shell survived everything the page did and still closes cleanly."""
        self.assertIsNone(self.shell.proc.poll(), "the shell died:\n" + self.shell.stderr()[-3000:])
        self.shell.close_window(title)
        self.assertEqual(self.shell.wait(), 0, self.shell.stderr()[-3000:])

    def x_size(self):
        """The window's size as the display sees it, not as the shell answers: the X server's
        geometry; on Wayland the page's viewport and the title bar above it."""
        if self.desk.wayland:
            width, height = self.drive.viewport("viewport-%d" % self.drive.count)
            return width, height + self.bar
        _, _, width, height = self.desk.geometry(self.wid)
        return width, height

    def resize_from_outside(self, width, height):
        """A resize that does not come from the page: xdotool on X11; on Wayland the
        compositor's keyboard resize (Alt+F8, then the arrow keys), as a person without a
        pointer does it."""
        if not self.desk.wayland:
            self.desk.run(["xdotool", "windowsize", self.wid, str(width), str(height)])
            return
        before = self.x_size()
        for _ in range(3):
            # The compositor may not yet take the keys the moment the window has appeared: the
            # resize is tried again until the window's size has changed.
            self.desk.keys("alt+F8")
            self.desk.keys(*(["Right"] * 20 + ["Down"] * 20), delay=0.02)
            self.desk.keys("Return")
            try:
                wait_until(lambda: self.x_size() != before, 5, what="a resize by the compositor")
                return
            except TimeoutError:
                pass

    def test_size_maximum_and_title(self):
        d = self.drive
        self.assertEqual(d.value("size-0", "Size"), {"width": 520, "height": 720})
        self.assertEqual({}, d.value("set-size", "SetSize", 640, 480.9))
        wait_until(lambda: self.x_size() == (640, 480), 15, what="640x480 on the X server")
        self.assertEqual(d.value("size-1", "Size"), {"width": 640, "height": 480})
        self.assertEqual((d.value("width", "Width"), d.value("height", "Height")), (640, 480))

        # The maximum holds against a resize that does not come from the page at all.
        self.assertEqual({}, d.value("set-max", "SetMaxSize", 700, 600))
        self.resize_from_outside(1000, 900)
        wait_until(lambda: self.x_size() == (700, 600), 15, what="the window back at its maximum")
        # The X server may show the capped size a moment before the toolkit has taken the event
        # that tells the shell (seen once in CI, under load): the page's answer follows it.
        wait_until(lambda: d.value("size-capped-%d" % d.count, "Size") == {"width": 700, "height": 600}, 15,
                   what="the page told the capped size")
        # A page asking for more gets the maximum too.
        d.value("set-size-big", "SetSize", 900, 900)
        wait_until(lambda: self.x_size() == (700, 600), 15, what="the maximum after SetSize")

        self.assertEqual({}, d.value("title", "SetTitle", "Driven ✓"))
        if not self.desk.wayland:  # no client reads another's title on Wayland
            wait_until(lambda: self.desk.windows("Driven ✓"), 15, what="the new title on the X server")
            name = self.desk.run(["xprop", "-id", self.wid, "_NET_WM_NAME"]).stdout
            self.assertIn('"Driven ✓"', name)
        self.finish("Driven ✓")

    def test_maximise_fullscreen_and_their_events(self):
        d = self.drive
        self.assertFalse(d.value("is-max-0", "IsMaximised"))
        d.value("maximise", "Maximise")
        d.wait_event("common:WindowMaximise")
        if not self.desk.wayland:
            self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", self.desk.window_state(self.wid))
        self.assertTrue(d.value("is-max-1", "IsMaximised"))
        seen = len(d.events())
        d.value("restore", "Restore")
        d.wait_event("common:WindowUnMaximise", after=seen)
        self.assertFalse(d.value("is-max-2", "IsMaximised"))

        d.value("toggle-max", "ToggleMaximise")
        wait_until(lambda: d.value("is-max-3-%d" % d.count, "IsMaximised"), 15, what="maximised by toggle")
        seen = len(d.events())
        d.value("toggle-max-back", "ToggleMaximise")
        d.wait_event("common:WindowUnMaximise", after=seen)

        d.value("fullscreen", "Fullscreen")
        d.wait_event("common:WindowFullscreen")
        self.assertEqual(d.value("is-full-1", "IsFullscreen"), True)
        if self.desk.wayland:
            # Full screen has no title bar: the page gets the whole screen.
            wait_until(lambda: d.viewport("viewport-%d" % d.count) == (1280, 1024), 15, what="the page full screen")
        else:
            self.assertIn("_NET_WM_STATE_FULLSCREEN", self.desk.window_state(self.wid))
            self.assertEqual(self.x_size(), (1280, 1024))
        d.value("unfullscreen", "UnFullscreen")
        d.wait_event("common:WindowUnFullscreen")
        if not self.desk.wayland:
            self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.desk.window_state(self.wid))
        self.assertEqual(d.value("is-full-2", "IsFullscreen"), False)

        # On Wayland a minimised window comes back only with a launcher's token (the compositor's
        # rule against focus stealing, which the page's UnMinimise cannot meet): test_wayland
        # checks minimising there, with such a launcher of its own.
        if not self.desk.wayland:
            d.value("minimise", "Minimise")
            d.wait_event("common:WindowMinimise")
            self.assertTrue(d.value("is-min", "IsMinimised"))
            d.value("unminimise", "UnMinimise")
            d.wait_event("common:WindowUnMinimise")

        # A maximum set while maximised holds once the person restores the window from the
        # title bar (here the window manager's own un-maximise), without any call of the page.
        d.value("maximise-again", "Maximise")
        d.wait_event("common:WindowMaximise", after=seen)
        d.value("max-while-maximised", "SetMaxSize", 450, 500)
        seen = len(d.events())
        if self.desk.wayland:
            self.desk.keys("super+Down")  # the compositor's un-maximise, to the focused window
        else:
            self.desk.run(["wmctrl", "-i", "-r", self.wid, "-b", "remove,maximized_vert,maximized_horz"])
        d.wait_event("common:WindowUnMaximise", after=seen)
        wait_until(lambda: self.x_size() == (450, 500), 15,
                   what="the maximum back after un-maximising, not %r" % (self.x_size(),))
        self.finish()

    def test_zoom_position_and_reload(self):
        d = self.drive
        self.assertEqual(d.value("zoom-0", "GetZoom"), 1)
        d.value("zoom-in", "ZoomIn")
        self.assertEqual(d.value("zoom-1", "GetZoom"), 1.1)
        d.value("zoom-out", "ZoomOut")
        d.value("zoom-out-again", "ZoomOut")
        self.assertEqual(d.value("zoom-2", "GetZoom"), 1)
        d.value("zoom-set", "SetZoom", 0.5)
        self.assertEqual(d.value("zoom-3", "GetZoom"), 1)
        # A factor no person could use is bounded, and the page goes on answering.
        d.value("zoom-huge", "SetZoom", 1e300)
        self.assertEqual(d.value("zoom-4", "GetZoom"), 5)
        d.value("zoom-reset", "ZoomReset")
        self.assertEqual(d.value("zoom-5", "GetZoom"), 1)

        if self.desk.wayland:
            self.compositors_placement()
        else:
            self.placement_on_x11()
        screen = d.value("screen", "GetScreen")
        self.assertEqual((screen["ID"], screen["Size"]), ("1", {"Width": 1280, "Height": 1024}))
        self.assertEqual(d.value("name", "Name"), "window-1")

        # Reload shows the same page again: the server sees a second request for it, and the
        # page starts over (its second load) instead of showing anything else.
        gets = lambda: [r for r in self.srv.requests() if r["path"] == DRIVER and r["method"] == "GET"]
        self.assertEqual(len(gets()), 1)
        d.send("reload", object="Window", method="Reload", args=[])
        self.srv.wait_for_report(lambda r: r.get("name") == "driver-ready" and r.get("loads") == 2)
        self.assertEqual(len(gets()), 2)
        d.send("force-reload", object="Window", method="ForceReload", args=[])
        self.srv.wait_for_report(lambda r: r.get("name") == "driver-ready" and r.get("loads") == 3)
        self.assertEqual(len(gets()), 3)
        self.assertEqual(d.value("after-reload", "Name"), "window-1")
        self.finish()

    def compositors_placement(self):
        """The Wayland answer: a client neither places its window nor learns where the compositor
        put it, so moves and centring answer without error and positions read 0,0; the
        compositor's one virtual screen sits at 0,0."""
        d = self.drive
        for name, method, args in (("move", "SetPosition", (40, 60)), ("centre", "Center", ()),
                                   ("far-left", "SetPosition", (-5000, 100)),
                                   ("rel-off", "SetRelativePosition", (-3000, -3000))):
            self.assertEqual({}, d.value(name, method, *args))
            self.assertEqual(d.value("pos-" + name, "Position"), {"x": 0, "y": 0})
            self.assertEqual(d.value("rel-" + name, "RelativePosition"), {"x": 0, "y": 0})
        screen = d.value("screen-at", "GetScreen")
        self.assertEqual((screen["X"], screen["Y"]), (0, 0))
        self.assertEqual(self.x_size(), (520, 720))

    def placement_on_x11(self):
        d = self.drive
        # Positions are the frame's corner, where the window manager puts what the shell moves.
        d.value("move", "SetPosition", 40, 60)
        wait_until(lambda: d.value("pos-%d" % d.count, "Position") == {"x": 40, "y": 60}, 15, what="moved to 40,60")
        self.assertEqual(d.value("rel", "RelativePosition"), {"x": 40, "y": 60})
        d.value("centre", "Center")
        x, y = (1280 - 520) // 2, (1024 - 720) // 2
        wait_until(lambda: d.value("pos-%d" % d.count, "Position") == {"x": x, "y": y}, 15, what="centred")
        # Off every screen is brought back until 64 pixels of the window show; the top edge
        # stays on the screen, where the title bar is. The window manager has the last word on
        # the frame's corner and may shift it by a few pixels to keep its title bar in view.
        def near(want):
            got = d.value("pos-%d" % d.count, "Position")
            return abs(got["x"] - want[0]) <= 24 and abs(got["y"] - want[1]) <= 24, got

        for name, asked, want in (("far-left", (-5000, 100), (64 - 520, 100)),
                                  ("far-below-right", (100000, 100000), (1280 - 64, 1024 - 64)),
                                  ("above", (200, -4000), (200, 0))):
            d.value(name, "SetPosition", *asked)
            wait_until(lambda: near(want)[0], 15, what="%s near %r, not %r" % (name, want, near(want)[1]))
        d.value("rel-off", "SetRelativePosition", -3000, -3000)
        wait_until(lambda: near((64 - 520, 0))[0], 15, what="relative: near the top left corner")

    def test_bad_input_gets_its_answer_and_the_shell_keeps_serving(self):
        d = self.drive
        invalid = "Invalid window call: missing or invalid argument '%s'"
        self.assertEqual(d.failure("size-text", "SetSize", "800", 600), invalid % "width")
        self.assertEqual(d.failure("size-no-height", "SetSize", 800), invalid % "height")
        self.assertEqual(d.failure("title-null", "SetTitle", None), invalid % "title")
        self.assertEqual(d.failure("on-top-number", "SetAlwaysOnTop", 1), invalid % "alwaysOnTop")
        for name, args in (("negative", (-5, 600)), ("huge", (10 ** 9, 600)), ("huge-max", (800, 10 ** 9))):
            method = "SetMaxSize" if name == "huge-max" else "SetSize"
            self.assertEqual(d.failure(name, method, *args),
                             "Invalid window call: invalid size %dx%d: width and height must lie between 0 and 32767"
                             % args)
        self.assertEqual(self.x_size(), (520, 720))

        def raw(name, method, args):
            body = {"object": 6, "method": method}
            if args is not None:
                body["args"] = args
            return d.raw(name, json.dumps(body))

        # Args that are not JSON, or absent: argument-less methods work, setters miss their first.
        for name, args in (("not-json", "{width:"), ("absent", None), ("array", [1, 2])):
            got = raw("size-" + name, 33, args)
            self.assertEqual((got["status"], got["body"]), (422, invalid % "width"), name)
            got = raw("name-" + name, 18, args)
            self.assertEqual((got["status"], got["body"]), (200, "window-1"), name)
        for method, message in ((28, "Unknown method 28"), (53, "Unknown method 53")):
            got = raw("unknown-%d" % method, method, None)
            self.assertEqual((got["status"], got["body"]), (422, "Invalid window call: " + message))
        got = raw("drop-bad", 50, {"filenames": "not a list"})
        self.assertEqual(got["status"], 422)
        self.assertTrue(got["body"].startswith("Invalid window call: error decoding file drop payload: "), got)
        got = raw("drop", 50, {"filenames": ["/tmp/x"], "x": 1, "y": 2, "elementDetails": {"id": "z"}})
        self.assertEqual((got["status"], got["body"]), (200, "{}"))

        self.assertEqual(d.value("still-serving", "Size"), {"width": 520, "height": 720})
        self.finish()


if __name__ == "__main__":
    import unittest
    unittest.main()
