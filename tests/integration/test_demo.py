"""The README's run command in miniature: the shell on the bundled demo UI (web/demo), served by
the stand-in server, with the window a person would see; then the demo's tour, each section
driven once in the real engine (pages/demo/driver.js presses the page's own buttons) and checked
by what the page shows, on X11 and on GNOME's compositor."""

import json
import os
import shutil
import sys
import tempfile

import harness
from harness import Desktop, DesktopStandins, DevServer, PAGES, SOURCE_DIR, ShellTestCase, wait_until

DEMO = os.path.join(SOURCE_DIR, "web", "demo")


class DemoTest(ShellTestCase):
    def test_demo_ui_loads_in_the_window_and_quick_capture_opens_on_a_second_launch(self):
        with Desktop() as desk, DevServer(desk, root=DEMO) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/"))
            wid = shell.window(timeout=60)
            self.assertEqual(desk.geometry(wid)[2:], (520, 720))
            # The page and its module script came from the server, not from the shell.
            harness.wait_until(lambda: {"/", "/app.js", "/style.css"} <= {r["path"] for r in srv.requests()},
                               60, what="the demo page, its script and its style")
            shell.wait_stderr("INFO ruvo shell starting")
            # A second launch with the capture flag hands over and ends at once.
            second = desk.run([harness.RUVO_BIN, "--capture"], timeout=60)
            self.assertEqual(second.returncode, 0, second.stderr)
            shell.wait_stderr("INFO second instance args=", timeout=30)
            self.assertNotIn("Invalid runtime call", shell.stderr())
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-2000:])


FAKE_OPENER = """#!/bin/sh
# Stand-in for the desktop's opener: records the link it was given.
printf '%s\\n' "$@" > "{record}.tmp" && mv "{record}.tmp" "{record}"
"""


class Driver:
    """Feeds pages/demo/driver.js its commands and collects what the page showed."""

    def __init__(self, test, srv, root):
        self.test, self.srv = test, srv
        self.dir = os.path.join(root, "driver")
        os.makedirs(self.dir)
        self.count = 0

    def send(self, name, **command):
        command["name"] = name
        path = os.path.join(self.dir, "%d.json" % self.count)
        with open(path + ".tmp", "w") as f:
            json.dump(command, f)
        os.rename(path + ".tmp", path)  # the page never sees half a command
        self.count += 1

    def act(self, name, *waits, timeout=20, **command):
        """Runs one command; what the page shows in each waited-for element, once all match."""
        self.send(name, waits=[list(w) for w in waits], timeout=timeout, **command)
        got = self.srv.wait_for_report(lambda r: r.get("name") == name, timeout=timeout + 30)
        self.test.assertTrue(got["ok"], "%s: the page shows %r, waited for %r" % (name, got["value"], waits))
        return got["value"]

    def focus_losses(self):
        """How often the page has heard its window lose the focus. Counted rather than ordered:
        the page reports each event on its own request, so reports can reach the server in
        another order than the page sent them."""
        return sum(1 for r in self.srv.reports() if isinstance(r, dict) and r.get("event") == "linux:WindowFocusOut")


