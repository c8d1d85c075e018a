#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Black-box tests of the maildparse command: exit codes, readable and JSON
output, captures, input handling, and the golden outputs of the samples.
Every JSON output is validated against tools/maildparse.schema.json.
Usage: cli_test.py MAILDPARSE EXAMPLES_DIR
       cli_test.py --update-golden MAILDPARSE EXAMPLES_DIR  (rewrites tests/golden)"""
import json
import os
import random
import re
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import unicodedata
import unittest

TOOL = ""
EXAMPLES = ""
MAX_SIZE = 2 ** 63 - 1  # the largest --max-size: half of a 64-bit size_t, on the hosts these tests run on
DROPPING = ""  # a platform library that drops empty pieces, put in front of the command's with LD_PRELOAD
HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "golden")
with open(os.path.join(HERE, "..", "tools", "maildparse.schema.json"), encoding="utf-8") as schema_file:
    SCHEMA = json.load(schema_file)

# The schema keywords this validator knows; any other fails, so that a
# schema cannot use a rule that is silently not checked.
ANNOTATIONS = {"$schema", "$id", "title", "description"}
TYPES = {"object": dict, "array": list, "string": str, "boolean": bool, "null": type(None)}


def schema_errors(value, schema, path="$", whole_object=True):
    """The places where value breaks schema (a subset of JSON Schema); an
    anyOf branch describes a part of an object, not all of its keys."""
    if "$ref" in schema:
        target = SCHEMA
        for key in schema["$ref"].lstrip("#/").split("/"):
            target = target[key]
        return schema_errors(value, target, path)
    unknown = set(schema) - ANNOTATIONS - {"type", "enum", "minimum", "maximum", "required", "properties",
                                           "additionalProperties", "items", "$defs", "anyOf"}
    if unknown:
        raise AssertionError(f"the test's validator does not know the schema keywords {sorted(unknown)}")
    errors = []
    kinds = schema.get("type", [])
    kinds = [kinds] if isinstance(kinds, str) else kinds

    def is_kind(kind):
        if kind == "integer":
            return isinstance(value, int) and not isinstance(value, bool)
        return isinstance(value, TYPES[kind]) and not (kind != "boolean" and isinstance(value, bool))

    if kinds and not any(is_kind(kind) for kind in kinds):
        return [f"{path}: {value!r} is not of type {kinds}"]
    if "enum" in schema and value not in schema["enum"]:
        errors.append(f"{path}: {value!r} is not one of {schema['enum']}")
    if isinstance(value, int) and not isinstance(value, bool):
        if value < schema.get("minimum", value) or value > schema.get("maximum", value):
            errors.append(f"{path}: {value} is out of range")
    if isinstance(value, dict):
        errors += [f"{path}: {key} is missing" for key in schema.get("required", []) if key not in value]
        properties = schema.get("properties", {})
        for key, member in value.items():
            if key in properties:
                errors += schema_errors(member, properties[key], f"{path}.{key}")
            elif "properties" in schema and whole_object:
                # The schema lets a later minor version add keys; the tests
                # hold this version to the keys that the schema names.
                errors.append(f"{path}: {key} is not in the schema")
    if "anyOf" in schema and all(schema_errors(value, branch, path, False) for branch in schema["anyOf"]):
        errors.append(f"{path}: matches none of {[b.get('description', b) for b in schema['anyOf']]}")
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            errors += schema_errors(item, schema["items"], f"{path}[{i}]")
    return errors


def validated(line):
    """One JSON output line, parsed, after checking it against the schema."""
    record = json.loads(line)
    errors = schema_errors(record, SCHEMA)
    if errors:
        raise AssertionError("the output breaks tools/maildparse.schema.json:\n" + "\n".join(errors))
    return record


def run(*args, stdin=b""):
    done = subprocess.run([TOOL, *args], input=stdin, capture_output=True, timeout=30)
    out = done.stdout.decode("utf-8")
    if "--json" in args and "--help" not in args:
        for line in out.splitlines():
            validated(line)
    return done.returncode, out, done.stderr.decode("utf-8")


def run_fds(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, close=(), limit=None):
    """Runs the tool with the given descriptors; close names descriptors to
    close in the child, limit an address-space limit in bytes."""
    def prepare():
        for fd in close:
            os.close(fd)
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    done = subprocess.run([TOOL, *args], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          preexec_fn=prepare, timeout=60)
    return done.returncode, done.stderr.decode("utf-8")


def example(name):
    return os.path.join(EXAMPLES, name)


class Parse(unittest.TestCase):
    def test_overview_example_readable(self):
        code, out, _ = run("parse", example("overview.txt"))
        self.assertEqual(code, 0)
        self.assertIn('server:        "pop.example.org"\n', out)
        self.assertIn("port:          995\n", out)
        self.assertIn("mails:         3\n", out)
        self.assertIn('  "UID-1001"\t2025-12-22 10:40:00\tread\tother\t"Bob <bob@example.org>"\t"Lunch on Friday?"\n', out)

    def test_overview_example_json(self):
        code, out, _ = run("parse", "--json", example("overview.txt"))
        self.assertEqual(code, 0)
        record = validated(out)
        self.assertEqual(record["result"], 1)
        self.assertEqual((record["server"], record["port"], record["user"]), ("pop.example.org", 995, "alice"))
        self.assertEqual((record["number"], record["number_new"], record["number_marked"]), (3, 1, 1))
        self.assertEqual([m["uid"] for m in record["overview"]], ["UID-1001", "UID-1002", "UID-1003"])
        self.assertEqual([m["state_name"] for m in record["overview"]], ["read", "other", "invisible"])
        self.assertEqual(record["overview"][1]["attach"], 2)
        self.assertEqual(record["overview"][0]["date_sec"], 1766400000)
        self.assertIsNone(record["uid"])

    def test_the_schema_refuses_whole_without_result_1_and_numbers_past_32_bits(self):
        _, out, _ = run("parse", "--json", example("overview.txt"))
        record = validated(out)
        for change in ({"result": 0}, {"number": 2 ** 31}, {"error": -2 ** 31 - 1}, {"port": 65536}):
            with self.subTest(change=change):
                self.assertTrue(schema_errors({**record, **change}, SCHEMA))
        self.assertEqual(schema_errors({**record, "result": 0, "whole": False}, SCHEMA), [])

    def test_error_reply_from_stdin(self):
        with open(example("overview_error.txt"), "rb") as f:
            code, out, _ = run("parse", "--json", "-", stdin=f.read())
        record = validated(out)
        self.assertEqual(code, 3)  # the daemon's error reply
        self.assertEqual((record["error"], record["text"]), (503, "try again in 60 s"))

    def test_not_understood_exits_1(self):
        code, out, _ = run("parse", "--json", stdin=b"hello")
        self.assertEqual(code, 1)
        self.assertEqual(validated(out)["result"], 0)

    def test_only_one_final_newline_is_dropped(self):
        reply = b"ERROR\toverview\t503\tBusy\tserver:mx,port:1,user:u\tdetail\n\n"
        code, out, _ = run("parse", "--json", stdin=reply)
        self.assertEqual(code, 3)
        self.assertEqual(validated(out)["text"], "detail\n")

    def test_a_bodys_final_newline_stays_in_every_form(self):
        reply = b"OK\tbody\tserver:mx,port:1,user:u\tinfo:<_mail><_uid>7</_uid></_mail>\tbody:line\n\n"
        for forced in ([], ["--body"]):
            code, out, _ = run("parse", "--json", *forced, stdin=reply)
            self.assertEqual((code, validated(out)["text"]), (0, "line\n\n"))
            done = subprocess.run([TOOL, "parse", *forced, "--field", "text"], input=reply, capture_output=True)
            self.assertEqual((done.returncode, done.stdout), (0, b"line\n\n"))

    def test_nul_byte_warns_and_parses_up_to_it(self):
        # The bytes after it never reach the library: understood only in part.
        reply = b"ERROR\toverview\t503\tBusy\tserver:mx,port:1,user:u\0\tdetail"
        code, out, err = run("parse", "--json", stdin=reply)
        self.assertEqual(code, 3)
        self.assertEqual(err, "maildparse: warning: (standard input): the reply holds a NUL byte at offset 47; "
                              "parsing up to it\n")
        record = validated(out)
        self.assertEqual((record["user"], record["text"], record["whole"]), ("u", "Busy", False))
        code, out, err = run("parse", "--strict", "--quiet", "--json", "--explain", stdin=reply)
        self.assertEqual((code, err), (1, ""))
        self.assertEqual(validated(out)["explain"]["ignored"],
                         [{"what": "the bytes after a NUL byte", "offset": 47, "read_differently": False}])

    def test_json_escapes_control_and_invalid_utf8(self):
        reply = b"ERROR\toverview\t503\tBusy\tserver:m\"x\\,port:1,user:\xff\xc3\xa9\x01\x7f"
        code, out, _ = run("parse", "--json", stdin=reply)
        self.assertEqual(code, 3)
        record = validated(out)
        self.assertEqual(record["server"], 'm"x\\')
        self.assertEqual(record["user"], "\u00ff\u00e9\u0001\u007f")

    def test_body_example_round_trips_through_json(self):
        with open(example("body.txt"), "rb") as f:
            reply = f.read()  # a body is every byte to the end, its final newline too
        code, out, _ = run("parse", "--json", example("body.txt"))
        self.assertEqual(code, 0)
        record = validated(out)
        prefix, body = reply.split(b"</_uid></_mail>\tbody:", 1)
        self.assertEqual(record["uid"], prefix.split(b"<_uid>")[1].decode())
        self.assertEqual(record["text"], body.decode())
        self.assertEqual((record["server"], record["port"], record["user"]), ("pop.example.org", 995, "alice"))
        self.assertEqual((record["result"], record["error"], record["overview"]), (1, 0, []))

    def test_body_readable_shows_uid_and_body(self):
        code, out, _ = run("parse", example("body.txt"))
        self.assertEqual(code, 0)
        self.assertIn('uid:           "UID-1001"\n', out)
        self.assertIn('text:          "Hi Alice,\\n\\nLunch on Friday at noon?\\tThe usual place.', out)

    def test_body_error_exits_3_with_the_code(self):
        code, out, _ = run("parse", "--json", example("body_error.txt"))
        self.assertEqual(code, 3)
        record = validated(out)
        self.assertEqual((record["error"], record["user"]), (404, "alice"))
        self.assertEqual(record["text"], "No such mail\tserver:pop.example.org,port:995,user:alice")

    def test_parser_can_be_forced(self):
        with open(example("body.txt"), "rb") as f:
            reply = f.read()
        code, out, _ = run("parse", "--json", "--overview", stdin=reply)
        self.assertEqual((code, validated(out)["uid"]), (1, None))
        code, out, _ = run("parse", "--json", "--body", example("overview.txt"))
        self.assertEqual((code, validated(out)["server"]), (1, None))

    def test_time_prints_seconds_and_utc_date(self):
        for stamp, expected in (("0", "1136073600 2006-01-01 00:00:00 UTC\n"),
                                ("3158893696", "0 1970-01-01 00:00:00 UTC\n"),
                                ("4294967295", "1136073599 2005-12-31 23:59:59 UTC\n")):
            code, out, _ = run("time", stamp)
            self.assertEqual((code, out), (0, expected), stamp)
        for bad in ("-1", "4294967296", "12x", ""):
            self.assertEqual(run("time", bad)[0], 2, bad)

    def test_usage_errors_exit_2(self):
        for args in (["parse", "--bogus"], ["parse", "a", "b"], ["frobnicate"], [], ["start", "-x"], ["time"],
                     ["parse", "--max-size", "0"], ["parse", "--max-size=1k"], ["parse", "--max-size"],
                     ["start", "now"]):
            code, _, err = run(*args)
            self.assertEqual(code, 2, args)
            self.assertEqual(err.count("\n"), 1, args)

    def test_max_size_takes_its_largest_value(self):
        self.assertEqual(run("parse", f"--max-size={MAX_SIZE}", stdin=b"x")[0], 1)

    def test_usage_errors_help(self):
        # Each names what was wrong: the value given, or the nearest known word.
        for args, message in [
                (["parse", "--jsno"], "parse: unknown option '--jsno'; did you mean '--json'?"),
                (["parse", "--max-sise=1K"], "parse: unknown option '--max-sise'; did you mean '--max-size'?"),
                (["parse", "--xyzzy"], "parse: unknown option '--xyzzy' (try"),
                (["start", "--debgu"], "start: unknown option '--debgu'; did you mean '--debug'?"),
                (["prase"], "unknown command 'prase'; did you mean 'parse'?"),
                (["parse", "--max-size", "12X"], "--max-size needs a number of bytes from 1 to "
                                                 f"{MAX_SIZE}, or one with K, M or G, not '12X'"),
                (["parse", "--max-size=0"], "not '0'"),
                (["parse", f"--max-size={MAX_SIZE + 1}"], f"from 1 to {MAX_SIZE}, or one with K, M or G, not '{MAX_SIZE + 1}'"),
                (["parse", "--max-size=" + "9" * 20], "not '" + "9" * 20 + "'"),
                # suggestions: two edits away, or a swap of neighbours
                (["parse", "--jsn"], "did you mean '--json'?"),
                (["parse", "--exlpain"], "did you mean '--explain'?"),
                (["parse", "--strcit"], "did you mean '--strict'?"),
                (["parse", "--uidhex"], "did you mean '--uid-hex'?"),
                (["parse", "--json=1"], "parse: the option '--json' takes no value"),
                (["parse", "--explain=yes"], "parse: the option '--explain' takes no value"),
                (["parse", "-z=1"], "parse: the option '-z' takes no value"),
                (["parse", "--uid-hex", "4"], "--uid-hex needs pairs of hex digits, none of them 00, not '4'"),
                (["parse", "--uid-hex=4100"], "not '4100'"),
                (["parse", "--uid", "a", "--uid-hex", "41"], "a UID is given once, by --uid or by --uid-hex"),
                (["time", "4294967296"], "time: STAMP must be a number from 0 to 4294967295, not '4294967296'")]:
            with self.subTest(args=args):
                code, _, err = run(*args)
                self.assertEqual(code, 2)
                self.assertIn(message, err)

    def test_help_lists_commands(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        self.assertIn("parse [OPTION...]", out)


class BadInputAndOutput(unittest.TestCase):
    """What cannot be read or written: one line on standard error, exit 2."""

    def test_table(self):
        overview = example("overview.txt")
        with tempfile.TemporaryDirectory() as d:
            eleven = os.path.join(d, "eleven")
            with open(eleven, "wb") as f:
                f.write(b"hello world")
            nul = os.path.join(d, "nul")
            with open(nul, "wb") as f:
                f.write(b"ERROR\toverview\t503\tBusy\tserver:mx,port:1,user:u\0\tdetail")
            read_end, write_end = os.pipe()
            os.close(read_end)
            rows = [
                # name, args, descriptors, exit status, standard error
                ("directory", ["parse", d], {}, 2, f"maildparse: cannot read '{d}': Is a directory\n"),
                ("directory on stdin", ["parse"], {"stdin": d}, 2, "maildparse: cannot read (standard input): Is a directory\n"),
                ("missing file", ["parse", eleven + "x"], {}, 2,
                 f"maildparse: cannot read '{eleven}x': No such file or directory\n"),
                ("unreadable file", ["parse", "/proc/self/mem"], {}, 2,
                 # The C library's words for EIO: glibc's, then musl's.
                 ("maildparse: cannot read '/proc/self/mem': Input/output error\n",
                  "maildparse: cannot read '/proc/self/mem': I/O error\n")),
                ("closed stdin", ["parse"], {"close": (0,)}, 2, "maildparse: cannot read (standard input): Bad file descriptor\n"),
                ("over --max-size", ["parse", "--max-size", "10", eleven], {}, 2,
                 f"maildparse: cannot read '{eleven}': larger than --max-size (10 bytes)\n"),
                ("at --max-size", ["parse", "--max-size=11", eleven], {}, 1, ""),
                ("over --max-size on stdin", ["parse", "--max-size", "10"], {"stdin": eleven}, 2,
                 "maildparse: cannot read (standard input): larger than --max-size (10 bytes)\n"),
                ("endless input", ["parse", "--max-size", "100000", "/dev/zero"], {}, 2,
                 "maildparse: cannot read '/dev/zero': larger than --max-size (100000 bytes)\n"),
                ("closed stdin, a capture", ["parse", "-z"], {"close": (0,)}, 2,
                 "maildparse: cannot read (standard input): reply 1: Bad file descriptor\n"),
                ("NUL byte", ["parse", nul], {}, 3,
                 f"maildparse: warning: {nul}: the reply holds a NUL byte at offset 47; parsing up to it\n"),
                ("full device", ["parse", overview], {"stdout": "/dev/full"}, 2,
                 "maildparse: write error: No space left on device\n"),
                ("closed stdout", ["parse", overview], {"close": (1,)}, 2,
                 "maildparse: write error: Bad file descriptor\n"),
                # A closed pipe ends the command quietly, by SIGPIPE, as it ends ls or seq.
                ("broken pipe", ["parse", overview], {"stdout": write_end}, -signal.SIGPIPE, ""),
                ("help to full device", ["--help"], {"stdout": "/dev/full"}, 2,
                 "maildparse: write error: No space left on device\n"),
            ]
            try:
                for name, args, fds, status, message in rows:
                    with self.subTest(name):
                        opened = []
                        kwargs = {}
                        for which in ("stdin", "stdout"):
                            target = fds.get(which)
                            if isinstance(target, str):
                                opened.append(os.open(target, os.O_RDONLY if which == "stdin" else os.O_WRONLY))
                                kwargs[which] = opened[-1]
                            elif target is not None:
                                kwargs[which] = target
                        try:
                            code, err = run_fds(args, close=fds.get("close", ()), **kwargs)
                        finally:
                            for fd in opened:
                                os.close(fd)
                        self.assertEqual(code, status)
                        self.assertIn(err, message if isinstance(message, tuple) else (message,))
            finally:
                os.close(write_end)

    def test_out_of_memory_is_a_message(self):
        with tempfile.TemporaryDirectory() as d:
            big = os.path.join(d, "big")
            with open(big, "wb") as f:
                f.truncate(1 << 30)  # sparse: costs no disk
            code, err = run_fds(["parse", "--max-size", str(2 << 30), big], limit=512 << 20)
        if "Sanitizer" in err:
            self.skipTest("a sanitizer runtime cannot start under an address-space limit")
        self.assertEqual((code, err), (2, "maildparse: out of memory\n"))


class Readable(unittest.TestCase):
    def test_terminal_controls_are_escaped(self):
        # raw C1 (0x9b is CSI), C1 as UTF-8, bidirectional overrides and
        # isolates, C0 and DEL, a byte that is not UTF-8, quotes and backslash
        reply = ("ERROR\toverview\t503\tBusy\tserver:a\x9b31m,port:1,user:\u009b\u202e\u2066\u200e\u200f\u2069"
                 "\tx\x1b[2J\x7f\"\\\u00e9\u202a\u202d").encode("utf-8").replace(b"\xc2\x9b31m", b"\x9b31m", 1)
        code, out, _ = run("parse", stdin=reply + b"\xff")
        self.assertEqual(code, 3)
        self.assertIn('server:        "a\\x9b31m"\n', out)
        self.assertIn('user:          "\\u009b\\u202e\\u2066\\u200e\\u200f\\u2069"\n', out)
        self.assertIn('text:          "x\\x1b[2J\\x7f\\"\\\\\u00e9\\u202a\\u202d\\xff"\n', out)
        self.assertTrue(all(c == "\n" or c == "\t" or " " <= c < "\x7f" or c == "\u00e9" for c in out), out)

    def test_escape_table(self):
        # bytes of a user name, the readable form, the JSON members as written:
        # what steers a terminal is escaped in both, and bytes that are not
        # UTF-8 get a hex sibling, as their JSON string cannot give them back
        rows = [("\u2067".encode(), "\\u2067", '"user":"\\u2067"'), ("\u2068".encode(), "\\u2068", '"user":"\\u2068"'),
                ("\u009f".encode(), "\\u009f", '"user":"\\u009f"'), ("\u2028".encode(), "\\u2028", '"user":"\\u2028"'),
                ("\u202e".encode(), "\\u202e", '"user":"\\u202e"'), (b"\x1f", "\\x1f", '"user":"\\u001f"'),
                (b"\xc0\xaf", "\\xc0\\xaf", '"user":"\\u00c0\\u00af","user_hex":"c0af"'),  # an overlong '/'
                (b"\xed\xa0\x80", "\\xed\\xa0\\x80", '"user":"\\u00ed\\u00a0\\u0080","user_hex":"eda080"'),  # a surrogate
                (b"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",  # past U+10FFFF
                 '"user":"\\u00f4\\u0090\\u0080\\u0080","user_hex":"f4908080"'),
                ("é".encode(), "é", '"user":"é"'), ("\U0001f600".encode(), "\U0001f600", '"user":"\U0001f600"'),
                (b"\x7f", "\\x7f", '"user":"\\u007f"'), (b"a\\b", "a\\\\b", '"user":"a\\\\b"')]
        for name, readable, json_members in rows:
            with self.subTest(name=name):
                reply = b"ERROR\toverview\t503\tBusy\tserver:mx,port:1,user:" + name
                _, out, _ = run("parse", stdin=reply)
                self.assertIn(f'user:          "{readable}"\n', out)
                _, out, _ = run("parse", "--json", stdin=reply)
                self.assertIn(f'{json_members},"number"', out)
                record = validated(out)
                self.assertEqual(bytes.fromhex(record["user_hex"]) if "user_hex" in record
                                 else record["user"].encode(), name)

    def test_more_terminal_controls_are_escaped(self):
        reply = "ERROR\toverview\t503\tBusy\tserver:a\u061cb\u2028c\u2029d,port:1,user:u".encode()
        code, out, _ = run("parse", stdin=reply)
        self.assertIn('server:        "a\\u061cb\\u2028c\\u2029d"\n', out)

    def test_null_and_the_text_null_differ(self):
        code, out, _ = run("parse", stdin=b"ERROR\toverview\t503\t(null)\tserver:(null),port:1,user:u")
        self.assertEqual(code, 3)
        self.assertIn('server:        "(null)"\n', out)
        self.assertIn("uid:           (null)\n", out)

    def test_date_out_of_range(self):
        with open(example("overview.txt"), "rb") as f:
            reply = f.read().replace(b">1766400000<", b">99999999999999999<")
        code, out, _ = run("parse", stdin=reply)
        self.assertEqual(code, 0)
        self.assertIn('  "UID-1001"\t(out of range)\tread', out)
        code, out, _ = run("parse", "--json", stdin=reply)
        mail = validated(out)["overview"][0]
        self.assertEqual((mail["date_sec"], mail["date"]), (99999999999999999, None))


    def test_dates_either_side_of_the_fast_path(self):
        # Years 1970 to 9999 are formatted without gmtime; the rest with it.
        rows = [(0, "1970-01-01 00:00:00"), (951782400, "2000-02-29 00:00:00"),
                (951868799, "2000-02-29 23:59:59"), (4107542399, "2100-02-28 23:59:59"),
                (4107542400, "2100-03-01 00:00:00"), (253402300799, "9999-12-31 23:59:59"),
                (253402300800, "10000-01-01 00:00:00"), (-1, "1969-12-31 23:59:59"),
                (-62135596800, "0001-01-01 00:00:00")]
        mails = "".join(f"<_mail><_from>f</_from><_subject>s</_subject><_uid>{n}</_uid><_date_sec>{seconds}"
                        f"</_date_sec><_state>new</_state><_attach>no</_attach>" for n, (seconds, _) in enumerate(rows))
        reply = ("OK\toverview\tserver:mx,port:995,user:u1\tnumber:1\tnumber_new:0\tnumber_marked:0\tlist:" + mails).encode()
        code, out, _ = run("parse", "--json", stdin=reply)
        self.assertEqual(code, 0)
        self.assertEqual([(m["date_sec"], m["date"]) for m in validated(out)["overview"]], rows)


class Options(unittest.TestCase):
    def test_version_and_help(self):
        code, out, _ = run("--version")
        self.assertEqual(code, 0)
        self.assertRegex(out, r"^maildparse \d+\.\d+\.\d+\n$")
        for command, synopsis in (("parse", "usage: maildparse parse [OPTION...]"),
                                  ("start", "usage: maildparse start [--debug]"),
                                  ("time", "usage: maildparse time STAMP")):
            code, out, err = run(command, "--help")
            self.assertEqual((code, err), (0, ""), command)
            self.assertTrue(out.startswith(synopsis), out)

    def test_double_dash_ends_options(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "--json")
            with open(example("overview.txt"), "rb") as src, open(path, "wb") as f:
                f.write(src.read())
            code, out, _ = run("parse", "--", "--json", stdin=b"")
            self.assertEqual(code, 2)  # no such file in the current directory
            code, out, _ = run("parse", "--json", "--", path)
        self.assertEqual(code, 0)
        self.assertEqual(validated(out)["user"], "alice")

    def test_options_after_the_file(self):
        code, out, _ = run("parse", example("overview.txt"), "--json")
        self.assertEqual((code, validated(out)["user"]), (0, "alice"))

    def test_max_size_suffixes(self):
        with tempfile.TemporaryDirectory() as d:
            big = write_file(d, "big", b"x" * 2048)
            for size, code in (("1K", 2), ("2K", 1), ("1M", 1), ("1G", 1), ("2047", 2)):
                self.assertEqual(run("parse", big, "--max-size", size)[0], code, size)
            bigger = write_file(d, "bigger", b"x" * ((1 << 20) + 1))  # tells M from G
            for size, code in (("1M", 2), ("1025K", 1), ("1G", 1)):
                self.assertEqual(run("parse", bigger, "--max-size", size)[0], code, size)
        for bad in ("1k", "K", "0K", "1T", "1KB"):
            self.assertEqual(run("parse", "--max-size", bad, example("overview.txt"))[0], 2, bad)

    def test_overview_and_body_exclude_each_other(self):
        code, out, err = run("parse", "--overview", "--body", example("overview.txt"))
        self.assertEqual((code, out), (2, ""))
        self.assertEqual(err, "maildparse: parse: --overview and --body exclude each other (try 'maildparse parse --help')\n")


HEAD = "OK\toverview\tserver:mx,port:995,user:u1\tnumber:3\tnumber_new:1\tnumber_marked:2"


def mail(uid, tail="<_state>read</_state><_attach>no</_attach>"):
    return f"<_mail><_from>f</_from><_subject>s</_subject><_uid>{uid}</_uid><_date_sec>1</_date_sec>{tail}"


END = object()


class Explain(unittest.TestCase):
    """--explain names the step that rejected a reply, with its byte, and
    where a mail list stopped; its verdict matches the parse's."""

    def explanation(self, reply, *options):
        code, out, _ = run("parse", "--json", "--explain", *options, stdin=reply.encode())
        record = validated(out)
        self.assertEqual(record["explain"]["understood"], record["result"] == 1)
        error_reply = record["explain"]["step"] == "error form" and record["explain"]["account"] is not None
        self.assertEqual(code, 3 if error_reply else 0 if record["result"] else 1)
        return record["explain"], len(record["overview"])

    def test_rejecting_steps(self):
        account_cut = "OK\toverview\tserver:mx,port:1\tnumber:3"
        no_closing = "OK\tbody\tserver:mx,port:1,user:u\tinfo:<_mail><_uid>42</_uid>\tbody:x"
        no_port = "OK\tbody\tserver:mx\tinfo:<_mail><_uid>42</_uid></_mail>\tbody:x"
        rows = [
            # reply, forced parser, step, offset (END: the end of the reply), the reason begins with
            ("", (), "head", 0, "the first piece must be 'OK'"),
            ("OK \toverview", (), "head", 0, "the first piece must be 'OK'"),
            ("OK\toverveiw\tserver:mx,port:1,user:u", (), "head", 3, "the second piece must be 'overview'"),
            ("OK\toverview", (), "head", 11, "the third piece, the account element, is missing"),
            ("OK\toverview\tsrv:mx,port:1,user:u\tnumber:3", (), "account element", 12,
             "the first piece must begin with 'server:'"),
            ("OK\toverview\tserver:mx,user:u,port:1\tnumber:3", (), "account element", 22,
             "the second piece must begin with 'port:'"),
            (account_cut, (), "account element", account_cut.index("\tnumber"), "the third piece must begin with 'user:'"),
            (HEAD.replace("number:3", "numbr:3"), (), "head", HEAD.index("number:3"),
             "the fourth piece must begin with 'number:'"),
            (HEAD[:HEAD.index("\tnumber_new")], (), "head", HEAD.index("\tnumber_new"),
             "the fifth piece must begin with 'number_new:'"),
            (HEAD.replace("number_marked", "marked"), (), "head", HEAD.index("number_marked"),
             "the sixth piece must begin with 'number_marked:'"),
            ("ERROR\toverview\t503\tBusy", (), "error form", END, "the daemon's error form, code 503, without"),
            ("ERROR\toverview\t503\tBusy\tserver:mx", (), "error form", END,
             "the daemon's error form, code 503; account element: the second piece must begin with 'port:'"),
            ("hello", ("--body",), "body", 0, "the reply must begin with"),
            ("OK\tbody\tservex", ("--body",), "body", 13, "the reply must begin with"),
            ("OK\tbody\tserver:mx,port:1,user:u", (), "body", END, "no '\\tinfo:<_mail><_uid>' after the account"),
            ("OK\tbody\tserver:mx,port:1,user:u\tinfo:<_mail><_uid>", (), "body", END, "the reply ends right after"),
            (no_port, (), "account element", no_port.index("\tinfo"), "the second piece must begin with 'port:'"),
            (no_closing, (), "body", no_closing.index("42"),
             "no '</_uid></_mail>\\tbody:' after the uid"),
            ("ERROR\tbody\t404\tGone\tserver:mx,port:1,user:u", (), "error form", 0, "the daemon's error form, code 404"),
        ]
        for reply, options, step, offset, reason in rows:
            with self.subTest(reply=reply):
                e, _ = self.explanation(reply, *options)
                self.assertFalse(e["understood"])
                self.assertEqual((e["step"], e["offset"]), (step, len(reply) if offset is END else offset))
                self.assertTrue(e["reason"].startswith(reason), e["reason"])

    def test_error_reply_names_code_and_message(self):
        e, _ = self.explanation("ERROR\toverview\t503\tBusy\tserver:mx,port:1,user:u")
        self.assertEqual((e["understood"], e["step"], e["error_code"], e["message"]), (True, "error form", 503, "Busy"))
        e, _ = self.explanation("ERROR\tbody\t404\tGone\tserver:mx,port:1,user:u")
        self.assertEqual((e["error_code"], e["message"]), (404, "Gone"))
        e, _ = self.explanation("ERROR\tbody\t404\tserver:mx,port:1,user:u")
        self.assertEqual((e["error_code"], e["message"]), (404, ""))

    def test_where_a_mail_list_stops(self):
        good = mail("1")
        rows = [
            # section, mails taken, stopped mail, its offset in the section (None: not stopped), reason
            (good + good, 2, None, None, None),
            (good + "<_mail>", 1, None, None, None),  # a final empty piece is how a section may end
            ("<_mail>", 0, None, None, None),
            (good + "<_mail><_mail>" + good, 1, 2, len(good) + 7, "the piece is empty"),
            (good + "<_mail> " + good[7:], 1, 2, len(good) + 7, "the piece must begin with '<_from>'"),
            (good + mail("2").replace("</_subject>", ""), 1, 2, len(good) + 7 + len("<_from>f</_from><_subject>"),
             "the closing tag '</_subject>' is missing"),
            (mail("1").replace("</_uid><_date", "</_uid>x<_date"), 0, 1, good.index("<_date_sec>"),
             "text between '</_uid>' and '<_date_sec>'"),
            (mail("1", "<_state>read</_state>"), 0, 1, len(mail("1", "<_state>read</_state>")),
             "the opening tag '<_attach>' is missing"),
        ]
        start = len(HEAD) + len("\tlist:")
        for section, taken, stopped_mail, stopped_offset, reason in rows:
            with self.subTest(section=section):
                e, entries = self.explanation(HEAD + "\tlist:" + section)
                self.assertEqual((e["understood"], e["mails_taken"], entries), (True, taken, taken))
                if stopped_mail is None:
                    self.assertIsNone(e["stopped_at"])
                else:
                    self.assertEqual(e["stopped_at"], {"mail": stopped_mail, "offset": start + stopped_offset,
                                                       "reason": reason})

    def test_what_was_ignored(self):
        reply = (HEAD.replace("user:u1", "user:u1,extra") + "\tmore" + "\tlist:" + mail("1") + "</_mail>junk"
                 + mail("2") + "</_mail>")
        e, _ = self.explanation(reply)
        self.assertEqual(e["ignored"], [
            {"what": "further account pieces", "offset": reply.index("extra"), "read_differently": False},
            {"what": "further head pieces", "offset": reply.index("more"), "read_differently": False},
            {"what": "text after a mail's '</_attach>'", "offset": reply.index("</_mail>junk"), "read_differently": False},
        ])

    def test_what_was_read_differently(self):
        # A code of two digits is read as it stands, and the message from its
        # fixed place, one byte into the daemon's; a minus sign is read too.
        misread = {"what": "an error code that is not three digits, and a message read from byte 19 on",
                   "offset": 15, "read_differently": True}
        for reply, code, message in [("ERROR\toverview\t50\tServer busy\tserver:mx,port:1,user:u", 50, "erver busy"),
                                     ("ERROR\toverview\t-50\tBusy\tserver:mx,port:1,user:u", -50, "Busy")]:
            with self.subTest(reply=reply):
                _, out, _ = run("parse", "--json", "--explain", stdin=reply.encode())
                record = validated(out)
                e = record["explain"]
                self.assertEqual((record["error"], e["error_code"], e["message"]), (code, code, message))
                self.assertEqual((e["understood"], e["whole"], e["ignored"]), (True, False, [misread]))
                code_, _, err = run("parse", "--strict", stdin=reply.encode())
                self.assertEqual(code_, 1)
                self.assertEqual(err, "maildparse: warning: (standard input): text read differently from byte 15: "
                                      + misread["what"] + "\n")
        e, _ = self.explanation("ERROR\tbody\t4x4\tGone\tserver:mx,port:1,user:u", "--body")
        self.assertEqual(e["ignored"], [{"what": "an error code that is not three digits, and a text read from byte 15 on",
                                         "offset": 11, "read_differently": True}])

    def test_ignored_stretches_show_their_bytes_and_name_a_carriage_return(self):
        # A reply saved with CRLF line ends keeps its \r: only the \n is an editor's.
        reply = (HEAD + "\tlist:" + mail("1") + "\r\n").encode()
        code, out, _ = run("parse", "--explain", stdin=reply)
        self.assertEqual(code, 0)
        at = len(HEAD + "\tlist:" + mail("1"))
        self.assertIn(f"  ignored:     a carriage return at the end of a field or of the reply, from byte {at}\n"
                      "               ...te><_attach>no</_attach>\\r\n"
                      "                                          ^\n"
                      "               (\\r is a carriage return: the reply may have CRLF line ends)\n", out)

    def test_carriage_returns_and_numbers_with_other_bytes_are_flagged_alike(self):
        cr = "a carriage return at the end of a field or of the reply"
        number = "a number followed by other bytes, read up to them"
        body = "OK\tbody\tserver:mx,port:1,user:u\tinfo:<_mail><_uid>7{}</_uid></_mail>\tbody:x\r\n"
        error = "ERROR\toverview\t503\tBusy\tserver:mx,port:1,user:u{}\tdetail{}"
        rows = [
            # reply, the mark's place in it, what, read differently
            (HEAD.replace("user:u1", "user:u1\r"), "\r", cr, True),
            (HEAD.replace("server:mx", "server:mx\r"), "\r", cr, True),
            (HEAD.replace("port:995", "port:995\r"), "\r", cr, True),
            (HEAD.replace("number_marked:2", "number_marked:2\r"), "\r", cr, True),
            (HEAD + "\tlist:" + mail("1").replace("<_subject>s", "<_subject>s\r"), "\r", cr, True),
            (HEAD + "\tlist:" + mail("1\r"), "\r", cr, True),
            (HEAD + "\tlist:" + mail("1") + "\r", "\r", cr, False),  # read past, at the reply's end
            (body.format("\r"), "\r", cr, True),
            (error.format("", "\r"), "\r", cr, True),
            (error.format("\r", ""), "\r", cr, True),
            (HEAD.replace("number_new:1", "number_new:4x"), "x", number, True),
            (HEAD.replace("port:995", "port:995 "), " ", number, True),
            (HEAD + "\tlist:" + mail("1").replace(">1</_date_sec>", ">123abc</_date_sec>"), "abc", number, True),
        ]
        for reply, mark, what, misread in rows:
            with self.subTest(reply=reply):
                at = reply.rindex(mark) if mark != "\r" else reply.index("\r")
                e, _ = self.explanation(reply)
                self.assertEqual(e["ignored"], [{"what": what, "offset": at, "read_differently": misread}])
                code, _, err = run("parse", "--strict", stdin=reply.encode())
                self.assertEqual(code, 1)
                hint = "; the reply may have CRLF line ends" if what == cr else ""
                self.assertEqual(err, f"maildparse: warning: (standard input): text "
                                      f"{'read differently' if misread else 'ignored'} from byte {at}: {what}{hint}\n")
        # a capture saved with CRLF line ends: no reply of it is whole
        capture = (read_example("overview.txt").rstrip(b"\n") + b"\r\n") * 2
        code, out, _ = run("parse", "--lines", "--json", "--quiet", stdin=capture)
        self.assertEqual((code, [validated(line)["whole"] for line in out.splitlines()]), (0, [False, False]))
        self.assertEqual(run("parse", "--lines", "--strict", "--quiet", stdin=capture)[0], 1)

    def test_the_caret_stands_under_its_byte_after_escapes_and_wide_characters(self):
        def columns(text):
            return sum(2 if unicodedata.east_asian_width(c) in "WF" else 0 if unicodedata.combining(c) else 1
                       for c in text)
        for before in ("\x01", "\u009b", "\\", "\r", "é", "中文", "\U0001f600", "e\u0301", "\udcff",
                       "中" * 9, "é" * 20, "x" * 30):
            with self.subTest(before=before):
                reply = ("OK\toverview\tserver:m" + before + "x,port:1,usr:u\tnumber:1").encode("utf-8", "surrogateescape")
                _, out, _ = run("parse", "--explain", stdin=reply)
                lines = out.splitlines()
                excerpt, caret = lines[-2], lines[-1]
                column = caret.index("^")
                shown = next(i for i in range(len(excerpt) + 1) if columns(excerpt[:i]) == column)
                self.assertTrue(excerpt[shown:].startswith("usr:u"), (excerpt, caret))
                self.assertIsNone(re.search(r"(?<!\\)\\x[89ab]", excerpt), excerpt)  # no part of a character

    def test_readable_block_with_excerpt(self):
        code, out, _ = run("parse", "--explain", stdin=b"OK\toverveiw\tserver:mx\x9b,port:1,user:u")
        self.assertEqual(code, 1)
        block = out[out.index("explanation:"):]
        self.assertEqual(block, "explanation:\n"
                                "  verdict:     not understood\n"
                                "  step:        head: the second piece must be 'overview'\n"
                                "  at byte:     3\n"
                                "               OK\\toverveiw\\tserver:mx\\x9b,port:1,user:u\n"
                                "                   ^\n")


