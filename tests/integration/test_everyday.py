"""The window used every day as the person's browser: still signed in after a restart, links that
open a new window go to the desktop's browser, Alt+Left and Alt+Right (and the mouse's side
buttons) step through the history, the desktop's dark style reaches the window and the page,
downloads land in the download folder and are told about, and the shell's own dialogs read well
to a screen reader."""

import json
import os
import signal
import stat
import subprocess
import sys
import time

from harness import Desktop, DesktopStandins, DevServer, HERE, PAGES, ShellTestCase, wait_until

FAKE_OPENER = """#!/bin/sh
# Stand-in for the desktop's opener: records its one argument and exits.
printf '%s\\n' "$1" >> "{record}"
"""

HOME = "/everyday/home.html"


def named(srv, name):
    return [r for r in srv.reports() if isinstance(r, dict) and r.get("name") == name]


def wait_named(srv, name, count=1, timeout=30):
    return wait_until(lambda: len(named(srv, name)) >= count and named(srv, name), timeout,
                      what="%d report(s) %r" % (count, name))[count - 1]


class EverydayTestCase(ShellTestCase):
    def press(self, desk, combo):
        if desk.wayland:
            desk.keys(combo)
        else:
            desk.run(["xdotool", "key", "--delay", "50", combo])

    def press_until(self, desk, combo, srv, name, count, tries=3):
        """Presses `combo` until the page has reported `name` `count` times. A press that a busy
        machine lost is pressed again; each step here is one the history cannot overshoot."""
        for _ in range(tries - 1):
            self.press(desk, combo)
            try:
                return wait_named(srv, name, count, timeout=10)
            except TimeoutError:
                pass
        self.press(desk, combo)
        return wait_named(srv, name, count)

    def click_screen_centre(self, desk):
        """A click in the middle of the screen, inside a window the page has maximised."""
        if desk.wayland:
            desk.click(640, 512)
        else:
            desk.run(["xdotool", "mousemove", "--sync", "640", "512", "click", "1"])

    def fake_opener(self, desk):
        record = os.path.join(desk.tmp, "opened.txt")
        fakebin = os.path.join(desk.tmp, "fakebin")
        os.makedirs(fakebin, exist_ok=True)
        opener = os.path.join(fakebin, "xdg-open")
        with open(opener, "w") as f:
            f.write(FAKE_OPENER.format(record=record))
        os.chmod(opener, 0o755)
        return record, {"PATH": fakebin + ":" + desk.env.get("PATH", "/usr/bin:/bin")}


def read_lines(path):
    try:
        with open(path) as f:
            return [line.rstrip("\n") for line in f]
    except FileNotFoundError:
        return []


class SignInTest(EverydayTestCase):
    def test_a_sign_in_survives_every_way_the_shell_ends(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            def cookie_seen_by_server():
                pages = [r for r in srv.requests() if r["path"] == HOME]
                return pages[-1].get("cookie", "") if pages else None

            # Each way of ending signs in with its own value, so the restart shows that this
            # run's cookie reached the disk, not an earlier one's.
            ends = [
                ("the page quits", "quitpage", "&quit=1"),
                ("the window's close button", "closebutton", ""),
                ("the session ends (SIGTERM)", "sigterm", ""),
            ]
            for how, value, extra in ends:
                with self.subTest(how):
                    shell = self.start_shell(desk, server_url=srv.url(HOME + "?signin=" + value + extra))
                    before = len(named(srv, "signed-in"))
                    wait_named(srv, "signed-in", before + 1, timeout=60)
                    if value == "closebutton":
                        shell.close_window()
                    elif value == "sigterm":
                        shell.signal(signal.SIGTERM)
                    status = shell.wait(30)
                    self.assertEqual(status, -signal.SIGTERM if value == "sigterm" else 0, shell.stderr())

                    loads = len(named(srv, "loaded"))
                    again = self.start_shell(desk, server_url=srv.url(HOME))
                    wait_named(srv, "loaded", loads + 1, timeout=60)
                    self.assertIn("session=" + value, cookie_seen_by_server())
                    again.close_window()
                    self.assertEqual(again.wait(30), 0)

            with self.subTest("the cookie store is the owner's alone"):
                folder = os.path.join(desk.tmp, "data", "ruvo")
                self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(folder, "cookies.sqlite")).st_mode), 0o600)