class TourTest(ShellTestCase):
    def test_each_section_of_the_tour_on_x11(self):
        self.tour("x11")

    def test_each_section_of_the_tour_on_gnome_wayland(self):
        self.tour("wayland")

    def served_root(self):
        """The demo as it is, its page also loading the test's driver."""
        root = tempfile.mkdtemp(prefix="ruvo-tour-")
        self.addCleanup(shutil.rmtree, root, True)
        for name in os.listdir(DEMO):
            if name != "index.html":
                os.symlink(os.path.join(DEMO, name), os.path.join(root, name))
        with open(os.path.join(DEMO, "index.html")) as f:
            page = f.read()
        self.assertIn("</body>", page)
        with open(os.path.join(root, "index.html"), "w") as f:
            f.write(page.replace("</body>", '<script type="module" src="/driver.js"></script>\n</body>'))
        os.symlink(os.path.join(PAGES, "demo", "driver.js"), os.path.join(root, "driver.js"))
        os.symlink(os.path.join(PAGES, "common"), os.path.join(root, "common"))
        return root

    def answer_dialog(self, desk, drv, title, losses, *keys, text=None, first=()):
        """Answers the dialog the page just opened: on X11 found by its title, on Wayland (where
        no client sees another's windows) once it has taken the focus from the shell's window,
        which had lost it `losses` times before."""
        if desk.wayland:
            wait_until(lambda: drv.focus_losses() > losses, 30, what="the dialog %r taking the focus" % title)
            if first:
                desk.keys(*first)
            if text is not None:
                desk.type_text(text)
            desk.keys(*keys)
            return
        wid = wait_until(lambda: desk.windows(title), 30, what="the dialog %r" % title)[0]
        desk.run(["xdotool", "windowactivate", "--sync", wid])
        if first:
            desk.run(["xdotool", "key", "--delay", "50", *first])
        if text is not None:
            desk.run(["xdotool", "type", "--delay", "20", text])
        desk.run(["xdotool", "key", "--delay", "50", *keys])

    def press(self, desk, drv, element):
        """Presses a button of the page with the real input: a click of the pointer in its middle
        on X11, Return once it has the focus on Wayland (where the test cannot tell where the
        compositor put the window)."""
        if desk.wayland:
            drv.act(element + "-focus", focus=element)
            desk.keys("Return")
            return
        # At zoom 1 the page's pixels are the screen's.
        at = drv.act(element + "-at", ("win-state", "zoom 1.00$"), locate=element)["@at"]
        x, y = desk.geometry(desk.windows("ruvo tour")[0])[:2]
        desk.run(["xdotool", "mousemove", "--sync", str(x + at["x"]), str(y + at["y"]), "click", "1"])

    def choose(self, desk, drv, name, title, button, path, first=()):
        """Opens a file chooser with the page's button, types the path and accepts; what the page
        then shows. Keys typed through the compositor's remote keyboard on a busy machine have
        come out doubled now and then ("neew.txt" for "new.txt"), so on Wayland a path that came
        back other than typed is chosen once more: the check stays exact."""
        for attempt in range(2 if desk.wayland else 1):
            losses = drv.focus_losses()
            drv.act("%s-asked-%d" % (name, attempt), ("dlg-result", ": waiting"), clear=["dlg-result"], click=button)
            self.answer_dialog(desk, drv, title, losses, "Return", first=first, text=path)
            shown = drv.act("%s-%d" % (name, attempt), ("dlg-result", "→"), timeout=30)["dlg-result"]
            if path in shown:
                break
            sys.stderr.write("%s: the chooser answered %r for the typed %r; once more\n" % (name, shown, path))
        return shown

    def tour(self, server):
        root = self.served_root()
        with Desktop(server=server) as desk, DesktopStandins(desk, "--scheme", "1") as portal, \
                DevServer(desk, root=root) as srv:
            fakebin = os.path.join(desk.tmp, "fakebin")
            os.makedirs(fakebin)
            opened = os.path.join(desk.tmp, "opened")
            with open(os.path.join(fakebin, "xdg-open"), "w") as f:
                f.write(FAKE_OPENER.format(record=opened))
            os.chmod(os.path.join(fakebin, "xdg-open"), 0o755)
            shell = self.start_shell(desk, server_url=srv.url("/"),
                                     env={"PATH": fakebin + ":" + desk.env.get("PATH", "/usr/bin:/bin")})
            ready = srv.wait_for_report(lambda r: r.get("name") == "driver-ready", timeout=120)
            self.assertEqual(ready["tour"], "ready")
            drv = Driver(self, srv, root)
            # A short folder: its path is typed into the file choosers key by key.
            files = tempfile.mkdtemp(prefix="t", dir="/tmp")
            self.addCleanup(shutil.rmtree, files, True)
            with open(os.path.join(files, "a.txt"), "w") as f:
                f.write("a")

            with self.subTest("window"):
                drv.act("title", ("win-result", "^title: done$"), set={"win-title": "ruvo tour"},
                        clear=["win-result"], click="win-set-title")
                if not desk.wayland:
                    wait_until(lambda: desk.windows("ruvo tour"), 10, what="the new title")
                # The window's events are logged as they come, the Linux one and its common pair in
                # no fixed order.
                drv.act("size", ("win-result", "^size: done$"), ("win-state", "^600 × 760 · zoom 1.00$"),
                        ("win-events", "linux:WindowDidResize"), ("win-events", "common:WindowDidResize"),
                        set={"win-width": "600", "win-height": "760"}, clear=["win-result", "win-events"],
                        click="win-size")
                if not desk.wayland:
                    self.assertEqual(desk.geometry(desk.windows("ruvo tour")[0])[2:], (600, 760))
                # What the page sees when it asks for a size that is not one.
                got = drv.act("bad-size", ("win-result", "."), set={"win-width": "wide"}, clear=["win-result"],
                              click="win-size")
                self.assertEqual(got["win-result"], "Error: Invalid window call: missing or invalid argument 'width'")
                drv.act("min", ("win-result", "^minimum size: done$"), set={"win-width": "400", "win-height": "300"},
                        clear=["win-result"], click="win-min")
                # A maximum below the window's height takes it down to that height.
                drv.act("max", ("win-result", "^maximum size: done$"), ("win-state", "^600 × 700 ·"),
                        set={"win-width": "640", "win-height": "700"}, clear=["win-result"], click="win-max")
                drv.act("no-max", ("win-result", "^maximum size: done$"), set={"win-width": "0", "win-height": "0"},
                        clear=["win-result"], click="win-max")
                drv.act("maximise", ("win-events", "common:WindowMaximise"), ("win-state", " · maximised$"),
                        ("win-maximise", "^Unmaximise$"), click="win-maximise")
                drv.act("unmaximise", ("win-events", "common:WindowUnMaximise"), ("win-state", "zoom 1.00$"),
                        ("win-maximise", "^Maximise$"), click="win-maximise")
                drv.act("fullscreen", ("win-events", "common:WindowFullscreen"), ("win-state", " · full screen$"),
                        click="win-fullscreen")
                drv.act("unfullscreen", ("win-events", "common:WindowUnFullscreen"), ("win-state", "zoom 1.00$"),
                        ("win-fullscreen", "^Full screen$"), click="win-fullscreen")
                drv.act("zoom-in", ("win-state", "zoom 1.10"), click="win-zoom-in")
                drv.act("zoom-out", ("win-state", "zoom 1.00"), click="win-zoom-out")
                drv.act("centre", ("win-result", "^centre: done$"), clear=["win-result"], click="win-centre")
                drv.act("on-top", ("win-result", "^always on top: on$"), clear=["win-result"], tick="win-on-top")
                if not desk.wayland:
                    wid = desk.windows("ruvo tour")[0]
                    wait_until(lambda: "_NET_WM_STATE_ABOVE" in desk.window_state(wid), 10, what="always on top")
                drv.act("not-on-top", ("win-result", "^always on top: off$"), clear=["win-result"], tick="win-on-top")
                # What the page sees when it calls a method the shell does not have here.
                got = drv.act("unknown-method", ("win-result", "."), clear=["win-result"], click="win-fs-button")
                self.assertEqual(got["win-result"], "Error: Invalid window call: Unknown method 28")

            with self.subTest("dialogs"):
                # This button is pressed as a person would: the pointer on X11, the keyboard
                # through the compositor on Wayland.
                losses = drv.focus_losses()
                self.press(desk, drv, "dlg-question")
                drv.act("question-asked", ("dlg-result", "^Question: waiting"))
                self.answer_dialog(desk, drv, "Question", losses, "Return")  # the default: Yes
                got = drv.act("question", ("dlg-result", "→"), timeout=30)
                self.assertEqual(got["dlg-result"], 'Question → "Yes"')
                wanted = os.path.join(files, "a.txt")
                got = self.choose(desk, drv, "open", "Open files", "dlg-open-many", wanted)
                self.assertEqual(got, 'OpenFile (several) → ["%s"]' % wanted)
                saved = os.path.join(files, "new.txt")
                got = self.choose(desk, drv, "save", "Save as", "dlg-save", saved, first=("ctrl+a",))
                self.assertEqual(got, 'SaveFile → "%s"' % saved)

            with self.subTest("clipboard"):
                drv.act("copy", ("clip-result", "^copied$"), set={"clip-text": "tour clip \u00fc \u2713"},
                        clear=["clip-result"], click="clip-copy")
                drv.act("paste", ("clip-result", '^read back: "tour clip \u00fc \u2713"$'), clear=["clip-result"],
                        click="clip-paste")

            with self.subTest("screens and system"):
                got = drv.act("system", ("screens", "1280 × 1024 at 0, 0 · scale 1 ·"),
                              ("screen-current", "^this window is on "), ("env-summary", "^linux/amd64 · "),
                              ("dark-mode", "^dark$"), ("@theme", "^dark$"))
                self.assertIn("primary", got["screens"])
                self.assertIn("Wayland" if desk.wayland else "X11", got["env-summary"])
                # The desktop switches to light, and the page follows by itself.
                portal.set_scheme(0)
                drv.act("light", ("dark-mode", "^light$"), ("@theme", "^light$"))

            with self.subTest("events"):
                got = drv.act("emit", ("evt-result", "^Emit answered false \\(not cancelled\\)$"),
                              ("evt-log", 'received "tour:ping" data \\{"n":1\\} from window-1'),
                              set={"evt-name": "tour:ping", "evt-data": '{"n": 1}'}, click="evt-emit")

            with self.subTest("secrets, links and quick capture"):
                drv.act("store", ("secret-result", '^stored "tour-token"$'),
                        set={"secret-key": "tour-token", "secret-value": "s3cret"}, clear=["secret-result"],
                        click="secret-store")
                with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "ruvo", "secrets", "tour-token")) as f:
                    self.assertEqual(f.read(), "s3cret")
                drv.act("read", ("secret-result", '^"s3cret"$'), clear=["secret-result"], click="secret-read")
                drv.act("link", ("link-result", "^handed to the desktop's browser$"),
                        set={"link-url": "https://example.org/tour"}, clear=["link-result"], click="link-open")
                wait_until(lambda: os.path.exists(opened), 10, what="the opener")
                with open(opened) as f:
                    self.assertEqual(f.read(), "https://example.org/tour\n")
                got = drv.act("capture", ("capture-result", "^saved as capture-"), hash="#capture",
                              set={"capture-text": "a note"}, clear=["capture-result"], click="capture-save")
                key = got["capture-result"][len("saved as "):]
                with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "ruvo", "secrets", key)) as f:
                    self.assertEqual(f.read(), "a note")

            with self.subTest("reload"):
                drv.send("reload", hash="", click="win-reload")
                again = srv.wait_for_report(lambda r: r.get("name") == "driver-ready" and r["loads"] == 2, 60)
                self.assertEqual(again["tour"], "ready")
                self.assertEqual([r["path"] for r in srv.requests()].count("/"), 2)

            self.assertNotIn("Invalid runtime call", shell.stderr())
            shell.close_window(title="ruvo tour")
            self.assertEqual(shell.wait(), 0, shell.stderr()[-2000:])