def write_file(directory, name, data):
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def read_example(name):
    with open(example(name), "rb") as f:
        return f.read()


class Warnings(unittest.TestCase):
    """A reply understood only in part says so on standard error, once."""

    def test_truncated_list_warns_and_strict_fails(self):
        path = example("overview_truncated.txt")
        code, out, err = run("parse", path)
        self.assertEqual(code, 0)
        self.assertIn("number:        2\n", out)
        self.assertEqual(err, f"maildparse: warning: {path}: mail list stopped at mail 3 (byte 549): "
                              "the closing tag '</_uid>' is missing; the daemon's number: was 3\n")
        code, out, err = run("parse", "--strict", path)
        self.assertEqual(code, 1)
        self.assertIn("result:        1 (understood, but not as a whole)\n", out)
        self.assertEqual(run("parse", "--quiet", path)[::2], (0, ""))
        self.assertEqual(run("parse", "--quiet", "--strict", path)[::2], (1, ""))

    def test_ignored_text_warns_with_its_byte(self):
        reply = HEAD + "\tmore"
        code, _, err = run("parse", "-", stdin=reply.encode())
        self.assertEqual(code, 0)
        self.assertEqual(err, f"maildparse: warning: (standard input): text ignored from byte {len(HEAD) + 1}: further head pieces\n")

    def test_whole_replies_do_not_warn(self):
        for name, status in (("overview.txt", 0), ("overview_counters.txt", 0), ("overview_error.txt", 3),
                             ("body.txt", 0)):
            code, _, err = run("parse", "--strict", example(name))
            self.assertEqual((code, err), (status, ""), name)

    def test_a_reply_not_understood_at_all_gives_no_partial_warning(self):
        code, _, err = run("parse", stdin=b"hello\tlist:<_mail>junk</_attach>more")
        self.assertEqual((code, err), (1, ""))

    def test_text_after_an_error_replys_detail_is_reported(self):
        reply = b"ERROR\toverview\t503\tBusy\tserver:mx,port:1,user:u\tdetail\tmore"
        code, _, err = run("parse", stdin=reply)
        self.assertEqual((code, err), (3, f"maildparse: warning: (standard input): text ignored from byte "
                                          f"{reply.index(b'more')}: text after the detail\n"))
        code, out, _ = run("parse", "--strict", stdin=reply)
        self.assertEqual(code, 1)
        self.assertTrue(out.startswith("result:        1 (error reply understood, but not as a whole)\n"), out)

    def test_error_replies_are_named_and_explained_whole(self):
        code, out, _ = run("parse", "--explain", example("overview_error.txt"))
        self.assertEqual(code, 3)
        self.assertTrue(out.startswith("result:        1 (error reply understood)\n"), out)
        self.assertIn('  message:     "Server busy"\n  detail:      "try again in 60 s"\n', out)
        code, out, _ = run("parse", "--json", "--explain", example("overview_error.txt"))
        e = validated(out)["explain"]
        self.assertEqual((e["message"], e["detail"]), ("Server busy", "try again in 60 s"))
        code, out, _ = run("parse", example("body_error.txt"))
        self.assertEqual(code, 3)
        self.assertTrue(out.startswith("result:        0 (error reply)\n"), out)

    def test_a_body_error_reply_is_explained_with_its_account_or_what_it_lacks(self):
        code, out, _ = run("parse", "--explain", example("body_error.txt"))
        self.assertEqual(code, 3)
        self.assertIn("  verdict:     the daemon's error reply (the body parser gives 0 for every one)\n"
                      "  step:        error form: the daemon's error form, code 404\n", out)
        self.assertIn('  account:     "server:pop.example.org,port:995,user:alice"\n', out)
        self.assertNotIn("^", out)
        code, out, _ = run("parse", "--explain", stdin=b"ERROR\tbody\t404\tNo such mail")
        self.assertEqual(code, 1)
        self.assertIn("  verdict:     not understood\n"
                      "  step:        error form: the daemon's error form, code 404, without '\\tserver:'\n", out)
        self.assertIn("^ (the end of the reply)", out)

    def test_explain_shows_the_daemons_counters(self):
        reply = HEAD.replace("number:3", "number: 3x") + "\tlist:" + mail("1")
        code, out, _ = run("parse", "--json", "--explain", stdin=reply.encode())
        record = validated(out)
        self.assertEqual(record["number"], 1)
        self.assertEqual(record["explain"]["counters"], {"number": " 3x", "number_new": "1", "number_marked": "2"})
        code, out, _ = run("parse", "--explain", stdin=reply.encode())
        self.assertIn('  daemon said: number:" 3x"\n               number_new:"1"\n', out)


