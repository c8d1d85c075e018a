#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the examples of docs/command.md and of the manual page, and holds
each shown output to what the command writes now, so that neither goes
stale. A command is a line "    $ ..."; the indented lines after it are its
output (standard error and standard output together), and a line "..."
first stands for the output before the lines shown, which must end it.
A command shown without output must run, exiting 0, 1 or 3.
Usage: docs_examples.py MAILDPARSE SOURCE_DIR"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def markdown_examples(path):
    """(command, expected output lines or None) of each "    $ " line."""
    examples, current = [], None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("    $ "):
                current = [line[6:], []]
                examples.append(current)
            elif current and line.startswith("    "):
                current[1].append(line[4:])
            else:
                current = None
    return [(command, output or None) for command, output in examples]


def manual_examples(path):
    """The commands between .EX and .EE of a manual page."""
    with open(path, encoding="utf-8") as f:
        page = f.read()
    return [(line.replace("\\-", "-"), None) for block in re.findall(r"^\.EX\n(.*?)^\.EE", page, re.S | re.M)
            for line in block.splitlines()]


def prepare(directory, source):
    """The files the examples name: the samples, and inputs of their own."""
    os.symlink(os.path.join(source, "examples"), os.path.join(directory, "examples"))
    for name in ("overview.txt", "body.txt"):
        os.symlink(os.path.join(source, "examples", name), os.path.join(directory, name))
    with open(os.path.join(source, "examples", "capture.txt"), "rb") as f:
        nul_capture = f.read().rstrip(b"\n").replace(b"\n", b"\0")
    for name in ("replies.bin", "capture.bin"):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(nul_capture)
    with open(os.path.join(directory, "big.txt"), "wb") as f:
        f.write(b"x" * (2 << 20))


def main():
    tool, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    examples = [("docs/command.md", e) for e in markdown_examples(os.path.join(source, "docs", "command.md"))]
    examples += [("tools/maildparse/maildparse.1", e) for e in manual_examples(os.path.join(source, "tools", "maildparse", "maildparse.1"))]
    failures, compared = [], 0
    with tempfile.TemporaryDirectory() as work:
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        os.symlink(tool, os.path.join(bin_dir, "maildparse"))
        run_dir = os.path.join(work, "run")
        os.mkdir(run_dir)
        prepare(run_dir, source)
        environment = {**os.environ, "PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")}
        # Some examples pipe the output into jq; without it they cannot run here.
        has_jq = shutil.which("jq") is not None
        skipped = 0
        for where, (command, expected) in examples:
            if not has_jq and re.search(r"\|\s*jq\b", command):
                skipped += 1
                continue
            done = subprocess.run(["sh", "-c", command], cwd=run_dir, env=environment,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            actual = done.stdout.decode("utf-8", "replace").splitlines()
            if expected is None:
                if done.returncode not in (0, 1, 3):
                    failures.append(f"{where}: '{command}' exited {done.returncode}:\n" + "\n".join(actual))
                continue
            compared += 1
            elided = expected[0] == "..."
            shown = expected[1:] if elided else expected
            if (actual[-len(shown):] if elided else actual) != shown:
                failures.append(f"{where}: '{command}' writes\n" + "\n".join(actual) + "\nwhere it shows\n"
                                + "\n".join(expected))
    print(f"{len(examples) - skipped} documented commands run, {compared} of them with output compared")
    if skipped:
        print(f"{skipped} commands that pipe into jq skipped: jq is not installed")
    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    # A parse that found no example would pass on nothing.
    if compared < 5 or len(examples) < 10:
        print("FAILED: too few examples were found to check anything", file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
