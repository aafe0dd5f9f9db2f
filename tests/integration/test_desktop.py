"""The page drives the desktop: clipboard, screens, the application's windows and quitting,
message dialogs and file choosers answered with real key presses, and the web view's answer to
camera and microphone requests. Pages are served by the stand-in on its own origin and reach
the shell through quarn://localhost/quarn/runtime.js."""

import os
import sys
import time
import urllib.parse

from harness import Desktop, DevServer, PAGES, ShellTestCase, reports_by_name, resident_kib, wait_until


class DesktopTestCase(ShellTestCase):
    def dialog(self, desk, title, timeout=30):
        """The X window id of a visible window with this exact title."""
        return wait_until(lambda: desk.windows(title), timeout, what="the window %r" % title)[0]

    def keys(self, desk, wid, *keys):
        desk.run(["xdotool", "windowactivate", "--sync", wid])
        desk.run(["xdotool", "key", "--delay", "50", *keys])

    def click_bottom(self, desk, wid, dx=0):
        """A click at the bottom middle of a dialog, `dx` pixels right of the middle: where its
        centred row of buttons is, above the 24-pixel margin."""
        # Raise it first: stacked dialogs open at the same place, so the click must not land on the
        # one above it.
        desk.run(["xdotool", "windowactivate", "--sync", wid])
        x, y, w, h = desk.geometry(wid)
        desk.run(["xdotool", "mousemove", "--sync", str(x + w // 2 + dx), str(y + h - 24 - 10), "click", "1"])

    def click_until_answered(self, desk, srv, title, name, dx=0, attempts=4):
        """Clicks the dialog's button until the page reports `name`. A dialog that has just been
        mapped may not take a click before its first frame is drawn, and on a loaded machine that
        can be seconds. A click is repeated only while the dialog is still up: once it has gone,
        a second click at the same place would land on whatever is under it."""
        for _ in range(attempts):
            wids = desk.windows(title)
            if not wids:
                break
            self.click_bottom(desk, wids[0], dx)
            try:
                return srv.wait_for_report(lambda r: r["name"] == name, timeout=10)
            except TimeoutError:
                pass
        return srv.wait_for_report(lambda r: r["name"] == name, timeout=30)

    def type_text(self, desk, wid, text):
        desk.run(["xdotool", "windowactivate", "--sync", wid])
        desk.run(["xdotool", "type", "--delay", "20", text])

    def finish(self, shell):
        shell.close_window()
        self.assertEqual(shell.wait(), 0)


class ObjectsTest(DesktopTestCase):
    def test_clipboard_screens_context_menu_and_application(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/desktop/objects.html?quit"))
            srv.wait_for_report(lambda r: r["name"] == "paste-ready", timeout=120)
            if desk.wayland:
                desk.keys("ctrl+v")  # to the shell, which has the focus
            else:
                self.keys(desk, shell.window(), "ctrl+v")
            srv.wait_for_report(lambda r: r["name"] == "done", timeout=60)
            got = reports_by_name(srv.reports())

            with self.subTest("clipboard"):
                self.assertEqual(self.step_value(got, "clipboard-set"), {})
                self.assertEqual(self.step_value(got, "clipboard-text"), "ruvo clip \u00fc \u2713")
                self.assertEqual(self.step_value(got, "paste"), "ruvo clip \u00fc \u2713")
                self.assertEqual(self.step_value(got, "clipboard-number"), "1e+21")

            with self.subTest("screens"):
                # Xvfb has one screen of 1280 x 1024, and so has the compositor: its one virtual
                # monitor, which it names itself.
                screens = self.step_value(got, "screens-all")
                self.assertEqual(len(screens), 1, screens)
                first = screens[0]
                self.assertEqual(list(first), ["ID", "Name", "ScaleFactor", "X", "Y", "Size", "Bounds",
                                               "PhysicalBounds", "WorkArea", "PhysicalWorkArea", "IsPrimary",
                                               "Rotation"])
                self.assertEqual((first["ID"], first["IsPrimary"], first["ScaleFactor"]), ("0", True, 1))
                if desk.wayland:
                    self.assertEqual(first["Name"], "MetaVirtualMonitor")
                self.assertEqual(first["Bounds"], {"X": 0, "Y": 0, "Width": 1280, "Height": 1024})
                self.assertEqual(first["Size"], {"Width": 1280, "Height": 1024})
                work = first["WorkArea"]
                self.assertTrue(0 < work["Width"] <= 1280 and 0 < work["Height"] <= 1024, work)
                self.assertEqual(self.step_value(got, "screens-primary"), first)
                self.assertEqual(self.step_value(got, "screens-index-0"), first)
                self.assertEqual(self.step_value(got, "screens-id-0"), first)
                current = self.step_value(got, "screens-current")
                # The current window's screen is named after the window (id 1) and is not primary.
                self.assertEqual((current["ID"], current["IsPrimary"]), ("1", False))
                self.assertEqual(current["Bounds"], first["Bounds"])
                self.step_failure(got, "screens-index-1", "Error", "Invalid screens call: screen not found at index: 1")
                self.step_failure(got, "screens-id-x", "Error", "Invalid screens call: screen not found: x")

            with self.subTest("context menu"):
                self.assertEqual(self.step_value(got, "context-menu"), {})
                shell.wait_stderr("in window 'window-1': no context menu found for id: \"no-such-menu\"")

            with self.subTest("hide and show"):
                self.assertEqual(self.step_value(got, "hide"), "hidden")
                self.assertEqual(self.step_value(got, "show"), "visible")

            with self.subTest("quit ends the process with 0"):
                self.assertEqual(shell.wait(60), 0)
                self.assertIn("ruvo shell starting", shell.stderr())


class DialogsTest(DesktopTestCase):
    def test_message_dialogs_and_file_choosers(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            folder = os.path.join(desk.tmp, "files")
            os.makedirs(os.path.join(folder, "sub"))
            for name in ("a.txt", "b.txt"):
                with open(os.path.join(folder, name), "w") as f:
                    f.write(name)
            shell = self.start_shell(desk, server_url=srv.url("/desktop/dialogs.html?dir=" + folder))
            if desk.wayland:
                return self.dialogs_from_the_compositors_keyboard(desk, srv, shell, folder)

            def asked(name):
                srv.wait_for_report(lambda r: r["name"] == name + "-asked", timeout=120)

            def answer(name, timeout=30):
                rep = srv.wait_for_report(lambda r: r["name"] == name, timeout=timeout)
                self.assertTrue(rep["ok"], rep)
                return rep["value"]

            asked("question")
            self.keys(desk, self.dialog(desk, "Question one"), "Return")  # the default button has the focus
            self.assertEqual(answer("question"), "No")

            asked("escape")
            self.keys(desk, self.dialog(desk, "Warning two"), "Escape")
            self.assertEqual(answer("escape"), "Keep")

            # Return on a warning whose default is destructive: the first focus is the cancel
            # button, or without one the first button that is not destructive.
            asked("return-cancel")
            self.keys(desk, self.dialog(desk, "Warning two b"), "Return")
            self.assertEqual(answer("return-cancel"), "Keep")
            asked("return-safe")
            self.keys(desk, self.dialog(desk, "Error two c"), "Return")
            self.assertEqual(answer("return-safe"), "Later")

            asked("click")
            # The right one of two buttons.
            self.dialog(desk, "Info three")
            self.click_until_answered(desk, srv, "Info three", "click", dx=20)
            self.assertEqual(answer("click"), "Right")

            asked("closed")
            wid = self.dialog(desk, "Error four")
            desk.run(["wmctrl", "-c", "Error four"])  # the window manager's close: no cancel button, no label
            self.assertEqual(answer("closed"), "")

            asked("nested")
            outer = self.dialog(desk, "Outer five")
            inner = self.dialog(desk, "Inner six")
            # Clicks: with two modal dialogs up, which one takes the keyboard is the window
            # manager's business, not the shell's, and so is which one is on top. The two calls
            # race, so either dialog may be the later modal one that takes the pointer first.
            # They are set apart, so that a click meant for one never lands on the other, and
            # each is clicked until it answers: each must answer its own label, and answering
            # one must leave the other waiting.
            desk.run(["xdotool", "windowmove", "--sync", inner, "40", "40"])
            wait_until(lambda: desk.geometry(inner)[:2] != desk.geometry(outer)[:2], 10, what="the dialogs apart")
            waiting = {"Inner six": "inner", "Outer five": "outer"}
            for _ in range(12):
                if not waiting:
                    break
                for title, name in list(waiting.items()):
                    wids = desk.windows(title)
                    if not wids:
                        continue
                    self.click_bottom(desk, wids[0])
                    try:
                        srv.wait_for_report(lambda r: r["name"] == name, timeout=4)
                    except TimeoutError:
                        continue
                    del waiting[title]
                    for other in waiting.values():
                        self.assertNotIn(other, reports_by_name(srv.reports()))
                    break
            self.assertEqual(waiting, {})
            self.assertEqual(answer("inner"), "Inner")
            self.assertEqual(answer("outer"), "Outer")

            wanted = os.path.join(folder, "b.txt")
            asked("open")
            self.type_text(desk, self.dialog(desk, "Open seven"), wanted)
            self.keys(desk, self.dialog(desk, "Open seven"), "Return")
            self.assertEqual(answer("open"), wanted)

            asked("open-cancel")
            self.keys(desk, self.dialog(desk, "Open eight"), "Escape")
            self.assertEqual(answer("open-cancel"), "")

            asked("open-many-cancel")
            self.keys(desk, self.dialog(desk, "Open nine"), "Escape")
            self.assertIsNone(answer("open-many-cancel"))

            saved = os.path.join(folder, "new.txt")
            asked("save")
            wid = self.dialog(desk, "Save ten")
            self.keys(desk, wid, "ctrl+a")
            self.type_text(desk, wid, saved)
            self.keys(desk, wid, "Return")
            self.assertEqual(answer("save"), saved)

            asked("open-missing-folder")
            self.type_text(desk, self.dialog(desk, "Open eleven"), wanted)
            self.keys(desk, self.dialog(desk, "Open eleven"), "Return")
            self.assertEqual(answer("open-missing-folder"), wanted)

            sub = os.path.join(folder, "sub")
            asked("folder")
            self.type_text(desk, self.dialog(desk, "Open twelve"), sub + "/")
            self.keys(desk, self.dialog(desk, "Open twelve"), "Return")
            self.assertEqual(answer("folder"), sub)

            srv.wait_for_report(lambda r: r["name"] == "done", timeout=30)
            got = reports_by_name(srv.reports())
            self.assertFalse(got["bad-options"]["ok"])
            self.assertTrue(got["bad-options"]["error"].startswith(
                "Invalid dialog call: error parsing dialog options: "), got["bad-options"])
            self.finish(shell)


    def dialogs_from_the_compositors_keyboard(self, desk, srv, shell, folder):
        """The same dialogs on Wayland, where the test can neither find a dialog's window nor
        point at its buttons: keys go through the compositor to the focused window, and the page
        reports the main window's focus moving, which is how the test knows a dialog has the
        keyboard."""

        def focus_left_after(marker):
            """Whether the main window has lost the focus since the page reported `marker`."""
            reports = srv.reports()
            names = [r.get("name") if isinstance(r, dict) else None for r in reports]
            if marker not in names:
                return False
            after = reports[names.index(marker) + 1:]
            return any(r.get("name") == "event" and r.get("event") == "linux:WindowFocusOut" for r in after
                       if isinstance(r, dict))

        def answer(name, *keys, text=None, first=()):
            """Once the page has asked and a dialog has taken the focus from the main window, the
            keys go to the dialog; the page's answer."""
            srv.wait_for_report(lambda r: r["name"] == name + "-asked", timeout=120)
            wait_until(lambda: focus_left_after(name + "-asked"), 30, what="a dialog taking the focus for " + name)
            if first:
                desk.keys(*first)
            if text is not None:
                desk.type_text(text)
            desk.keys(*keys)
            rep = srv.wait_for_report(lambda r: r["name"] == name, timeout=30)
            self.assertTrue(rep["ok"], rep)
            return rep["value"]

        self.assertEqual(answer("question", "Return"), "No")  # the default button has the focus
        self.assertEqual(answer("escape", "Escape"), "Keep")
        # Return on a warning whose default is destructive: the cancel button has the focus.
        self.assertEqual(answer("return-cancel", "Return"), "Keep")
        self.assertEqual(answer("return-safe", "Return"), "Later")
        # The pointer is not driven here: the other of two buttons is reached with Tab.
        self.assertEqual(answer("click", "Tab", "Return"), "Right")
        # The compositor's close (Alt+F4): no cancel button, no label.
        self.assertEqual(answer("closed", "alt+F4"), "")

        # Two dialogs at once: each answers its own label, whichever the compositor focuses.
        # Return goes to the focused one; once it is answered the other takes the focus (a Return
        # that reaches the main window meanwhile does nothing, so it is sent again).
        wait_until(lambda: focus_left_after("nested-asked"), 30, what="the nested dialogs")
        answered = {}
        for _ in range(2):
            for attempt in range(6):
                desk.keys("Return")
                try:
                    wait_until(lambda: len([r for r in srv.reports() if r.get("name") in ("inner", "outer")])
                               > len(answered), 5, what="a nested dialog's answer")
                    break
                except TimeoutError:
                    pass
            answered = {r["name"]: r for r in srv.reports() if r.get("name") in ("inner", "outer")}
        self.assertEqual({k: (r["ok"], r["value"]) for k, r in answered.items()},
                         {"inner": (True, "Inner"), "outer": (True, "Outer")})

        wanted = os.path.join(folder, "b.txt")
        self.assertEqual(answer("open", "Return", text=wanted), wanted)
        self.assertEqual(answer("open-cancel", "Escape"), "")
        self.assertIsNone(answer("open-many-cancel", "Escape"))
        saved = os.path.join(folder, "new.txt")
        self.assertEqual(answer("save", "Return", first=("ctrl+a",), text=saved), saved)
        self.assertEqual(answer("open-missing-folder", "Return", text=wanted), wanted)
        sub = os.path.join(folder, "sub")
        self.assertEqual(answer("folder", "Return", text=sub + "/"), sub)
        srv.wait_for_report(lambda r: r["name"] == "done", timeout=30)
        got = reports_by_name(srv.reports())
        self.assertFalse(got["bad-options"]["ok"])
        self.assertTrue(got["bad-options"]["error"].startswith("Invalid dialog call: error parsing dialog options: "),
                        got["bad-options"])
        self.finish(shell)


class ManyDialogsTest(DesktopTestCase):
    DIALOGS = 300
    SHOWN = 8  # at once, per window
    MAX_RESIDENT_KIB = 600 * 1024

    def test_open_dialogs_hold_no_threads_and_the_window_still_closes(self):
        """Every dialog used to hold a worker thread until the person answered: at the pool's
        cap no call was served any more and closing the window hung. Then every dialog was a
        toolkit window of its own: 300 of them held 2-3 GB and kept a quick call waiting 15-29 s.
        A window shows a few at once; the rest come up in turn, holding nothing but a record."""
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/desktop/many_dialogs.html?n=%d" % self.DIALOGS))
            srv.wait_for_report(lambda r: r["name"] == "asked", timeout=120)
            quick = srv.wait_for_report(lambda r: r["name"] == "quick", timeout=60)
            self.assertTrue(quick["ok"], quick)
            self.assertEqual(quick["value"], "linux")
            timing = srv.wait_for_report(lambda r: r["name"] == "quick-time", timeout=30)
            self.assertEqual(timing["settled"], 0, "no dialog was answered by anybody")
            self.assertLess(timing["seconds"], 3.0, timing)
            # A few dialogs are up and the rest wait, none holding a thread. (On Wayland no client
            # can count another's windows: the page's quick answer and the thread count tell it.)
            if not desk.wayland:
                wait_until(lambda: len(desk.windows("Many dialogs")) == self.SHOWN, 60,
                           what="%d dialogs on the screen" % self.SHOWN)
                time.sleep(1)
                self.assertEqual(len(desk.windows("Many dialogs")), self.SHOWN)
            threads = len(os.listdir("/proc/%d/task" % shell.proc.pid))
            resident = resident_kib(shell.proc.pid)
            print("%d dialogs asked for: a call answered in %.2fs; %d threads; %d KiB resident"
                  % (self.DIALOGS, timing["seconds"], threads, resident), file=sys.stderr)
            self.assertLess(threads, 100)
            self.assertLess(resident, self.MAX_RESIDENT_KIB)
            if not desk.wayland:
                # One answered: the next in line takes its place.
                before = set(desk.windows("Many dialogs"))
                self.keys(desk, sorted(before)[0], "Return")
                got = srv.wait_for_report(lambda r: r["name"] == "settled", timeout=30)
                self.assertLess(got["index"], self.SHOWN, got)
                wait_until(lambda: len(desk.windows("Many dialogs")) == self.SHOWN
                           and set(desk.windows("Many dialogs")) != before, 30, what="the next dialog up")
            # The window closes, and the shell ends with its dialogs still open.
            secrets = os.path.join(desk.env["XDG_CONFIG_HOME"], "ruvo", "secrets")
            os.makedirs(secrets, mode=0o700, exist_ok=True)
            with open(os.path.join(secrets, "dialogs-close"), "w") as f:
                f.write("go")
            srv.wait_for_report(lambda r: r["name"] == "closing", timeout=30)
            self.assertEqual(shell.wait(30), 0, shell.stderr()[-3000:])


class PermissionsTest(DesktopTestCase):
    def test_capture_is_granted_to_the_servers_page_only(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            # The same stand-in under another host name is another origin.
            other = srv.url("/desktop/media.html").replace("127.0.0.1", "localhost")
            shell = self.start_shell(desk, server_url=srv.url("/desktop/media.html?next=" + other),
                                     env={"RUVO_TEST_MOCK_CAPTURE_DEVICES": "1"})
            wait_until(lambda: len([r for r in srv.reports() if r.get("name") == "media"]) >= 2, 120,
                       what="both media reports")
            own, foreign = [r for r in srv.reports() if r.get("name") == "media"][:2]
            self.assertEqual(own["origin"], srv.origin)
            self.assertEqual((own["ok"], own.get("kinds")), (True, ["audio", "video"]), own)
            self.assertNotEqual(foreign["origin"], srv.origin)
            self.assertEqual((foreign["ok"], foreign.get("error")), (False, "NotAllowedError"), foreign)
            self.finish(shell)

    def test_a_foreign_page_navigating_to_the_server_is_still_refused(self):
        # The window follows a link to a foreign page, which starts a navigation to the server and
        # asks for the microphone while that navigation is pending, then stops it: the page asking
        # is the foreign one, whatever address the web view names by then.
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            foreign = srv.base.replace("127.0.0.1", "localhost") + "/security/media_pending.html?server=" + srv.base
            shell = self.start_shell(desk, server_url=srv.url("/bridge/goto.html?to=" + urllib.parse.quote(foreign)),
                                     env={"RUVO_TEST_MOCK_CAPTURE_DEVICES": "1"})
            got = srv.wait_for_report(lambda r: r["name"] == "media-pending", timeout=60)
            self.assertNotEqual(got["origin"], srv.origin)
            # This engine refuses a request made while a navigation is pending before it asks the
            # shell (a TypeError); whichever refuses, no device is handed over.
            self.assertFalse(got["ok"], got)
            self.assertIn(got.get("error"), ("NotAllowedError", "TypeError"), got)
            self.assertTrue(any(r["path"] == "/__hang" for r in srv.requests()), "no navigation to the server")
            self.finish(shell)