class Captures(unittest.TestCase):
    """-z and --lines parse many replies, each on its own, in order."""

    def setUp(self):
        self.REPLIES = [read_example(name).removesuffix(b"\n")
                        for name in ("overview_counters.txt", "overview_error.txt", "body_error.txt")]

    def test_replies_past_the_first_buffer_keep_their_offsets(self):
        # The reader's first buffer holds 64 KiB: a longer reply grows it, and
        # the replies after a refill keep their place in the capture.
        long_body = b"OK\tbody\tserver:mx,port:1,user:u\tinfo:<_mail><_uid>L</_uid></_mail>\tbody:" + b"b" * 100000
        replies = [self.REPLIES[0], long_body] + [self.REPLIES[1]] * 40
        capture = b"\0".join(replies)
        code, out, _ = run("parse", "-z", stdin=capture)
        self.assertEqual(code, 3)  # the error replies
        headers = [line for line in out.splitlines() if line.startswith("== reply ")]
        offset, expected = 0, []
        for n, reply in enumerate(replies, 1):
            expected.append(f"== reply {n} (bytes {offset} to {offset + len(reply)})")
            offset += len(reply) + 1
        self.assertEqual(headers, expected)
        code, out, _ = run("parse", "-z", "--json", stdin=capture)
        self.assertEqual(len(validated(out.splitlines()[1])["text"]), 100000)

    def test_a_reply_of_exactly_max_size_is_taken(self):
        reply = self.REPLIES[0]
        for option, separator in (("-z", b"\0"), ("--lines", b"\n")):
            capture = separator.join([reply, reply])
            self.assertEqual(run("parse", option, "--max-size", str(len(reply)), stdin=capture)[0], 0, option)
            code, _, err = run("parse", option, "--max-size", str(len(reply) - 1), stdin=capture)
            self.assertEqual(code, 2, option)
            self.assertIn("reply 1 larger than --max-size", err)

    def test_three_replies_readable_and_json_lines(self):
        for option, separator in (("-z", b"\0"), ("--lines", b"\n")):
            capture = separator.join(self.REPLIES) + separator
            code, out, err = run("parse", option, stdin=capture)
            self.assertEqual((code, err), (3, ""), option)  # the error replies, the body's with its account
            starts = [0, len(self.REPLIES[0]) + 1, len(self.REPLIES[0]) + len(self.REPLIES[1]) + 2]
            headers = [line for line in out.splitlines() if line.startswith("== ")]
            self.assertEqual(headers, [f"== reply {i + 1} (bytes {start} to {start + len(reply)})"
                                       for i, (start, reply) in enumerate(zip(starts, self.REPLIES))])
            code, out, _ = run("parse", option, "--json", stdin=capture)
            records = [validated(line) for line in out.splitlines()]
            self.assertEqual([(r["reply"], r["offset"], r["result"], r["error"]) for r in records],
                             [(1, starts[0], 1, 0), (2, starts[1], 1, 503), (3, starts[2], 0, 404)])

    def test_a_body_with_newlines_needs_nul_separators(self):
        body = read_example("body.txt")[:-1]
        code, out, _ = run("parse", "-z", "--json", stdin=body + b"\0" + body)
        self.assertEqual(code, 0)
        self.assertEqual([validated(line)["text"] for line in out.splitlines()], [body.split(b"body:", 1)[1].decode()] * 2)

    def test_the_last_separator_may_be_missing_and_empty_replies_count(self):
        code, out, _ = run("parse", "--lines", "--json", stdin=self.REPLIES[0] + b"\n\n" + self.REPLIES[0])
        self.assertEqual(code, 1)
        self.assertEqual([validated(line)["result"] for line in out.splitlines()], [1, 0, 1])
        self.assertEqual(run("parse", "--lines", stdin=b"")[:2], (0, ""))

    def test_warnings_name_the_reply(self):
        truncated = read_example("overview_truncated.txt")
        code, _, err = run("parse", "--lines", "--strict", stdin=self.REPLIES[0] + b"\n" + truncated)
        self.assertEqual(code, 1)
        self.assertTrue(err.startswith("maildparse: warning: (standard input) reply 2: mail list stopped at mail 3"), err)

    def test_a_reply_over_max_size_stops_after_the_ones_before(self):
        capture = b"\n".join(self.REPLIES[:2] + [b"x" * 200, self.REPLIES[0]])
        code, out, err = run("parse", "--lines", "--json", "--max-size", "150", stdin=capture)
        self.assertEqual(code, 2)
        self.assertEqual([validated(line)["reply"] for line in out.splitlines()], [1, 2])
        self.assertEqual(err, "maildparse: cannot read (standard input): reply 3 larger than --max-size (150 bytes)\n")

    def test_fields_of_a_capture_end_with_its_separator(self):
        capture = b"\0".join(self.REPLIES)
        code, out, _ = run("parse", "-z", "--field", "error", stdin=capture)
        self.assertEqual((code, out), (3, "0\0" "503\0" "404\0"))

    def test_uid_answers_whether_any_reply_holds_the_mail(self):
        # As grep answers: only the replies that hold it are written, and the
        # status is 0 when any does, 1 when none does.
        with open(example("overview.txt"), "rb") as f:
            overview = f.read().rstrip(b"\n")
        capture = b"\0".join([self.REPLIES[1], overview, self.REPLIES[2]])
        code, out, _ = run("parse", "-z", "--json", "--uid", "UID-1002", stdin=capture)
        records = [validated(line) for line in out.splitlines()]
        self.assertEqual((code, [(r["reply"], [m["uid"] for m in r["overview"]]) for r in records]),
                         (0, [(2, ["UID-1002"])]))
        code, out, _ = run("parse", "-z", "--field", "subject", "--uid", "UID-1002", stdin=capture)
        self.assertEqual((code, out), (0, "Quarterly report\0"))
        code, out, _ = run("parse", "-z", "--uid", "UID-9", stdin=capture)
        self.assertEqual((code, out), (1, ""))

    def test_a_capture_exits_as_its_replies_would_alone(self):
        # --strict, a null field and a body cut at a NUL byte count in a
        # capture as they do for one reply, --uid or not.
        truncated = read_example("overview_truncated.txt").rstrip(b"\n")
        overview = read_example("overview.txt").rstrip(b"\n")
        body = b"OK\tbody\tserver:mx,port:1,user:u\tinfo:<_mail><_uid>7</_uid></_mail>\tbody:ab"
        rows = [
            # arguments, replies, status alone (for the first), status of the capture
            (["--strict", "--uid", "UID-1001"], [truncated, overview], 1, 1),
            (["--uid", "UID-1001"], [truncated, overview], 0, 0),
            (["--field", "uid"], [overview, body], 1, 1),          # an overview has no uid: null
            (["--field", "text"], [body, body], 0, 0),
            (["--field", "text"], [body.replace(b"ab", b"a\0b"), body], 1, 1),  # --lines keeps the NUL
        ]
        for args, replies, alone, together in rows:
            with self.subTest(args=args, first=replies[0][:20]):
                self.assertEqual(run("parse", "--quiet", *args, stdin=replies[0])[0], alone)
                self.assertEqual(run("parse", "--lines", "--quiet", *args, stdin=b"\n".join(replies))[0], together)

    def test_a_null_field_and_an_empty_one_differ(self):
        overview = read_example("overview.txt").rstrip(b"\n")  # no uid: null
        empty = b"OK\tbody\tserver:mx,port:1,user:u\tinfo:<_mail><_uid></_uid></_mail>\tbody:x"  # uid ""
        code, out, err = run("parse", "--lines", "--field", "uid", stdin=empty + b"\n" + overview)
        self.assertEqual((code, out), (1, "\n\n"))
        self.assertEqual(err, "maildparse: warning: (standard input) reply 2: the field 'uid' is null\n")
        self.assertEqual(run("parse", "--field", "uid", stdin=empty), (0, "", ""))
        self.assertEqual(run("parse", "--quiet", "--field", "uid", stdin=overview), (1, "", ""))

    def test_a_nul_byte_in_a_lines_capture_cuts_only_its_reply(self):
        NUL = b"\0"
        body = b"OK\tbody\tserver:mx,port:1,user:u\tinfo:<_mail><_uid>7</_uid></_mail>\tbody:a\0b"
        code, out, err = run("parse", "--lines", "--json", stdin=body + b"\n" + body.replace(b"\0", b""))
        records = [validated(line) for line in out.splitlines()]
        self.assertEqual([(r["text"], r["whole"]) for r in records], [("a", False), ("ab", True)])
        self.assertEqual((code, err), (0, "maildparse: warning: (standard input) reply 1: the reply holds a NUL "
                                          f"byte at offset {body.index(NUL)}; parsing up to it\n"))

    def test_a_code_that_ends_the_reply(self):
        # no "\tserver:": not understood, with the code read; a body error
        # reply's text runs from its fixed place, here the end
        for reply, error, text in ((b"ERROR\toverview\t503", 503, None), (b"ERROR\tbody\t404", 404, ""),
                                   (b"ERROR\toverview\t50", 50, None)):
            with self.subTest(reply=reply):
                code, out, _ = run("parse", "--json", "--explain", stdin=reply)
                record = validated(out)
                self.assertEqual((code, record["error"], record["text"], record["whole"]), (1, error, text, False))


