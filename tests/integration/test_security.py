"""What the shell keeps to itself: no secret value in anything it writes besides the secret's
own file, and no key that reaches a file outside the secrets directory."""

import os
import time
import urllib.parse

from harness import Desktop, DevServer, PAGES, ShellTestCase, wait_until


class SecretsStayPrivateTest(ShellTestCase):
    def test_values_never_reach_the_log_and_keys_never_leave_the_directory(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            # Debug lines are compiled out (the threshold is fixed at info), so this is the most
            # the shell ever writes: every info, warning and error line of the run.
            shell = self.start_shell(desk, server_url=srv.url("/security/secrets.html"))
            done = srv.wait_for_report(lambda r: r["name"] == "done", timeout=120)
            steps = {r["name"]: r for r in srv.reports() if isinstance(r, dict) and "ok" in r}
            self.assertTrue(steps["round"]["ok"] and steps["round"]["value"], steps["round"])
            self.assertTrue(steps["chunked"]["ok"] and steps["chunked"]["value"], steps["chunked"])
            self.assertIsNone(shell.proc.poll(), shell.stderr()[-3000:])
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])

            values = done["values"]
            self.assertGreaterEqual(len(values), 20)
            err = shell.stderr()
            # The failing paths were taken and logged, so there was something to leak.
            for line in ("Unable to parse request body as JSON", "expects 2 arguments, got 3",
                         "secrets: key must not be empty", "could not parse argument #1"):
                self.assertIn(line, err)
            written = {"standard error": err}
            for root, _, files in os.walk(desk.tmp):
                for name in files:
                    if "log" in name.lower():
                        with open(os.path.join(root, name), errors="replace") as f:
                            written[os.path.join(root, name)] = f.read()
            for value in values:
                for where, text in written.items():
                    # Even a part of a value would say too much.
                    self.assertNotIn(value[:14], text, "a secret value in " + where)

            secrets = os.path.join(desk.env["XDG_CONFIG_HOME"], "ruvo", "secrets")
            outside = []
            for root, _, files in os.walk(desk.tmp):
                if root.startswith(secrets):
                    continue
                outside += [os.path.join(root, n) for n in files if "outside-" in n]
            self.assertEqual(outside, [], done["keys"])
            # What was stored went into the file of the key's base name, inside.
            stored = [k["key"] for k in done["keys"] if k["outcome"] == "stored"]
            self.assertGreaterEqual(len(stored), 6, done["keys"])
            inside = set(os.listdir(secrets))
            for key in stored:
                self.assertIn(key.rstrip("/").rsplit("/", 1)[-1], inside, key)

