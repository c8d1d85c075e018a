#!/usr/bin/env python3
"""Black-box tests of the maildparse command: exit codes, readable and JSON
output, input handling. Usage: cli_test.py MAILDPARSE EXAMPLES_DIR"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = ""
EXAMPLES = ""


def run(*args, stdin=b""):
    done = subprocess.run([TOOL, *args], input=stdin, capture_output=True, timeout=30)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def example(name):
    return os.path.join(EXAMPLES, name)


class Parse(unittest.TestCase):
    def test_overview_example_readable(self):
        code, out, _ = run("parse", example("overview.txt"))
        self.assertEqual(code, 0)
        self.assertIn("server:        pop.example.org\n", out)
        self.assertIn("port:          995\n", out)
        self.assertIn("mails:         3\n", out)
        self.assertIn("  UID-1001\t2025-12-22 10:40:00\tread\tother\tBob <bob@example.org>\tLunch on Friday?\n", out)

    def test_overview_example_json(self):
        code, out, _ = run("parse", "--json", example("overview.txt"))
        self.assertEqual(code, 0)
        record = json.loads(out)
        self.assertEqual(record["result"], 1)
        self.assertEqual((record["server"], record["port"], record["user"]), ("pop.example.org", 995, "alice"))
        self.assertEqual((record["number"], record["number_new"], record["number_marked"]), (3, 1, 1))
        self.assertEqual([m["uid"] for m in record["overview"]], ["UID-1001", "UID-1002", "UID-1003"])
        self.assertEqual([m["state_name"] for m in record["overview"]], ["read", "other", "invisible"])
        self.assertEqual(record["overview"][1]["attach"], 2)
        self.assertEqual(record["overview"][0]["date_sec"], 1766400000)
        self.assertIsNone(record["uid"])

    def test_error_reply_from_stdin(self):
        with open(example("overview_error.txt"), "rb") as f:
            code, out, _ = run("parse", "--json", "-", stdin=f.read())
        record = json.loads(out)
        self.assertEqual(code, 0)
        self.assertEqual((record["error"], record["text"]), (503, "try again in 60 s"))

    def test_not_understood_exits_1(self):
        code, out, _ = run("parse", "--json", stdin=b"hello")
        self.assertEqual(code, 1)
        self.assertEqual(json.loads(out)["result"], 0)

    def test_only_one_final_newline_is_dropped(self):
        reply = b"ERROR\toverview\t503\tBusy\tserver:mx,port:1,user:u\tdetail\n\n"
        code, out, _ = run("parse", "--json", stdin=reply)
        self.assertEqual(code, 0)
        self.assertEqual(json.loads(out)["text"], "detail\n")

    def test_nul_byte_warns_and_parses_up_to_it(self):
        reply = b"ERROR\toverview\t503\tBusy\tserver:mx,port:1,user:u\0\tdetail"
        code, out, err = run("parse", "--json", stdin=reply)
        self.assertEqual(code, 0)
        self.assertIn("NUL byte at offset 47", err)
        record = json.loads(out)
        self.assertEqual((record["user"], record["text"]), ("u", "Busy"))

    def test_json_escapes_control_and_invalid_utf8(self):
        reply = b"ERROR\toverview\t503\tBusy\tserver:m\"x\\,port:1,user:\xff\xc3\xa9\x01\x7f"
        code, out, _ = run("parse", "--json", stdin=reply)
        self.assertEqual(code, 0)
        record = json.loads(out)
        self.assertEqual(record["server"], 'm"x\\')
        self.assertEqual(record["user"], "\u00ff\u00e9\u0001\u007f")

    def test_body_example_round_trips_through_json(self):
        with open(example("body.txt"), "rb") as f:
            reply = f.read()[:-1]  # the tool drops the editor's final newline too
        code, out, _ = run("parse", "--json", example("body.txt"))
        self.assertEqual(code, 0)
        record = json.loads(out)
        prefix, body = reply.split(b"</_uid></_mail>\tbody:", 1)
        self.assertEqual(record["uid"], prefix.split(b"<_uid>")[1].decode())
        self.assertEqual(record["text"], body.decode())
        self.assertEqual((record["server"], record["port"], record["user"]), ("pop.example.org", 995, "alice"))
        self.assertEqual((record["result"], record["error"], record["overview"]), (1, 0, []))

    def test_body_readable_shows_uid_and_body(self):
        code, out, _ = run("parse", example("body.txt"))
        self.assertEqual(code, 0)
        self.assertIn("uid:           UID-1001\n", out)
        self.assertIn("text:          Hi Alice,\\n\\nLunch on Friday at noon?\\tThe usual place.", out)

    def test_body_error_gives_1_with_the_code(self):
        code, out, _ = run("parse", "--json", example("body_error.txt"))
        self.assertEqual(code, 1)
        record = json.loads(out)
        self.assertEqual((record["error"], record["user"]), (404, "alice"))
        self.assertEqual(record["text"], "No such mail\tserver:pop.example.org,port:995,user:alice")

    def test_parser_can_be_forced(self):
        with open(example("body.txt"), "rb") as f:
            reply = f.read()
        code, out, _ = run("parse", "--json", "--overview", stdin=reply)
        self.assertEqual((code, json.loads(out)["uid"]), (1, None))
        code, out, _ = run("parse", "--json", "--body", example("overview.txt"))
        self.assertEqual((code, json.loads(out)["server"]), (1, None))

    def test_time_prints_seconds_and_utc_date(self):
        for stamp, expected in (("0", "1136073600 2006-01-01 00:00:00 UTC\n"),
                                ("3158893696", "0 1970-01-01 00:00:00 UTC\n"),
                                ("4294967295", "1136073599 2005-12-31 23:59:59 UTC\n")):
            code, out, _ = run("time", stamp)
            self.assertEqual((code, out), (0, expected), stamp)
        for bad in ("-1", "4294967296", "12x", ""):
            self.assertEqual(run("time", bad)[0], 2, bad)

    def test_usage_errors_exit_2(self):
        for args in (["parse", "--bogus"], ["parse", "a", "b"], ["frobnicate"], [], ["start", "-x"], ["time"]):
            code, _, err = run(*args)
            self.assertEqual(code, 2, args)
            self.assertEqual(err.count("\n"), 1, args)

    def test_unreadable_file_exits_2(self):
        with tempfile.TemporaryDirectory() as d:
            code, _, err = run("parse", os.path.join(d, "missing"))
        self.assertEqual(code, 2)
        self.assertIn("cannot read", err)

    def test_help_lists_commands(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        self.assertIn("parse [--json]", out)


if __name__ == "__main__":
    TOOL, EXAMPLES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