class OneMailOneField(unittest.TestCase):
    def test_uid_shows_only_that_mail(self):
        code, out, _ = run("parse", "--json", "--uid", "UID-1002", example("overview.txt"))
        self.assertEqual(code, 0)
        record = validated(out)
        self.assertEqual([m["uid"] for m in record["overview"]], ["UID-1002"])
        self.assertEqual(record["number"], 3)
        code, out, _ = run("parse", example("overview.txt"), "--uid=UID-1003")
        self.assertIn("mails:         3, of which the one with the uid asked for:\n", out)
        self.assertEqual(out.count('"UID-'), 1)
        code, out, _ = run("parse", "--uid", "UID-9", example("overview.txt"))
        self.assertEqual(code, 1)
        self.assertIn("mails:         3, none with the uid asked for\n", out)

    def test_a_mails_json_keys_are_its_fields_in_order(self):
        # JSON writes a mail's members itself; --field knows them by name.
        _, out, _ = run("parse", "--json", example("overview.txt"))
        _, _, err = run("parse", "--field", "x", "--uid", "u")
        mail_fields = err.split(", and with --uid ", 1)[1].split(" (try", 1)[0].split(", ")
        self.assertEqual(list(validated(out)["overview"][0]), mail_fields)

    def test_field_writes_raw_bytes(self):
        code, out, _ = run("parse", "--uid", "UID-1001", "--field", "subject", example("overview.txt"))
        self.assertEqual((code, out), (0, "Lunch on Friday?"))
        self.assertEqual(run("parse", "--field", "port", example("overview.txt"))[:2], (0, "995"))
        self.assertEqual(run("parse", "--uid", "UID-1001", "--field", "date_sec", example("overview.txt"))[:2],
                         (0, "1766400000"))
        self.assertEqual(run("parse", "--field", "uid", example("overview.txt"))[:2], (1, ""))  # null
        self.assertEqual(run("parse", "--uid", "nope", "--field", "from", example("overview.txt"))[:2], (1, ""))

    def test_field_text_is_the_body_byte_for_byte(self):
        with tempfile.TemporaryDirectory() as d:
            mail_file = os.path.join(d, "mail.eml")
            with open(mail_file, "wb") as f:
                done = subprocess.run([TOOL, "parse", "--field", "text", example("body.txt")], stdout=f, timeout=30)
            self.assertEqual(done.returncode, 0)
            with open(mail_file, "rb") as f:
                self.assertEqual(f.read(), read_example("body.txt").split(b"\tbody:", 1)[1])

    def test_uid_on_a_body_reply_says_what_it_searches(self):
        code, _, err = run("parse", "--uid", "UID-1001", "--field", "from", example("body.txt"))
        self.assertEqual((code, err), (1, f"maildparse: warning: {example('body.txt')}: --uid searches an overview "
                                          "reply's mail list, and this is a body reply\n"))
        self.assertEqual(run("parse", "--quiet", "--uid", "UID-1001", example("body.txt"))[2], "")

    def test_a_uid_from_json_selects_that_mail_byte_for_byte(self):
        # \xff and \xc3\xbf ("ÿ") read alike as JSON strings; the hex sibling tells them apart
        reply = (HEAD + "\tlist:").encode() + mail("\udcff").encode("utf-8", "surrogateescape").replace(
            b"<_from>f", b"<_from>first") + mail("ÿ").encode().replace(b"<_from>f", b"<_from>second")
        _, out, _ = run("parse", "--json", stdin=reply)
        first, second = validated(out)["overview"]
        self.assertEqual((first["uid"], first["uid_hex"], second["uid"]), ("ÿ", "ff", "ÿ"))
        self.assertNotIn("uid_hex", second)
        self.assertEqual(run("parse", "--uid-hex", first["uid_hex"], "--field", "from", stdin=reply)[:2], (0, "first"))
        self.assertEqual(run("parse", "--uid", second["uid"], "--field", "from", stdin=reply)[:2], (0, "second"))
        self.assertEqual(run("parse", "--uid-hex", "C3BF", "--field", "from", stdin=reply)[:2], (0, "second"))

    def test_field_refusals(self):
        for args, message in (
                (["--field", "text", "--json"], "--field writes one raw field; it goes with neither --json nor --explain"),
                (["--field", "subject"], "the field 'subject' is a mail's, and needs --uid"),
                (["--field", "bogus", "--uid", "x"],
                 "no such field 'bogus'; the fields are server, port, user, number, number_new, number_marked, error, "
                 "uid, text, and with --uid uid, from, subject, date_sec, date, state, state_name, attach, attach_name"),
                (["--uid", "UID-1001", "--field", "uid"], None)):
            if message is None:  # the mail's uid, not the record's null one
                done = subprocess.run([TOOL, "parse", *args, example("overview.txt")], capture_output=True)
                self.assertEqual((done.returncode, done.stdout), (0, b"UID-1001"))
                continue
            code, _, err = run("parse", *args, example("overview.txt"))
            self.assertEqual(code, 2, args)
            self.assertIn(message, err)


