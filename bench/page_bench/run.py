#!/usr/bin/env python3
"""End-to-end bridge benchmark: the real shell shows page.html from the stand-in server, the page
makes its bridge calls through the runtime library, and this script prints what it measured.

    python3 bench/page_bench/run.py [--build DIR]

It is not a test and never runs under CTest: timings depend on the machine. The binaries come from
RUVO_BIN and RUVOD_DEV_BIN, or from the build directory (default: build/ in the source tree).
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"), help="build directory with ruvo and ruvod-dev")
    parser.add_argument("--timeout", type=float, default=600, help="seconds to wait for the page's results")
    opts = parser.parse_args()

    # The harness reads these when it is imported.
    os.environ.setdefault("RUVO_BIN", os.path.join(opts.build, "ruvo"))
    os.environ.setdefault("RUVOD_DEV_BIN", os.path.join(opts.build, "ruvod-dev"))
    os.environ.setdefault("RUVO_SOURCE_DIR", SOURCE)
    sys.path.insert(0, os.path.join(SOURCE, "tests", "integration"))
    from harness import Desktop, DevServer, Shell  # noqa: E402

    for var in ("RUVO_BIN", "RUVOD_DEV_BIN"):
        if not os.path.exists(os.environ[var]):
            sys.exit("%s not found: %s (build it, or pass --build)" % (var, os.environ[var]))

    with Desktop() as desk, DevServer(desk, root=HERE) as srv:
        shell = Shell(desk, server_url=srv.url("/page.html"))
        try:
            result = srv.wait_for_report(lambda r: r["name"] in ("results", "error"), timeout=opts.timeout)
        finally:
            shell.close_window()
            try:
                shell.wait(15)
            except Exception:
                shell.kill()

    if result["name"] == "error":
        sys.exit("the page failed: " + result["error"])
    seq, con = result["sequential"], result["concurrent"]
    print("bridge benchmark (page -> quarn: -> shell, runtime library, bound call SecretsService.Backend)")
    print("  sequential   %5d calls   median %8.3f ms/call   %7d calls/s" % (seq["calls"], seq["medianMs"], seq["callsPerSecond"]))
    print("  concurrent   %5d calls   median %8.3f ms latency %6d calls/s  (5 x 1000; rounds %s ms)"
          % (con["calls"], con["medianLatencyMs"], con["callsPerSecond"], ", ".join("%.0f" % r for r in con["roundMs"])))
    print("  3 MB request (chunked Set)   median %8.1f ms  (runs %s)" % (result["request3MB"]["medianMs"],
          ", ".join("%.1f" % r for r in result["request3MB"]["runsMs"])))
    print("  3 MB answer  (streamed Get)  median %8.1f ms  (runs %s)" % (result["answer3MB"]["medianMs"],
          ", ".join("%.1f" % r for r in result["answer3MB"]["runsMs"])))


if __name__ == "__main__":
    main()
