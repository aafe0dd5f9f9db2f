#!/usr/bin/env python3
"""Runs clang-tidy over the translation units of a compile database that lie under the given
folders (or are the given files), some at a time, and fails when any of them has a finding
(.clang-tidy makes every warning an error).

A clean unit is remembered under <build>/tidy-cache by a hash of its preprocessed text (comments
kept, so NOLINT edits count), the .clang-tidy file and the clang-tidy version; a second run only
checks the units whose code changed. A unit with findings is never remembered.

Usage: lint_tidy.py BUILD_DIR JOBS PATH...  (folders or single files)
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys


def preprocess_command(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c":
            continue
        out.append(a)
    return out + ["-E", "-C", "-o", "-"]


def main():
    build, jobs, paths = sys.argv[1], int(sys.argv[2]), [os.path.abspath(p) for p in sys.argv[3:]]

    def wanted(file):
        file = os.path.abspath(file)
        return any(file == p or file.startswith(p + os.sep) for p in paths)

    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if wanted(e["file"])]
    if not entries:
        print(f"clang-tidy: no files under {' '.join(paths)} in {build}/compile_commands.json")
        return 1
    tidy = os.environ.get("CLANG_TIDY", "clang-tidy")
    version = subprocess.run([tidy, "--version"], capture_output=True, text=True, check=True).stdout
    with open(".clang-tidy", "rb") as f:
        config = f.read()
    cache = os.path.join(build, "tidy-cache")
    os.makedirs(cache, exist_ok=True)

    def check(entry):
        pre = subprocess.run(preprocess_command(entry), cwd=entry["directory"], capture_output=True)
        key = None
        if pre.returncode == 0:
            h = hashlib.sha256(version.encode() + config + entry["file"].encode() + pre.stdout)
            key = os.path.join(cache, h.hexdigest())
            if os.path.exists(key):
                return entry["file"], True, ""
        res = subprocess.run([tidy, "-p", build, "--quiet", entry["file"]], capture_output=True, text=True)
        ok = res.returncode == 0
        if ok and key:
            open(key, "w").close()
        # clang-tidy counts the warnings it hid from other headers on standard error; only the
        # findings themselves are of interest.
        return entry["file"], ok, res.stdout + ("" if ok else res.stderr)

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for file, ok, text in pool.map(check, entries):
            if not ok:
                failed.append(file)
                sys.stdout.write(text)
                sys.stdout.flush()
    print(f"clang-tidy: {len(entries)} files, {len(failed)} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