class PipesAndEscapes(unittest.TestCase):
    def test_head_ends_a_pipeline_quietly(self):
        with tempfile.TemporaryDirectory() as d:
            one = read_example("overview.txt")
            capture = write_file(d, "capture", one * 5000)
            done = subprocess.run(["bash", "-c", '"$0" parse --lines "$1" | head -n 2 >/dev/null; echo "${PIPESTATUS[0]}"',
                                   TOOL, capture], capture_output=True, timeout=60)
        self.assertEqual((done.stdout, done.stderr), (b"141\n", b""))

    def test_a_closed_pipe_ends_quietly_even_when_ignored_or_blocked(self):
        for name, prepare in (("ignored", lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)),
                              ("blocked", lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGPIPE}))):
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                done = subprocess.run([TOOL, "parse", example("overview.txt")], stdout=write_end,
                                      stderr=subprocess.PIPE, preexec_fn=prepare, timeout=30)
            finally:
                os.close(write_end)
            self.assertEqual((done.returncode, done.stderr), (-signal.SIGPIPE, b""), name)

    def test_messages_escape_what_they_echo(self):
        name = "/x\x1b]0;title\x07"
        code, _, err = run("parse", name)
        self.assertEqual(code, 2)
        self.assertEqual(err, "maildparse: cannot read '/x\\x1b]0;title\\x07': No such file or directory\n")
        self.assertEqual(run("parse", "--\x1b[2J")[2],
                         "maildparse: parse: unknown option '--\\x1b[2J' (try 'maildparse parse --help')\n")
        self.assertEqual(run("\u009bfoo")[2], "maildparse: unknown command '\\u009bfoo' (try 'maildparse --help')\n")


