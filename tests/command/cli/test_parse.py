# SPDX-License-Identifier: MIT
# The command's parse of single replies: records, statuses, bad input and output, escapes, options.
import os
import signal
import subprocess
import tempfile
import unittest

from common import setup, MAX_SIZE, SCHEMA, schema_errors, validated, run, run_fds, example, write_file, read_example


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

    def test_the_schema_refuses_numbers_past_32_bits(self):
        _, out, _ = run("parse", "--json", example("overview.txt"))
        record = validated(out)
        for change in ({"number": 2 ** 31}, {"error": -2 ** 31 - 1}, {"port": 65536}):
            with self.subTest(change=change):
                self.assertTrue(schema_errors({**record, **change}, SCHEMA))
        self.assertEqual(schema_errors({**record, "result": 0, "whole": False}, SCHEMA), [])

    def test_whole_means_read_to_its_end_for_both_error_forms(self):
        # A daemon's error reply, overview (result 1) or body (result 0), is
        # whole when nothing of it was left unread, and not when text was.
        overview_error = read_example("overview_error.txt").rstrip(b"\n")
        body_error = read_example("body_error.txt").rstrip(b"\n")
        rows = [(overview_error, 1, True), (body_error, 0, True),
                (overview_error + b"\tmore", 1, False), (body_error.replace(b"404", b"4x4"), 0, False),
                (body_error.replace(b",user:alice", b""), 0, False)]  # no account: not the daemon's reply
        for reply, result, whole in rows:
            with self.subTest(reply=reply):
                _, out, _ = run("parse", "--json", "--explain", stdin=reply)
                record = validated(out)
                self.assertEqual((record["result"], record["whole"], record["explain"]["whole"]), (result, whole, whole))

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
            done = subprocess.run([setup.tool, "parse", *forced, "--field", "text"], input=reply, capture_output=True)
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
                     ["parse", "--max-size", "0"], ["parse", "--max-size=1kb"], ["parse", "--max-size"],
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
                (["parse", "--max-size", "12X"], "--max-size takes a size in bytes, or with K, M or G in either "
                                                 "case, from 1 to 512M, not '12X'"),
                (["parse", "--max-size=0"], "not '0'"),
                (["parse", f"--max-size={MAX_SIZE + 1}"], f"from 1 to 512M, not '{MAX_SIZE + 1}'"),
                # the short forms of --quiet and --version, suggested as the long ones are
                (["parse", "-x"], "parse: unknown option '-x'; did you mean '-q'?"),
                (["-v"], "unknown command '-v'; did you mean '-V'?"),
                (["parse", "--max-size=" + "9" * 20], "not '" + "9" * 20 + "'"),
                # suggestions: two edits away, or a swap of neighbours
                (["parse", "--jsn"], "did you mean '--json'?"),
                (["parse", "--exlpain"], "did you mean '--explain'?"),
                (["parse", "--strcit"], "did you mean '--strict'?"),
                (["parse", "--uidhex"], "did you mean '--uid-hex'?"),
                # a swap counts as one edit: a swap and a deletion, or two swaps, are two
                (["parse", "--exlpan"], "did you mean '--explain'?"),
                (["parse", "--jnos"], "did you mean '--json'?"),
                (["parse", "--exlpn"], "parse: unknown option '--exlpn' (try"),  # three edits: none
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
                ("at --max-size", ["parse", "--max-size=11", eleven], {}, 1,
                 f"maildparse: warning: {eleven}: the reply was not understood; --explain says why\n"),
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

    def skip_when_the_runtime_cannot_start(self, err):
        # A sanitizer's runtime, or an emulator's translation buffer or the
        # guest stack it maps ("mmap stack: ..."), needs more address space
        # than the command itself.
        if "Sanitizer" in err or err.startswith("qemu-") or err.startswith("mmap stack:"):
            self.skipTest(f"the runtime cannot start under an address-space limit: {err.splitlines()[0]}")

    def test_a_file_over_max_size_is_refused_before_it_is_read(self):
        # Under an address-space limit far below the file and the default
        # --max-size, the file's size alone refuses it.
        with tempfile.TemporaryDirectory() as d:
            big = os.path.join(d, "big")
            with open(big, "wb") as f:
                f.truncate(100 << 20)  # sparse: costs no disk
            code, err = run_fds(["parse", big], limit=40 << 20)
        self.skip_when_the_runtime_cannot_start(err)
        self.assertEqual((code, err), (2, f"maildparse: cannot read '{big}': larger than --max-size (67108864 bytes)\n"))

    def test_out_of_memory_is_a_message(self):
        with tempfile.TemporaryDirectory() as d:
            big = os.path.join(d, "big")
            with open(big, "wb") as f:
                f.truncate(400 << 20)  # sparse: costs no disk
            code, err = run_fds(["parse", "--max-size", "512M", big], limit=256 << 20)
        self.skip_when_the_runtime_cannot_start(err)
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
                (b"\x80", "\\x80", '"user":"\\u0080","user_hex":"80"'),  # a lone continuation byte
                (b"\xc2\x80", "\\u0080", '"user":"\\u0080"'),  # U+0080 itself, whose UTF-8 gives it back
                (b"\xff", "\\xff", '"user":"\\u00ff","user_hex":"ff"'),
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
            # Either case, as the platform check reads its sizes.
            for size, code in (("1K", 2), ("1k", 2), ("2K", 1), ("2k", 1), ("1M", 1), ("1m", 1), ("2047", 2)):
                self.assertEqual(run("parse", big, "--max-size", size)[0], code, size)
            bigger = write_file(d, "bigger", b"x" * ((1 << 20) + 1))  # tells M from G
            for size, code in (("1M", 2), ("1m", 2), ("1025K", 1), ("1025k", 1), ("2M", 1), ("2m", 1)):
                self.assertEqual(run("parse", bigger, "--max-size", size)[0], code, size)
        for bad in ("K", "0K", "1T", "1KB", "1kb", "1 K", " 1K", "+1K", "-1K"):
            self.assertEqual(run("parse", "--max-size", bad, example("overview.txt"))[0], 2, bad)

    def test_max_size_is_bounded_at_every_unit(self):
        # The largest size, written with each unit, is taken; one unit more
        # is refused, and so is a value that overflows once its unit applies.
        largest = {"": MAX_SIZE, "K": MAX_SIZE >> 10, "M": MAX_SIZE >> 20, "G": MAX_SIZE >> 30}
        for unit, count in largest.items():
            for case in (unit, unit.lower()):
                if count:
                    self.assertEqual(run("parse", f"--max-size={count}{case}", stdin=b"x")[0], 1, count)
                code, _, err = run("parse", f"--max-size={count + 1}{case}", stdin=b"x")
                self.assertEqual(code, 2, f"{count + 1}{case}")
                self.assertIn("--max-size takes a size in bytes, or with K, M or G in either case, from 1 to 512M", err)
                overflowing = f"{(1 << 64) >> {'': 0, 'K': 10, 'M': 20, 'G': 30}[unit]}{case}"
                self.assertEqual(run("parse", f"--max-size={overflowing}", stdin=b"x")[0], 2, overflowing)

    def test_overview_and_body_exclude_each_other(self):
        code, out, err = run("parse", "--overview", "--body", example("overview.txt"))
        self.assertEqual((code, out), (2, ""))
        self.assertEqual(err, "maildparse: parse: --overview and --body exclude each other (try 'maildparse parse --help')\n")