class LinksTest(EverydayTestCase):
    def test_new_window_requests_go_to_the_browser_and_never_open_a_second_window(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            record, env = self.fake_opener(desk)
            shell = self.start_shell(desk, server_url=srv.url(HOME + "?links=http://outside.invalid"), env=env)
            wait_named(srv, "filled", timeout=60)
            self.assertFalse(wait_named(srv, "popup")["got"])
            time.sleep(0.5)  # the maximised window's first frame

            self.click_screen_centre(desk)
            wait_named(srv, "clicked-one")
            wait_until(lambda: read_lines(record) == ["http://outside.invalid/outside/one"], 15,
                       what="the link handed to the browser")

            self.click_screen_centre(desk)
            self.assertFalse(wait_named(srv, "opened-two")["got"])
            wait_until(lambda: len(read_lines(record)) == 2, 15, what="window.open handed to the browser")
            self.assertEqual(read_lines(record)[1], "https://example.invalid/two?x=1")

            self.click_screen_centre(desk)
            self.assertFalse(wait_named(srv, "opened-file")["got"])
            shell.wait_stderr("Refused to open a new window")
            time.sleep(1)
            self.assertEqual(len(read_lines(record)), 2, "a file address must never reach the browser")
            self.assertEqual(shell.stderr().count("Refused to open a new window"), 1)
            if not desk.wayland:
                self.assertEqual(len(desk.windows()), 1)
            shell.close_window()
            self.assertEqual(shell.wait(30), 0)


class HistoryTest(EverydayTestCase):
    def test_alt_arrows_and_side_buttons_step_through_history_unless_the_page_keeps_the_key(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            port = srv.base.rsplit(":", 1)[1]
            # Another origin on the same server: "localhost" is not "127.0.0.1".
            away = "http://localhost:%s/everyday/away.html?report=%s" % (port, srv.url("/__report"))
            shell = self.start_shell(desk, server_url=srv.url(HOME + "?nav=" + away.replace("&", "%26")))
            wait_named(srv, "away-shown", timeout=60)
            time.sleep(0.5)

            # The first showing of the server's page may end before its pageshow is reported.
            home = len(named(srv, "home-shown"))
            with self.subTest("Alt+Left goes back to the server's page"):
                self.press_until(desk, "alt+Left", srv, "home-shown", home + 1)
                time.sleep(0.5)
            with self.subTest("Alt+Right goes forward again"):
                self.assertEqual(self.press_until(desk, "alt+Right", srv, "away-shown", 2)["shows"], 2)
                time.sleep(0.5)
            with self.subTest("a page that prevents the key's default keeps it"):
                self.press_until(desk, "alt+Left", srv, "away-kept-key", 1)
                time.sleep(2)
                self.assertEqual(len(named(srv, "home-shown")), home + 1)
            if not desk.wayland:
                with self.subTest("the mouse's back button goes back"):
                    shell_window = shell.window()
                    x, y, w, h = desk.geometry(shell_window)
                    desk.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "8"])
                    wait_named(srv, "home-shown", home + 2)
            shell.close_window()
            self.assertEqual(shell.wait(30), 0)