class SmallStack(unittest.TestCase):
    """No large buffer on the stack: every path runs in a small one."""

    @unittest.skipIf(os.environ.get("MAILDPARSE_TEST_STACK_KIB") == "0", "a sanitizer's build")
    def test_paths_run_with_a_32_kib_stack(self):
        tool = os.path.abspath(sys.argv[1])
        for args in (["--version"], ["parse", "/nonexistent"], ["parse", "--bogus"],
                     ["parse", "--explain", example("overview_truncated.txt")],
                     ["parse", "--lines", "--json", "--explain", example("capture.txt")],
                     ["parse", "--field", "x", "--uid", "u"]):
            with self.subTest(args=args):
                done = subprocess.run(["sh", "-c", 'ulimit -s 32 && cat /proc/self/limits >&2 && exec "$@"', "sh",
                                       tool, *args], capture_output=True, timeout=30)
                self.assertRegex(done.stderr.decode(), r"Max stack size +32768 ")
                self.assertIn(done.returncode, (0, 1, 2, 3), done.stderr)  # not killed by SIGSEGV


class Start(unittest.TestCase):
    @unittest.skipIf(os.path.lexists("/sbin/maild"), "this machine has a /sbin/maild")
    def test_without_the_daemon_nothing_is_launched(self):
        code, out, err = run("start")
        self.assertEqual((code, out, err), (1, "", "maildparse: /sbin/maild does not exist; nothing can be launched\n"))


