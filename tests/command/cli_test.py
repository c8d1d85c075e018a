#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Black-box tests of the maildparse command: exit codes, readable and JSON
output, captures, input handling, the explanation on both platforms, and
the golden outputs of the samples; the tests are in tests/command/cli/, by concern.
Every JSON output is validated against tools/maildparse/maildparse.schema.json.
Usage: cli_test.py MAILDPARSE EXAMPLES_DIR [DROPPING_PLATFORM]
       cli_test.py --update-golden MAILDPARSE EXAMPLES_DIR  (rewrites tests/command/golden)"""
import os
import shlex
import sys
import tempfile
import unittest

CLI_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cli")
sys.path.insert(0, CLI_DIR)
import common  # noqa: E402


def run_tests():
    # The command runs with the small stack of a target's thread; a
    # sanitizer's runtime needs more, and its build sets 0 (no limit).
    stack_kib = os.environ.get("MAILDPARSE_TEST_STACK_KIB", "32")
    with tempfile.TemporaryDirectory() as wrapper_dir:
        if stack_kib != "0":
            common.setup.tool = os.path.join(wrapper_dir, "maildparse")
            with open(common.setup.tool, "w", encoding="utf-8") as wrapper:
                wrapper.write(f"#!/bin/sh\nulimit -s {int(stack_kib)} || exit 125\n"
                              f"exec {shlex.quote(common.setup.real_tool)} \"$@\"\n")
            os.chmod(common.setup.tool, 0o755)
        # Every test_*.py of tests/cli: a module is added by adding its file.
        suite = unittest.defaultTestLoader.discover(CLI_DIR, pattern="test_*.py", top_level_dir=CLI_DIR)
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        if result.testsRun == 0:
            print("no test found in " + CLI_DIR, file=sys.stderr)
            return False
        return result.wasSuccessful()


if __name__ == "__main__":
    updating = sys.argv[1] == "--update-golden"
    arguments = sys.argv[2:] if updating else sys.argv[1:]
    common.setup.real_tool = common.setup.tool = os.path.abspath(arguments[0])
    common.setup.examples = arguments[1]
    common.setup.dropping = arguments[2] if len(arguments) > 2 else ""
    if updating:
        import test_installed
        test_installed.update_golden()
    else:
        sys.exit(0 if run_tests() else 1)
