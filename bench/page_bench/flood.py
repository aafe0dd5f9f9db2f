#!/usr/bin/env python3
"""A flood of control messages, side by side: the shell and the bare engine program with the same
"external" message handler (bare_view --message-handler) show the flood page of the load test,
which posts N control messages as fast as it can and then makes one quick call. Prints, per run
and as medians, how long that call waited and how much the program's own resident memory grew
from before the flood to after it (each the lowest of a few readings once the program is idle).

    python3 bench/page_bench/flood.py [--build DIR] [--runs N] [--messages N] [--message TEXT]
                                      [--vary [--suffix TEXT]]

It is not a test and never runs under CTest: the figures depend on the machine.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from run import process_ids, stop  # noqa: E402


def settled_rss_kib(pid, seconds=1.5):
    readings = []
    for _ in range(int(seconds / 0.25)):
        time.sleep(0.25)
        with open("/proc/%d/status" % pid) as f:
            readings += [int(l.split()[1]) for l in f if l.startswith("VmRSS:")]
    return min(readings)


def one_run(kind, desk, harness, bare, opts):
    srv = harness.DevServer(desk, root=harness.PAGES)
    if os.path.exists(srv.report_path):
        os.unlink(srv.report_path)
    with srv:
        # The page waits 4 s after its first call, while this reads the memory before the flood.
        query = {"delay": 4000, "messages": opts.messages, "message": opts.message, "suffix": opts.suffix,
                 "vary": 1 if opts.vary else 0}
        url = srv.url("/load/flood.html?" + urllib.parse.urlencode(query))
        if kind == "shell":
            shell = harness.Shell(desk, server_url=url)
            proc = shell.proc
        else:
            shell = None
            proc = subprocess.Popen([bare, "--message-handler", url], env=desk.env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ids = []
        try:
            srv.wait_for_report(lambda r: r.get("name") == "before", timeout=120)
            ids = process_ids([proc.pid] + harness.descendants(proc.pid))
            before = settled_rss_kib(proc.pid)
            flooded = srv.wait_for_report(lambda r: r.get("name") == "flooded", timeout=300)
            after = settled_rss_kib(proc.pid)
        finally:
            stop(shell, proc, ids)
    return {"post (s)": flooded["postSeconds"], "call after (s)": flooded["callSeconds"],
            "RSS growth (MB)": (after - before) / 1024}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"), help="build directory with the binaries")
    parser.add_argument("--runs", type=int, default=3, help="runs of each program, alternating")
    parser.add_argument("--messages", type=int, default=100000)
    parser.add_argument("--message", default="quarn:drag")
    parser.add_argument("--vary", action="store_true", help="number the messages, so that no two are the same")
    parser.add_argument("--suffix", default="", help="text after the number of a numbered message")
    parser.add_argument("--only", choices=("shell", "bare"), help="run one program only (for profiling)")
    opts = parser.parse_args()

    os.environ.setdefault("RUVO_BIN", os.path.join(opts.build, "ruvo"))
    os.environ.setdefault("RUVOD_DEV_BIN", os.path.join(opts.build, "ruvod-dev"))
    os.environ.setdefault("RUVO_SOURCE_DIR", SOURCE)
    bare = os.path.join(opts.build, "bench", "bare_view")
    sys.path.insert(0, os.path.join(SOURCE, "tests", "integration"))
    import harness  # noqa: E402

    kinds = [opts.only] if opts.only else ["shell", "bare"]
    results = {k: [] for k in kinds}
    with harness.Desktop() as desk:
        for i in range(opts.runs):
            for kind in kinds:
                r = one_run(kind, desk, harness, bare, opts)
                results[kind].append(r)
                print("run %d %-5s %s" % (i + 1, kind, ", ".join("%s %.3f" % kv for kv in r.items())),
                      file=sys.stderr, flush=True)
    for kind in kinds:
        keys = results[kind][0].keys()
        print("%-5s median: %s" % (kind, ", ".join("%s %.3f" % (k, statistics.median(r[k] for r in results[kind]))
                                                   for k in keys)))


if __name__ == "__main__":
    main()