class RequestsWithoutCorsTest(ShellTestCase):
    """Requests the engine sends without asking the shell first (element loads, a form post, a
    beacon, an opaque fetch) and requests from a sandboxed frame reach the bridge only from the
    window's own origin."""

    def stored(self, desk):
        secrets = os.path.join(desk.env["XDG_CONFIG_HOME"], "ruvo", "secrets")
        return sorted(os.listdir(secrets)) if os.path.isdir(secrets) else []

    def finish(self, shell):
        self.assertIsNone(shell.proc.poll(), "the shell died:\n" + shell.stderr()[-3000:])
        shell.close_window()
        self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])

    def test_a_foreign_page_stores_nothing(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as own, DevServer(desk, root=PAGES) as other:
            target = other.url("/security/no_cors.html")
            shell = self.start_shell(desk, server_url=own.url("/bridge/goto.html?to=" + target))
            got = other.wait_for_report(lambda r: r["name"] == "no-cors", timeout=60)
            self.assertEqual(got["origin"], other.origin)
            time.sleep(1)
            self.assertEqual(self.stored(desk), [])
            # They reached the shell and were turned away there, not only by the engine.
            refusals = shell.stderr().count("Refused bridge request from foreign origin")
            self.assertGreaterEqual(refusals, 4, shell.stderr()[-3000:])
            self.finish(shell)

    def test_a_sandboxed_frame_of_the_servers_own_page_stores_nothing(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/security/no_cors.html"))
            srv.wait_for_report(lambda r: r["name"] == "no-cors", timeout=60)
            time.sleep(1)
            stored = self.stored(desk)
            self.assertNotIn("sandboxed", stored)
            # The page's own form post and beacon carry its origin and do reach the service.
            self.assertIn("form", stored)
            self.assertIn('origin="null"', shell.stderr())
            self.finish(shell)


class ControlMessagesFromFramesTest(ShellTestCase):
    """Control messages belong to the top frame of the server's page: a frame from another origin
    inside it cannot start a drag or a resize, or send the ready signal early."""

    def test_a_foreign_frame_inside_the_servers_page_is_not_heard(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as own, DevServer(desk, root=PAGES) as other:
            frame = other.url("/security/frame_poster.html").replace("127.0.0.1", "localhost")
            shell = self.start_shell(desk, server_url=own.url("/security/frame_messages.html?frame=" + frame))
            got = other.wait_for_report(lambda r: r["name"] == "frame-posted", timeout=60)
            self.assertEqual(got["where"], "frame")
            self.assertEqual(len(got["posted"]), 4, got)
            self.assertTrue(all(" failed" not in p for p in got["posted"]), got)
            self.assertNotEqual(got["topHandler"], "posted", got)
            # The page's own message is acted on, the frame's four are turned away, and said so
            # once for the page: a frame posting in a loop must not fill the log.
            shell.wait_stderr('unknown resize border: "topmost"', 20)
            ignored = "Ignored control message from a frame inside the page"
            wait_until(lambda: ignored in shell.stderr(), 10, what="the frame's messages ignored")
            time.sleep(0.5)
            err = shell.stderr()
            self.assertEqual(err.count(ignored), 1, err[-3000:])
            self.assertNotIn('unknown resize border: "top"', err)
            self.assertNotIn("unknown message sent via 'invoke' on frontend: \"quarn:hello\"", err)
            self.assertIsNone(shell.proc.poll(), "the shell died:\n" + err[-3000:])
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])

    def test_the_top_page_cannot_learn_the_seal_by_replacing_functions(self):
        # What a foreign page could try when the window shows it at top level, to post as the
        # server's page later from a frame: the seal must reach nothing a page script can see.
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/security/seal_tamper.html"))
            got = srv.wait_for_report(lambda r: r["name"] == "tamper", timeout=60)
            shell.wait_stderr('unknown resize border: "tampered"', 20)
            for text in got["seen"] + [got["source"]]:
                self.assertNotRegex(text, "[0-9a-f]{32}", got)
            self.assertIsNone(shell.proc.poll(), "the shell died:\n" + shell.stderr()[-3000:])
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])


class PagesDoNotWriteTheLogTest(ShellTestCase):
    """What a page posts reaches standard error quoted and cut: it forges no line, sends the
    terminal no escape sequence and makes no line as long as it likes, whether it is the
    server's page, a frame inside it or a foreign page at the top."""

    def test_a_forged_control_message_is_quoted_and_cut_wherever_it_comes_from(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as own, DevServer(desk, root=PAGES) as other:
            foreign = other.url("/security/log_forger.html").replace("127.0.0.1", "localhost")
            shell = self.start_shell(
                desk, server_url=own.url("/security/log_forger.html?frame=%s&next=%s" % (foreign, foreign)))
            own.wait_for_report(lambda r: r["name"] == "forged", timeout=60)
            other.wait_for_report(lambda r: r["name"] == "forged" and r["where"] == "frame", timeout=60)
            other.wait_for_report(lambda r: r["name"] == "forged" and r["where"] == "top", timeout=60)
            for line in ("unknown message sent via 'invoke' on frontend:",
                         "Ignored control message from a frame inside the page",
                         "Ignored control message from a page on another origin"):
                shell.wait_stderr(line, 20)
            err = shell.stderr()
            quoted = r'"quarn:x\n12:00PM ERR FORGED line\x1b]0;TITLE\a\x1b[2Jyyy'
            lines = [l for l in err.splitlines() if quoted in l]
            self.assertEqual(len(lines), 3, err[-3000:])
            for line in lines:
                self.assertRegex(line, r'yyy"\.\.\.\(cut, 100045 bytes\)')
            self.assertNotIn("\x1b", err)
            self.assertNotIn("\x07", err)
            self.assertFalse([l for l in err.splitlines() if l.startswith("12:00PM ERR FORGED")], err[-3000:])
            self.assertLess(max(len(l) for l in err.splitlines()), 2000)
            self.assertIsNone(shell.proc.poll(), "the shell died:\n" + err[-3000:])
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])