class DarkStyleTest(EverydayTestCase):
    def test_the_window_and_page_follow_the_desktops_colour_scheme_as_it_switches(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv, DesktopStandins(desk, "--scheme", "1") as portal:
            shell = self.start_shell(desk, server_url=srv.url(HOME))
            first = wait_named(srv, "loaded", timeout=60)
            self.assertEqual((first["dark"], first["isDark"]), (True, True))

            portal.set_scheme(2)
            changed = wait_named(srv, "scheme-changed")
            self.assertEqual((changed["dark"], changed["isDark"]), (False, False))
            portal.set_scheme(1)
            changed = wait_named(srv, "scheme-changed", 2)
            self.assertEqual((changed["dark"], changed["isDark"]), (True, True))
            shell.close_window()
            self.assertEqual(shell.wait(30), 0)

    def test_without_a_portal_nothing_changes(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url(HOME))
            first = wait_named(srv, "loaded", timeout=60)
            self.assertEqual((first["dark"], first["isDark"]), (False, False))
            self.assertNotIn("Colour scheme", shell.stderr())
            shell.close_window()
            self.assertEqual(shell.wait(30), 0)


class DownloadTest(EverydayTestCase):
    def test_downloads_land_in_the_download_folder_without_overwriting_and_are_told(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv, \
                DesktopStandins(desk, "--notifications", os.path.join(desk.tmp, "notifications.jsonl")):
            notices = os.path.join(desk.tmp, "notifications.jsonl")
            home = desk.env["HOME"]
            downloads = os.path.join(home, "Downloads")
            with open(os.path.join(desk.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
                f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
            # The person already has a file of that name: it must stay as it is.
            os.makedirs(downloads)
            with open(os.path.join(downloads, "report.txt"), "w") as f:
                f.write("mine\n")

            shell = self.start_shell(desk, server_url=srv.url(HOME + "?download=/everyday/report.txt,/__hang"))
            wait_named(srv, "filled", timeout=60)
            time.sleep(0.5)

            with self.subTest("saved next to an existing file, logged and told"):
                self.click_screen_centre(desk)
                saved = os.path.join(downloads, "report (2).txt")
                shell.wait_stderr("Download saved")
                with open(saved) as f:
                    self.assertEqual(f.read(), "a report from the server\n")
                with open(os.path.join(downloads, "report.txt")) as f:
                    self.assertEqual(f.read(), "mine\n")
                self.assertIn(saved, shell.stderr())
                notice = wait_until(lambda: [json.loads(line) for line in read_lines(notices)], 15,
                                    what="a notification")[0]
                self.assertEqual(notice["summary"], "Download finished")
                self.assertIn("report (2).txt", notice["body"])

            with self.subTest("a download that fails is logged and told"):
                wait_named(srv, "download-clicked")
                self.click_screen_centre(desk)
                wait_named(srv, "download-clicked", 2)
                time.sleep(1)
                srv.proc.terminate()  # the server goes away in the middle of the download
                shell.wait_stderr("Download failed")
                notes = wait_until(lambda: len(read_lines(notices)) >= 2 and read_lines(notices), 15,
                                   what="a second notification")
                self.assertEqual(json.loads(notes[1])["summary"], "Download failed")
            shell.close_window()
            self.assertEqual(shell.wait(30), 0)


class ScreenReaderTest(EverydayTestCase):
    def a11y_tree(self, desk):
        out = subprocess.run([sys.executable, os.path.join(HERE, "a11y_tree.py"), "ruvo"], env=desk.env,
                             capture_output=True, text=True, timeout=60)
        if out.returncode != 0:
            return []
        return [json.loads(line) for line in out.stdout.splitlines()]

    def test_dialogs_read_as_alerts_and_a_screen_reader_is_told_the_page_is_hidden_from_it(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            # The desktop's accessibility bus, whose ScreenReaderEnabled follows the person's setting
            # (kept in memory here, not in a settings database).
            a11y_env = dict(desk.env, GSETTINGS_BACKEND="memory")
            bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=a11y_env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (bus.terminate(), bus.wait(5)))
            # Assistive technology on, as on a desktop with a screen reader.
            shell = self.start_shell(desk, server_url=srv.url(HOME + "?ask=1"),
                                     env={"GTK_A11Y": None, "NO_AT_BRIDGE": None, "GSETTINGS_BACKEND": "memory"})
            wait_named(srv, "loaded", timeout=60)

            # GTK's alert-dialog role reaches the accessibility bus as a dialog.
            def alert(name):
                return [n for n in self.a11y_tree(desk) if n["role"] == "dialog" and n["name"] == name]

            with self.subTest("a message dialog is an alert, named by its title and described by its message"):
                found = wait_until(lambda: alert("Delete the draft?"), 30, what="the dialog as an alert")[0]
                self.assertEqual(found["description"], "The draft cannot be brought back.")
                tree = self.a11y_tree(desk)
                start = tree.index(found)
                inside = []
                for node in tree[start + 1:]:
                    if node["depth"] <= found["depth"]:
                        break
                    inside.append(node)
                self.assertEqual([n for n in inside if n["role"] in ("image", "icon")], [])
                # On Wayland the toolkit's own title bar adds its "Close" button.
                buttons = {n["name"] for n in inside if n["role"] == "push button"} - {"Close"}
                self.assertEqual(buttons, {"Delete", "Keep"})
            with self.subTest("the window has its title"):
                self.assertTrue([n for n in self.a11y_tree(desk) if n["role"] == "frame" and n["name"] == "RUVO"])

            with self.subTest("a screen reader starting is told, once, that the page is hidden from it"):
                subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                                "ScreenReaderEnabled", "<true>"], env=desk.env, check=True, capture_output=True)
                notice = wait_until(lambda: alert("The page cannot be read aloud"), 30, what="the notice")[0]
                self.assertIn("GTK 4.14 or later", notice["description"])
                shell.wait_stderr("The page cannot be read aloud")
                self.assertEqual(shell.stderr().count("The page cannot be read aloud"), 1)
            shell.signal(signal.SIGTERM)
            shell.wait(30)