class Installed(unittest.TestCase):
    TOOLS = os.path.join(HERE, "..", "tools")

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
        named = err.split("the fields are ", 1)[1].split(" (try", 1)[0].replace(", and with --uid", ",").split(", ")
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


# ---- the explanation on both platforms that the library allows ----

SPLIT_HEAD = "OK\toverview\t{account}\tnumber:1\tnumber_new:0\tnumber_marked:0"
SPLIT_ACCOUNT = "server:mx,port:995,user:u"
# replies with empty pieces, and their result where empty pieces are kept, and dropped
EMPTY_PIECE_ROWS = [
    (SPLIT_HEAD.format(account="server:mx,,port:995,user:u"), 0, 1),
    (SPLIT_HEAD.format(account="server:mx,port:995,,,user:u"), 0, 1),
    (SPLIT_HEAD.format(account=",server:mx,port:995,user:u"), 0, 0),  # a first piece is never dropped
    (SPLIT_HEAD.format(account=SPLIT_ACCOUNT + ","), 1, 1),  # nor a last one, which is read past
    ("OK\toverview\t\t" + SPLIT_ACCOUNT + "\tnumber:1\tnumber_new:0\tnumber_marked:0", 0, 1),
    ("OK\toverview\t" + SPLIT_ACCOUNT + "\tnumber:1\t\tnumber_new:0\tnumber_marked:0\t", 0, 1),
    ("OK\toverview\t" + SPLIT_ACCOUNT + "\tnumber:1\tnumber_new:0\tnumber_marked:0\t\tlist:<_mail>", 1, 1),
    ("ERROR\toverview\t503\tBusy\t" + SPLIT_ACCOUNT + "\t\tdetail", 1, 1),  # the detail, or an empty one
    ("ERROR\toverview\t503\tBusy\tserver:mx,,port:1,user:u\tdetail", 0, 1),
    ("OK\tbody\tserver:mx,,port:1,user:u\tinfo:<_mail><_uid>7</_uid></_mail>\tbody:x", 0, 1),
    ("ERROR\tbody\t404\tNo\tserver:mx,port:1,,user:u", 0, 0),
]


