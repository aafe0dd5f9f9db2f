"""What the shell keeps to itself: no secret value in anything it writes besides the secret's
own file, and no key that reaches a file outside the secrets directory."""

import os

from harness import Desktop, DevServer, PAGES, ShellTestCase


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

if __name__ == "__main__":
    import unittest
    unittest.main()
