#!/usr/bin/env python3
"""End-to-end benchmark, side by side: the real shell and the bare engine program (bare_view) show
the same page.html from the stand-in server, the page makes its calls through the runtime library
on the "quarn" scheme, and this script prints one table of medians with the ratio shell / bare.

    python3 bench/page_bench/run.py [--build DIR] [--runs N] [--bare-message-handler] [--control]

Runs alternate (shell, bare, shell, bare, ...), N of each (default 5), each in a fresh process
and behind a fresh stand-in server, on one Xvfb + openbox desktop. It is not a test and never runs
under CTest: timings depend on the machine. The binaries come from RUVO_BIN, RUVOD_DEV_BIN and
BARE_VIEW_BIN, or from the build directory (default: build/ in the source tree).

--bare-message-handler gives the bare program the page's message handler "external" too, which the
shell must have: a diagnosis of how much of the shell's cost is the engine's script VM that the
handler brings into the UI process. The targets are set against the plain bare program.

--control puts the bare program in the shell's place as well: the table then holds the ratio of one
program to itself, which only the machine and the page's sampling move away from 1.000. A row whose
control ratio strays as far as its target allows cannot tell the shell's cost from chance.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))


def peak_rss_kib(pid):
    """The kernel's high-water mark of the process's resident memory (VmHWM), in KiB."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_ids(pids):
    """(pid, start time) of each of these processes that is alive and not a zombie. The start time
    tells a process from a later one the kernel gave the same pid."""
    out = []
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z":
            out.append((pid, fields[19]))
    return out


def wait_until_gone(ids, timeout=15.0):
    """Waits for the processes of a run to end. The engine's web and network processes, their
    sandboxes and the bus proxy outlive the program that started them by one to two seconds, and
    tearing them down takes CPU time from the next run's start-up and first calls."""
    deadline = time.time() + timeout
    while ids and time.time() < deadline:
        ids = [i for i in ids if process_ids([i[0]]) == [i]]
        if ids:
            time.sleep(0.05)


def stop(shell, proc, ids):
    """Ends a run: the shell as a person closes it, the bare program by a signal; then waits until
    every process of the run (engine helpers included) has gone."""
    if shell is not None:
        shell.close_window()
        try:
            shell.wait(15)
        except Exception:
            shell.kill()
    else:
        proc.terminate()
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    wait_until_gone(ids)


