"""The README's run command in miniature: the shell on the bundled demo UI (web/demo), served by
the stand-in server, with the window a person would see."""

import os

import harness
from harness import Desktop, DevServer, SOURCE_DIR, ShellTestCase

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