class NothingOfTheShellsReachesAForeignPageTest(ShellTestCase):
    """Once the server's page has said it is ready and a link has taken the window to a foreign
    site, that site's page gets none of the shell's scripts: no window event, not the capture
    script of a second launch. The capture script waits for the server's page instead."""

    def test_a_foreign_page_after_the_ready_signal_hears_nothing(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as own, DevServer(desk, root=PAGES) as other:
            back = own.url("/security/leave_for_foreign.html?back=1")
            foreign = other.url("/security/foreign_listener.html").replace("127.0.0.1", "localhost")
            foreign += "?back=" + urllib.parse.quote(back, safe="")
            start = own.url("/security/leave_for_foreign.html?to=" + urllib.parse.quote(foreign, safe=""))
            shell = self.start_shell(desk, server_url=start)
            own.wait_for_report(lambda r: r["name"] == "server-ready", timeout=60)
            other.wait_for_report(lambda r: r["name"] == "foreign-shown", timeout=60)
            second = self.start_shell(desk, server_url=start, args=["--capture"])
            self.assertEqual(second.wait(30), 0, second.stderr())
            shell.wait_stderr("INFO second instance", 10)
            heard = other.wait_for_report(lambda r: r["name"] == "foreign-heard", timeout=30)
            self.assertEqual(heard["heard"], [], heard)
            self.assertEqual(heard["hash"], "", heard)
            # Back on the server's page, the capture script it was meant for runs there.
            got = own.wait_for_report(lambda r: r["name"] == "back", timeout=60)
            self.assertEqual(got["hash"], "#capture", got)
            self.assertIsNone(shell.proc.poll(), "the shell died:\n" + shell.stderr()[-3000:])
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])


class SealPerDocumentTest(ShellTestCase):
    """A foreign page posts control messages as the window leaves it for the server's page. The
    engine runs the foreign page in a process of its own and ends it after the server's page has
    committed, so those messages, sealed by the foreign document, arrive while the server's page
    is shown: they must not be taken as its own."""

    def test_messages_of_a_page_left_behind_are_not_the_next_pages(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as own, DevServer(desk, root=PAGES) as other:
            back = own.url("/security/arrived.html")
            foreign = other.url("/security/late_poster.html").replace("127.0.0.1", "localhost")
            start = own.url("/bridge/goto.html?to=" + urllib.parse.quote(
                foreign + "?back=" + urllib.parse.quote(back, safe=""), safe=""))
            shell = self.start_shell(desk, server_url=start)
            other.wait_for_report(lambda r: r["name"] == "late-poster-shown", timeout=60)
            own.wait_for_report(lambda r: r["name"] == "arrived", timeout=60)
            shell.wait_stderr('frontend: "quarn:arrived-own"', 20)
            time.sleep(2)
            err = shell.stderr()
            self.assertNotIn('frontend: "quarn:late-from-foreign"', err, err[-3000:])
            self.assertIsNone(shell.proc.poll(), "the shell died:\n" + err[-3000:])
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])


if __name__ == "__main__":
    import unittest
    unittest.main()