def one_run(kind, desk, harness, root, bins, timeout):
    go = os.path.join(root, "go-huge")
    if os.path.exists(go):
        os.unlink(go)
    # The page stores its large values as secrets; on tmpfs their files (which the shell syncs to
    # disk) cost what the bridge costs, not what this machine's disk does.
    config = tempfile.mkdtemp(prefix="ruvo-bench-config-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    env = dict(desk.env, XDG_CONFIG_HOME=config)
    srv = harness.DevServer(desk, root=root)
    # Its report file is named after the object, and a later object may get an earlier one's
    # name: an old file would hand this run the last run's results.
    if os.path.exists(srv.report_path):
        os.unlink(srv.report_path)
    with srv:
        url = srv.url("/page.html")
        started = time.time()
        ids = []
        if kind == "shell":  # "control" runs the bare program in the shell's place
            shell = harness.Shell(desk, server_url=url, env={"XDG_CONFIG_HOME": config})
            proc = shell.proc
        else:
            shell = None
            proc = subprocess.Popen([bins["bare"]] + bins["bare_args"] + [url], env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            first = srv.wait_for_report(lambda r: r["name"] in ("phase1", "error"), timeout=timeout)
            if first["name"] == "error":
                sys.exit("the page failed in the %s: %s" % (kind, first["error"]))
            from harness import descendants  # imported by main() once the environment is set
            procs = [proc.pid] + descendants(proc.pid)
            ids = process_ids(procs)
            own = peak_rss_kib(proc.pid)
            everything = sum(peak_rss_kib(p) for p in procs)
            open(go, "w").close()
            last = srv.wait_for_report(lambda r: r["name"] in ("results", "error"), timeout=timeout)
            if last["name"] == "error":
                sys.exit("the page failed in the %s: %s" % (kind, last["error"]))
        finally:
            stop(shell, proc, ids)
            shutil.rmtree(config, ignore_errors=True)
    return {
        "start to first script (ms)": (first["firstScript"] / 1000 - started) * 1000,
        "start to runtime ready (ms)": (first["ready"] / 1000 - started) * 1000,
        "peak RSS, own process (MB)": own / 1024,
        "peak RSS, all processes (MB)": everything / 1024,
        "sequential call, mean (ms)": first["sequential"]["meanMs"],
        "sequential call, median (ms)": first["sequential"]["medianMs"],
        "sequential call, p99 (ms)": first["sequential"]["p99Ms"],
        "5 x 1000 concurrent (calls/s)": first["concurrent"]["callsPerSecond"],
        "3 MiB request (MB/s)": first["large"]["requestMBps"],
        "3 MiB answer (MB/s)": first["large"]["answerMBps"],
        "64 MB request (MB/s)": last["huge"]["requestMBps"],
        "64 MB answer (MB/s)": last["huge"]["answerMBps"],
    }


# Figure -> target for the ratio shell / bare ("<=" lower is better, ">=" higher is better).
TARGETS = {
    "start to first script (ms)": ("<=", 1.05),
    "start to runtime ready (ms)": ("<=", 1.05),
    "peak RSS, own process (MB)": ("<=", 1.05),
    "peak RSS, all processes (MB)": None,
    "sequential call, mean (ms)": ("<=", 1.10),
    "sequential call, median (ms)": ("<=", 1.10),
    "sequential call, p99 (ms)": ("<=", 1.10),
    "5 x 1000 concurrent (calls/s)": (">=", 0.90),
    "3 MiB request (MB/s)": (">=", 1 / 1.20),
    "3 MiB answer (MB/s)": (">=", 1 / 1.20),
    "64 MB request (MB/s)": None,
    "64 MB answer (MB/s)": None,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"), help="build directory with the binaries")
    # Five: the peak memory of either program moves by 2 to 3 MB from one run to the next, and a
    # median of three still follows a single odd run.
    parser.add_argument("--runs", type=int, default=5, help="runs of each program, alternating")
    parser.add_argument("--only", choices=("shell", "bare"), help="run one program only (for profiling)")
    parser.add_argument("--bare-message-handler", action="store_true",
                        help="register the page's message handler in the bare program too (a diagnosis)")
    parser.add_argument("--control", action="store_true",
                        help="run the bare program in the shell's place too: the benchmark's own noise")
    parser.add_argument("--timeout", type=float, default=600, help="seconds to wait for each phase of the page")
    opts = parser.parse_args()

    # The harness reads these when it is imported.
    os.environ.setdefault("RUVO_BIN", os.path.join(opts.build, "ruvo"))
    os.environ.setdefault("RUVOD_DEV_BIN", os.path.join(opts.build, "ruvod-dev"))
    os.environ.setdefault("BARE_VIEW_BIN", os.path.join(opts.build, "bench", "bare_view"))
    os.environ.setdefault("RUVO_SOURCE_DIR", SOURCE)
    sys.path.insert(0, os.path.join(SOURCE, "tests", "integration"))
    import harness  # noqa: E402

    bins = {"bare": os.environ["BARE_VIEW_BIN"],
            "bare_args": ["--message-handler"] if opts.bare_message_handler else []}
    for var in ("RUVO_BIN", "RUVOD_DEV_BIN", "BARE_VIEW_BIN"):
        if not os.path.exists(os.environ[var]):
            sys.exit("%s not found: %s (build it, or pass --build)" % (var, os.environ[var]))

    first = "control" if opts.control else "shell"
    kinds = [opts.only] if opts.only else [first, "bare"]
    results = {k: [] for k in kinds}
    root = tempfile.mkdtemp(prefix="ruvo-bench-")
    try:
        shutil.copy(os.path.join(HERE, "page.html"), root)
        with harness.Desktop() as desk:
            for i in range(opts.runs):
                for kind in kinds:
                    r = one_run(kind, desk, harness, root, bins, opts.timeout)
                    results[kind].append(r)
                    print("run %d %-5s %s" % (i + 1, kind, ", ".join("%.4g" % v for v in r.values())),
                          file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    load = os.getloadavg()
    print("side by side: shell and bare engine program, medians of %d alternating runs each "
          "(load average %.2f %.2f %.2f, %d cores)" % (opts.runs, *load, os.cpu_count()))
    if opts.bare_message_handler:
        print("(the bare program registers the message handler \"external\" too: a diagnosis, not the targets' floor)")
    print("(sequential calls are timed in batches of 20: the page's clock has 1 ms steps; "
          "median and p99 are of the batches' mean per call)")
    if opts.control:
        print("(control: the bare program runs in the shell's place, so each ratio is the bare program's to itself)")
    print("%-31s %11s %11s %12s  %s" % ("figure", first, "bare", first + "/bare", "target"))
    for name, target in TARGETS.items():
        cells = []
        for kind in (first, "bare"):
            cells.append(statistics.median(r[name] for r in results[kind]) if kind in results else None)
        shell, bare = cells
        ratio = shell / bare if shell is not None and bare else None
        verdict = ""
        if target and ratio is not None:
            op, bound = target
            ok = ratio <= bound if op == "<=" else ratio >= bound
            verdict = "%s %.2f %s" % (op, bound, "met" if ok else "NOT met")
        fmt = lambda v: "%11.3f" % v if v is not None else "%11s" % "-"  # noqa: E731
        print("%-31s %s %s %12s  %s" % (name, fmt(shell), fmt(bare), "%.3f" % ratio if ratio else "-", verdict))


if __name__ == "__main__":
    main()
