# SPDX-License-Identifier: MIT
# What is installed beside the command (manual, completion) and the golden outputs of the samples.
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from common import setup, HERE, GOLDEN, validated, run, example, write_file


class Installed(unittest.TestCase):
    TOOLS = os.path.join(HERE, "..", "..", "tools", "maildparse")

    def usage_options(self):
        """The options that parse's usage names."""
        _, out, _ = run("parse", "--help")
        return {word.rstrip(",") for line in out.splitlines() for word in line.split() if word.startswith("-")
                and word not in ("-", "--")} - {"--help"}

    @unittest.skipIf(not shutil.which("groff"), "groff is not installed")
    def test_the_manual_renders_without_warnings_and_names_every_option(self):
        done = subprocess.run(["groff", "-man", "-ww", "-Tutf8", os.path.join(self.TOOLS, "maildparse.1")],
                              capture_output=True, timeout=30)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        page = re.sub(".\x08", "", done.stdout.decode("utf-8"))  # without the terminal's bold
        for option in self.usage_options():
            self.assertIn(option, page)

    def completions(self, *words):
        script = (f"source {os.path.join(self.TOOLS, 'maildparse.bash-completion')}; COMP_WORDS=(maildparse {' '.join(words)});"
                  f" COMP_CWORD={len(words)}; _maildparse; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
        done = subprocess.run(["bash", "-c", script], capture_output=True, timeout=30, check=True)
        return done.stdout.decode().split()

    def test_completion_knows_the_commands_options_and_fields(self):
        self.assertEqual(self.completions("p"), ["parse"])
        self.assertEqual(set(self.completions("parse", "-")) - {"--help"}, self.usage_options())
        _, _, err = run("parse", "--field", "x", "--uid", "u")
        named = err.split("the fields are ", 1)[1].split(" (try", 1)[0].replace(", and with --uid also", ",").split(", ")
        self.assertEqual(sorted(self.completions("parse", "--field", "''")), sorted(set(named)))
        self.assertEqual(self.completions("start", "--d"), ["--debug"])

    def test_completion_offers_files_only_where_parse_takes_its_file(self):
        with tempfile.TemporaryDirectory() as d:
            write_file(d, "reply.txt", b"x")
            here = os.path.join(d, "r")
            self.assertEqual(self.completions("parse", here), [here + "eply.txt"])
            self.assertEqual(self.completions("parse", "--json", "--", here), [here + "eply.txt"])
            for words in (("parse", "--uid", here), ("parse", "--uid-hex", here), ("parse", "--max-size", here),
                          ("time", here)):
                self.assertEqual(self.completions(*words), [], words)
        self.assertEqual(self.completions("parse", "--", "-"), [])  # after --, a FILE, not an option
        self.assertEqual(self.completions("time", "''"), [])
        self.assertEqual(self.completions("time", "-"), ["--help"])


# ---- golden outputs: the samples' output in each form, byte for byte ----

GOLDEN_CASES = [
    # name, the arguments before the sample, the sample
    ("overview", [], "overview.txt"),
    ("overview_counters", [], "overview_counters.txt"),
    ("overview_truncated", [], "overview_truncated.txt"),
    ("overview_error", [], "overview_error.txt"),
    ("body", [], "body.txt"),
    ("body_error", [], "body_error.txt"),
    ("capture", ["--lines"], "capture.txt"),
]
GOLDEN_FORMS = [("txt", []), ("json", ["--json"]), ("explain.txt", ["--explain"])]


def golden_outputs():
    """(golden file name, the command's output now) for every case and form."""
    for name, args, sample in GOLDEN_CASES:
        for suffix, form in GOLDEN_FORMS:
            done = subprocess.run([setup.tool, "parse", *args, *form, example(sample)], capture_output=True, timeout=30)
            if done.returncode not in (0, 1, 3):
                raise AssertionError(f"{sample}: exit {done.returncode}: {done.stderr!r}")
            yield f"{name}.{suffix}", done.stdout


class Golden(unittest.TestCase):
    def test_every_sample_in_every_form(self):
        expected = set()
        for name, output in golden_outputs():
            expected.add(name)
            with self.subTest(name):
                with open(os.path.join(GOLDEN, name), "rb") as f:
                    self.assertEqual(output.decode("utf-8"), f.read().decode("utf-8"),
                                     f"run tests/command/golden/update.sh BUILD_DIR if {name} changed on purpose")
                if name.endswith(".json"):
                    for line in output.decode("utf-8").splitlines():
                        validated(line)
        self.assertEqual(set(os.listdir(GOLDEN)) - {"update.sh"}, expected)


def update_golden():
    for name in os.listdir(GOLDEN):
        if name != "update.sh":
            os.remove(os.path.join(GOLDEN, name))
    for name, output in golden_outputs():
        with open(os.path.join(GOLDEN, name), "wb") as f:
            f.write(output)
