# SPDX-License-Identifier: MIT
# Captures, one mail and one field, pipes, and the command's small stack and start.
import os
import pty
import signal
import subprocess
import tempfile
import unittest

from common import setup, validated, run, run_fds, example, HEAD, mail, write_file, read_example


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

    def test_a_capture_read_as_one_reply_gets_a_hint(self):
        overview = read_example("overview.txt").rstrip(b"\n")
        body = b"OK\tbody\tserver:mx,port:1,user:u\tinfo:<_mail><_uid>7</_uid></_mail>\tbody:"
        lines = "holds more than one reply, one a line: parse it with --lines\n"
        nuls = "holds more than one reply, separated by NUL bytes: parse it with -z\n"
        rows = [
            # input, what the hint says after "maildparse: hint: (standard input): ", or None
            (overview + b"\n" + overview + b"\n", lines),
            (overview + b"\nERROR\toverview\t503\tBusy\tserver:mx,port:1,user:u", lines),
            (overview + b"\0" + overview, nuls),
            (body + b"a\0" + body + b"b", nuls),
            (overview + b"\n", None),                   # an editor's final newline
            (body + b"text\nOK\tthen\n", None),         # a body's lines are its own
            (overview + b"\0junk", None),               # bytes after a NUL that begin no reply
        ]
        for data, hint in rows:
            with self.subTest(data=data):
                _, _, err = run("parse", stdin=data)
                hints = [line + "\n" for line in err.splitlines() if line.startswith("maildparse: hint: ")]
                self.assertEqual(hints, [f"maildparse: hint: (standard input): {hint}"] if hint else [])
        _, _, err = run("parse", example("capture.txt"))
        self.assertIn(f"maildparse: hint: {example('capture.txt')}: {lines}", err)
        for quiet_or_capture in (["-q"], ["--lines"]):
            self.assertNotIn("hint", run("parse", *quiet_or_capture, example("capture.txt"))[2])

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
        mail_fields = ["uid"] + err.split(", and with --uid also ", 1)[1].split(" (try", 1)[0].split(", ")
        self.assertEqual(list(validated(out)["overview"][0]), mail_fields)

    def test_field_writes_raw_bytes(self):
        code, out, _ = run("parse", "--uid", "UID-1001", "--field", "subject", example("overview.txt"))
        self.assertEqual((code, out), (0, "Lunch on Friday?"))
        self.assertEqual(run("parse", "--field", "port", example("overview.txt"))[:2], (0, "995"))
        self.assertEqual(run("parse", "--uid", "UID-1001", "--field", "date_sec", example("overview.txt"))[:2],
                         (0, "1766400000"))
        self.assertEqual(run("parse", "--field", "uid", example("overview.txt"))[:2], (1, ""))  # null
        self.assertEqual(run("parse", "--uid", "nope", "--field", "from", example("overview.txt"))[:2], (1, ""))

    def test_field_ends_its_line_on_a_terminal_only(self):
        # A prompt does not run on after it; a file or a pipe gets the bytes alone.
        master, slave = pty.openpty()
        try:
            code, _ = run_fds(["parse", "--field", "port", example("overview.txt")], stdout=slave)
            os.close(slave)
            slave = -1
            shown = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # EIO once the command's side is closed
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            os.close(master)
            if slave >= 0:
                os.close(slave)
        self.assertEqual((code, shown), (0, b"995\r\n"))  # the terminal turns the newline into CR LF
        self.assertEqual(run("parse", "--field", "port", example("overview.txt"))[:2], (0, "995"))

    def test_field_text_is_the_body_byte_for_byte(self):
        with tempfile.TemporaryDirectory() as d:
            mail_file = os.path.join(d, "mail.eml")
            with open(mail_file, "wb") as f:
                done = subprocess.run([setup.tool, "parse", "--field", "text", example("body.txt")], stdout=f, timeout=30)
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
                 "uid, text, and with --uid also from, subject, date_sec, date, state, state_name, attach, attach_name"),
                (["--uid", "UID-1001", "--field", "uid"], None)):
            if message is None:  # the mail's uid, not the record's null one
                done = subprocess.run([setup.tool, "parse", *args, example("overview.txt")], capture_output=True)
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
                                   setup.tool, capture], capture_output=True, timeout=60)
        self.assertEqual((done.stdout, done.stderr), (b"141\n", b""))

    def test_a_closed_pipe_ends_quietly_even_when_ignored_or_blocked(self):
        for name, prepare in (("ignored", lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)),
                              ("blocked", lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGPIPE}))):
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                done = subprocess.run([setup.tool, "parse", example("overview.txt")], stdout=write_end,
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
        tool = setup.real_tool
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