def generated_replies(count, seed):
    """Replies whose separators are doubled or tripled at random places."""
    rng = random.Random(seed)
    def joined(pieces, separator):
        text = separator.join(piece + separator * rng.choice((0, 0, 1, 2)) for piece in pieces)
        return (separator if rng.random() < 0.1 else "") + text + (separator if rng.random() < 0.1 else "")
    replies = []
    for _ in range(count):
        account = joined(["server:mx", "port:995", "user:u"], ",")
        kind = rng.randrange(3)
        if kind == 0:
            tail = "\tlist:<_mail>" + mail("U1") if rng.random() < 0.5 else ""
            replies.append(joined(["OK", "overview", account, "number:1", "number_new:0", "number_marked:0"], "\t")
                           + tail)
        elif kind == 1:
            replies.append("ERROR\toverview\t503\tBusy\t" + joined([account, "detail"], "\t"))
        else:
            replies.append("OK\tbody\t" + account + "\tinfo:<_mail><_uid>7</_uid></_mail>\tbody:x")
    return replies


class Platforms(unittest.TestCase):
    """The explanation cuts pieces as the platform does, so that its verdict,
    whole, the warnings and --strict agree with the library's record, on a
    platform that keeps empty pieces and on one that drops them."""

    def platforms(self):
        yield "this build's", {}
        if DROPPING:
            options = os.environ.get("ASAN_OPTIONS", "")
            yield "dropping", {"LD_PRELOAD": DROPPING,
                               "ASAN_OPTIONS": (options + ":" if options else "") + "verify_asan_link_order=0"}

    def parse(self, environment, *args, stdin=b""):
        done = subprocess.run([TOOL, "parse", *args], input=stdin, capture_output=True, timeout=60,
                              env={**os.environ, **environment})
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def assert_agrees(self, record, what):
        e = record["explain"]
        self.assertEqual(e["understood"], record["result"] == 1, what)
        self.assertEqual(e["whole"], record["whole"], what)
        if record["result"] == 1 and not record["whole"]:
            # only what the explanation names may keep a reply from being whole
            self.assertTrue(e["ignored"] or e["stopped_at"], what)

    def test_the_explanation_agrees_with_the_library(self):
        replies = [read_example(name).removesuffix(b"\n").decode() for name in os.listdir(EXAMPLES)
                   if name.endswith(".txt") and name != "capture.txt"] + [r for r, _, _ in EMPTY_PIECE_ROWS]
        replies += generated_replies(1500, 30)
        for platform, environment in self.platforms():
            code, out, _ = self.parse(environment, "-z", "--json", "--explain", stdin="\0".join(replies).encode())
            records = [validated(line) for line in out.splitlines()]
            self.assertEqual(len(records), len(replies), platform)
            for reply, record in zip(replies, records):
                self.assert_agrees(record, f"{platform}: {reply!r}")
            # the texts must reach each verdict often enough to hold it to anything
            verdicts = [sum(r["whole"] for r in records), sum(r["result"] == 0 for r in records)]
            self.assertTrue(all(n > 50 for n in verdicts), (platform, verdicts))

    def test_rows_with_empty_pieces_as_each_platform_reads_them(self):
        for platform, environment in self.platforms():
            _, out, _ = self.parse(environment, "--json", stdin=EMPTY_PIECE_ROWS[0][0].encode())
            drops = validated(out)["result"] == 1
            for reply, kept, dropped in EMPTY_PIECE_ROWS:
                with self.subTest(platform=platform, reply=reply):
                    code, out, err = self.parse(environment, "--json", "--explain", stdin=reply.encode())
                    record = validated(out)
                    self.assertEqual(record["result"], dropped if drops else kept)
                    self.assert_agrees(record, reply)
                    strict, readable, _ = self.parse(environment, "--strict", "--explain", stdin=reply.encode())
                    self.assertEqual(strict == 1, not record["whole"] and record["result"] == 1 or code == 1)
                    self.assertNotIn("not understood" if record["result"] else "verdict:     understood", readable)
                    if record["whole"]:
                        self.assertEqual(err, "")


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
            done = subprocess.run([TOOL, "parse", *args, *form, example(sample)], capture_output=True, timeout=30)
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
                                     f"run tests/golden/update.sh BUILD_DIR if {name} changed on purpose")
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


if __name__ == "__main__":
    if sys.argv[1] == "--update-golden":
        TOOL, EXAMPLES = sys.argv[2], sys.argv[3]
        update_golden()
    else:
        TOOL, EXAMPLES = sys.argv[1], sys.argv[2]
        DROPPING = sys.argv[3] if len(sys.argv) > 3 else ""
        # The command runs with the small stack of a target's thread; a
        # sanitizer's runtime needs more, and its build sets 0 (no limit).
        stack_kib = os.environ.get("MAILDPARSE_TEST_STACK_KIB", "32")
        with tempfile.TemporaryDirectory() as wrapper_dir:
            if stack_kib != "0":
                TOOL = os.path.join(wrapper_dir, "maildparse")
                with open(TOOL, "w", encoding="utf-8") as wrapper:
                    wrapper.write(f"#!/bin/sh\nulimit -s {int(stack_kib)} || exit 125\n"
                                  f"exec {shlex.quote(os.path.abspath(sys.argv[1]))} \"$@\"\n")
                os.chmod(TOOL, 0o755)
            outcome = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False)
        sys.exit(0 if outcome.result.wasSuccessful() else 1)
