"""Start-up, the main window and how the process ends, against the real binary."""

import os
import re
import signal
import socket
import time

from harness import Desktop, DevServer, PAGES, ShellTestCase, wait_until

SMOKE = "/common/smoke.html"
EVENTS = "/window/events.html"
START_LINE = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d INFO ruvo shell starting (.*)$", re.M)


def dead_port():
    """A loopback port where nothing listens (bound, then released)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def shell_warnings(text):
    """Format A warning lines."""
    return re.findall(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d WARN .*$", text, re.M)


def events_received(srv):
    return [r["event"] for r in srv.reports() if r.get("name") == "event"]


def window_manager_maximise(desk, on):
    """Maximises or restores the shell's window as the person would, through the window manager:
    on Wayland with the compositor's own keys (Super+Up, Super+Down) to the focused window."""
    if desk.wayland:
        desk.keys("super+Up" if on else "super+Down")
    else:
        desk.run(["wmctrl", "-r", "RUVO", "-b", ("add" if on else "remove") + ",maximized_vert,maximized_horz"])


class FoundationTest(ShellTestCase):
    def test_window_shows_the_server_page_and_closing_ends_with_0(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url(SMOKE))
            srv.wait_for_report(lambda r: r["name"] == "loaded")
            self.assertIn({"kind": "request", "method": "GET", "path": SMOKE}, srv.records())

            if not desk.wayland:
                # On Wayland no other client can measure or find the window, and the compositor
                # places it: the size the page gets there is checked in test_wayland.
                wid = shell.window()
                x, y, width, height = desk.geometry(wid)
                self.assertEqual((width, height), (520, 720))
                # Centred on the 1280x1024 screen: the window manager puts its frame where the
                # shell moved the window, so the frame's corner is at ((1280-520)/2, (1024-720)/2).
                extents = desk.run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"]).stdout
                left, right, top, bottom = (int(v) for v in extents.split("=", 1)[1].split(","))
                self.assertEqual((x - left, y - top), (380, 152))

            line = START_LINE.search(shell.stderr())
            self.assertIsNotNone(line, shell.stderr())
            self.assertEqual(line.group(1), 'version=2.4.0 server=%s server_from=RUVO_SERVER ui="from server"'
                             % srv.url(SMOKE))

            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr())
            if not desk.wayland:
                self.assertEqual(desk.windows(), [])

    def test_window_events_reach_the_page(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url(EVENTS))
            wid = None if desk.wayland else shell.window()
            received = lambda: events_received(srv)

            # Held until the page reported ready, then delivered: the load and the ready handshake.
            for name in ("linux:WindowLoadFinished", "common:WindowShow", "common:WindowRuntimeReady"):
                wait_until(lambda: name in received(), 30, what=name)
            self.assertTrue(all(r.get("data") is None for r in srv.reports() if r.get("name") == "event"))
            self.assertNotIn("common:WindowMaximise", received())

            srv.wait_for_report(lambda r: r["name"] == "listening")
            window_manager_maximise(desk, True)
            wait_until(lambda: "common:WindowMaximise" in received(), 15, what="maximise")
            before = len(received())
            window_manager_maximise(desk, False)
            wait_until(lambda: "common:WindowUnMaximise" in received()[before:], 15, what="un-maximise")
            # The size change arrives debounced, as the Linux event and its common counterpart.
            wait_until(lambda: {"linux:WindowDidResize", "common:WindowDidResize"} <= set(received()[before:]), 15,
                       what="resize events")
            if wid is not None:
                self.assertEqual(desk.geometry(wid)[2:], (520, 720))

            shell.close_window()
            self.assertEqual(shell.wait(), 0)

    def test_second_launch_restores_a_maximised_window(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url(EVENTS))
            srv.wait_for_report(lambda r: r["name"] == "listening")
            window_manager_maximise(desk, True)
            wait_until(lambda: "common:WindowMaximise" in events_received(srv), 15, what="maximised")
            before = len(events_received(srv))
            second = self.start_shell(desk, server_url=srv.url(EVENTS))
            self.assertEqual(second.wait(), 0)
            # The page hears it on both desktops; on X11 the window manager is asked as well.
            wait_until(lambda: "common:WindowUnMaximise" in events_received(srv)[before:], 15, what="restored")
            if not desk.wayland:
                wid = shell.window()
                wait_until(lambda: "MAXIMIZED" not in desk.window_state(wid), 15, what="restored")
                wait_until(lambda: desk.geometry(wid)[2:] == (520, 720), 15, what="normal size")
                self.assertEqual(len(desk.windows()), 1)
            shell.close_window()
            self.assertEqual(shell.wait(), 0)

    def test_edit_shortcuts_run_once_and_reach_the_page(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/window/keys.html"))
            srv.wait_for_report(lambda r: r["name"] == "listening")
            shortcuts = ("ctrl+z", "ctrl+shift+z", "ctrl+1", "ctrl+y")
            if desk.wayland:
                desk.keys(*shortcuts)  # through the compositor, to the shell that has the focus
            else:
                wid = shell.window()
                desk.run(["xdotool", "windowactivate", "--sync", wid])
                for keys in shortcuts:
                    desk.run(["xdotool", "key", keys])  # real key events, as a keyboard sends them
            wait_until(lambda: any(r.get("key") == "y" for r in srv.reports()), 15, what="the last key")
            time.sleep(1)  # room for a wrong extra script to arrive
            reports = srv.reports()
            self.assertEqual([(r["cmd"], r["n"]) for r in reports if r["name"] == "exec"], [("undo", 1), ("redo", 2)])
            # The page gets every key as well; nothing is consumed.
            keys = [r["key"] for r in reports if r["name"] == "keydown"]
            for key in ("z", "Z", "1", "y"):
                self.assertIn(key, keys)
            shell.close_window()
            self.assertEqual(shell.wait(), 0)

    def test_capture_flag_opens_the_capture_fragment(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url(SMOKE), args=["one", "--capture", "two"])
            rep = srv.wait_for_report(lambda r: r["name"] == "loaded")
            self.assertEqual(rep["hash"], "#capture")
            # The start-up line names the server without the fragment.
            self.assertIn("server=%s " % srv.url(SMOKE), shell.stderr())
            shell.close_window()
            self.assertEqual(shell.wait(), 0)

    def test_interrupt_ends_at_once_with_the_signal(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url(SMOKE))
            srv.wait_for_report(lambda r: r["name"] == "loaded")
            if not desk.wayland:
                shell.window()
            time.sleep(1)  # let the start-up lines settle
            before = shell.stderr()
            shell.signal(signal.SIGINT)
            # Killed by SIGINT (a shell reports 130): no handler of our own, no shutdown step.
            self.assertEqual(shell.wait(), -signal.SIGINT)
            self.assertEqual(shell.stderr(), before)

    def test_invalid_server_variable_costs_one_warning_and_falls_through(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            config = os.path.join(desk.env["XDG_CONFIG_HOME"], "ruvo")
            os.makedirs(config)
            path = os.path.join(config, "server")
            with open(path, "w") as f:
                f.write("  %s  \n\n" % srv.url(SMOKE))
            bad = " " + srv.url(SMOKE)  # a leading space makes it invalid
            shell = self.start_shell(desk, server_url=bad)
            srv.wait_for_report(lambda r: r["name"] == "loaded")
            if not desk.wayland:
                shell.window()
            err = shell.stderr()
            warnings = shell_warnings(err)
            self.assertEqual(len(warnings), 1, err)
            self.assertTrue(warnings[0].endswith('WARN invalid RUVO_SERVER, ignoring it value="%s"' % bad), warnings[0])
            line = START_LINE.search(err)
            self.assertIsNotNone(line, err)
            self.assertIn("server=%s server_from=%s " % (srv.url(SMOKE), path), line.group(1))
            shell.close_window()
            self.assertEqual(shell.wait(), 0)

    def test_no_display_is_a_clear_failure(self):
        with Desktop() as desk:
            shell = self.start_shell(desk, server_url="http://127.0.0.1:9/",
                                     env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
            self.assertEqual(shell.wait(30), 1)
            err = shell.stderr()
            self.assertIn("cannot open display", err)
            self.assertNotIn("ruvo shell starting", err)

    def test_dead_dev_server_retries_five_times_then_fails(self):
        with Desktop() as desk:
            url = "http://127.0.0.1:%d" % dead_port()
            started = time.monotonic()
            shell = self.start_shell(desk, server_url="http://127.0.0.1:9/", env={"FRONTEND_DEVSERVER_URL": url})
            self.assertEqual(shell.wait(60), 1)
            elapsed = time.monotonic() - started
            err = shell.stderr()
            self.assertIn("INF Waiting for frontend dev server to start... url=%s" % url, err)
            self.assertEqual(len(re.findall(r"INF Retrying\.\.\.$", err, re.M)), 5, err)
            self.assertIn("unable to connect to frontend server. Please check it is running - "
                          "FRONTEND_DEVSERVER_URL='%s'" % url, err)
            self.assertIn("FATAL", err)
            self.assertGreaterEqual(elapsed, 4.5)  # ten attempts, 500 ms apart
            if not desk.wayland:
                self.assertEqual(desk.windows(), [])


if __name__ == "__main__":
    import unittest
    unittest.main()
