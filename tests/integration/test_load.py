"""The bridge under load in the real engine: the server's page makes a thousand calls at once,
sends ten thousand malformed requests of every shape while a thousand events flow, and then a
hundred thousand calls, between which the shell's resident memory must stay level."""

import os
import sys
import time
import urllib.parse

from harness import Desktop, DevServer, PAGES, ShellTestCase, resident_kib, wait_until

CONCURRENT = 1000
MALFORMED = 10000
EVENTS = 1000
WARM = 20000
CALLS = 100000


def settled_rss(pid, seconds=2.0):
    """The resident size once the shell has been idle for a moment (the lowest of a few readings)."""
    readings = []
    for _ in range(int(seconds / 0.25)):
        time.sleep(0.25)
        readings.append(resident_kib(pid))
    return min(readings)


class LoadTest(ShellTestCase):
    def test_calls_malformed_requests_events_and_memory(self):
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            query = "?concurrent=%d&malformed=%d&events=%d&warm=%d&calls=%d" % (CONCURRENT, MALFORMED, EVENTS, WARM,
                                                                                CALLS)
            shell = self.start_shell(desk, server_url=srv.url("/load/load.html" + query))
            pid = shell.proc.pid

            def alive():
                self.assertIsNone(shell.proc.poll(), "the shell died:\n" + shell.stderr()[-3000:])

            concurrent = srv.wait_for_report(lambda r: r["name"] == "concurrent", timeout=120)
            self.assertEqual((concurrent["calls"], concurrent["right"]), (CONCURRENT, CONCURRENT), concurrent)
            alive()

            bad = srv.wait_for_report(lambda r: r["name"] == "malformed", timeout=300)
            figures = ["%d calls at once: %d right" % (CONCURRENT, concurrent["right"]),
                       "%d malformed requests in %.1fs:" % (MALFORMED, bad["seconds"])]
            figures += ["  %s: %d tried, statuses %s" % (kind, t["tried"], t["statuses"])
                        for kind, t in sorted(bad["byKind"].items())]
            print("\n".join(figures), file=sys.stderr)
            self.assertEqual(sum(t["tried"] for t in bad["byKind"].values()), MALFORMED)
            self.assertEqual(len(bad["byKind"]), 8, bad["byKind"])
            self.assertEqual(bad["noAnswer"], [], "requests the page got no answer to")
            self.assertEqual(bad["tooHigh"], [], "answers of status 500 or more")
            self.assertEqual(bad["byKind"]["unreadable address"]["statuses"], {"500": MALFORMED // 100})
            events = bad["events"]
            self.assertEqual(events["emitFailures"], [])
            self.assertEqual((events["distinct"], events["twice"]), (EVENTS, 0), events)
            self.assertEqual(bad["alive"], 30)
            alive()

            warm = srv.wait_for_report(lambda r: r["name"] == "warm", timeout=300)
            self.assertEqual(warm["right"], WARM, warm)
            before = settled_rss(pid)
            secrets = os.path.join(desk.env["XDG_CONFIG_HOME"], "ruvo", "secrets")
            with open(os.path.join(secrets, "load-go"), "w") as f:
                f.write("go")

            done = srv.wait_for_report(lambda r: r["name"] == "calls", timeout=600)
            self.assertEqual(done["right"], CALLS, done)
            after = settled_rss(pid)
            print("%d calls in %.1fs; resident memory before %d KiB, after %d KiB (%+.2f %%)"
                  % (CALLS, done["seconds"], before, after, 100.0 * (after - before) / before), file=sys.stderr)
            self.assertLessEqual(after, before * 1.05, "resident memory grew by more than 5 %")

            alive()
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])


class FloodTest(ShellTestCase):
    MESSAGES = 100000
    # What the shell keeps of a flood once it has passed: it drops what it cannot handle, so
    # nothing of it is left queued. (While the flood is delivered the engine's own side of a
    # hundred thousand messages comes and goes, some 50 MB here, whatever the shell does.)
    GROWTH_KIB = 20 * 1024
    # The bare engine program with the same message handler answered the call after the same
    # flood in 0.27-1.5 s here (bench/page_bench/flood.py), which is where the comparison with it
    # belongs; the shell took 6-14 s when each message cost its GUI thread a dispatch, and 0.3-2.3 s
    # since. The bound catches that cost coming back, with room for a busy machine.
    CALL_AFTER_S = 4.0

    def flood(self, query):
        """Runs the flood page with `query` and returns the page's figures and the shell's stderr,
        once the shell has answered the call after the flood and stayed within the memory bound."""
        with Desktop() as desk, DevServer(desk, root=PAGES) as srv:
            shell = self.start_shell(desk, server_url=srv.url("/load/flood.html?messages=%d%s" % (self.MESSAGES, query)))
            pid = shell.proc.pid
            before_call = srv.wait_for_report(lambda r: r["name"] == "before", timeout=120)
            self.assertTrue(before_call["ok"], before_call)
            before = settled_rss(pid)
            secrets = os.path.join(desk.env["XDG_CONFIG_HOME"], "ruvo", "secrets")
            os.makedirs(secrets, mode=0o700, exist_ok=True)
            with open(os.path.join(secrets, "flood-go"), "w") as f:
                f.write("go")

            peak, peak_threads = before, 0
            found = []

            def after_reported():
                nonlocal peak, peak_threads
                peak = max(peak, resident_kib(pid))
                peak_threads = max(peak_threads, len(os.listdir("/proc/%d/task" % pid)))
                found[:] = [r for r in srv.reports() if isinstance(r, dict) and r.get("name") == "after"]
                return found

            wait_until(after_reported, 60, interval=0.05, what="the call after the flood")
            after_call = found[0]
            self.assertTrue(after_call["ok"], after_call)
            self.assertEqual(after_call["value"], "linux")
            flooded = srv.wait_for_report(lambda r: r["name"] == "flooded", timeout=30)
            self.assertIsNone(shell.proc.poll(), "the shell died:\n" + shell.stderr()[-3000:])
            after = settled_rss(pid)
            print("%d control messages posted in %.2fs; a call then answered in %.2fs; resident memory before %d KiB, "
                  "at most %d KiB (%+d KiB), after %d KiB (%+d KiB); at most %d threads"
                  % (flooded["posted"], flooded["postSeconds"], flooded["callSeconds"], before, peak, peak - before,
                     after, after - before, peak_threads), file=sys.stderr)
            self.assertLessEqual(after - before, self.GROWTH_KIB, "resident memory grew past the bound")
            err = shell.stderr()
            shell.close_window()
            self.assertEqual(shell.wait(), 0, shell.stderr()[-3000:])
            return flooded, err

    def test_a_page_posting_control_messages_in_a_loop_stays_bounded(self):
        # The same message over and over: one of them is on its way at a time.
        flooded, err = self.flood("")
        self.assertLess(flooded["callSeconds"], self.CALL_AFTER_S, flooded)
        self.assertLessEqual(err.count("too many window messages waiting to be handled"), 5)

    def test_a_page_posting_different_messages_in_a_loop_stays_bounded(self):
        # No two the same (window regions, which this desktop accepts and ignores, so that
        # handling them writes nothing): dropped past the bound with a warning per burst, not a
        # line per message.
        _, err = self.flood("&vary=1&" + urllib.parse.urlencode(
            {"message": 'quarn:non-client-region:{"regions":[],"n":', "suffix": "}"}))
        warnings = err.count("too many window messages waiting to be handled")
        self.assertGreaterEqual(warnings, 1)
        self.assertLessEqual(warnings, 5)

if __name__ == "__main__":
    import unittest
    unittest.main()
