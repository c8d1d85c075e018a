# SPDX-License-Identifier: MIT
# --explain and the warnings: rejecting steps, stopped lists, what was read past or differently, excerpts.
import re
import unicodedata
import unittest

from common import validated, run, example, HEAD, mail, END, read_example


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
            ("", (), "head", 0, "empty input"),
            ("", ("--body",), "body", 0, "empty input"),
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
            # A reply cut inside a tag or a field stops at its end, wherever the cut falls.
            (mail("1", "<_state>read</_state><"), 0, 1, len(mail("1", "<_state>read</_state><")),
             "the opening tag '<_attach>' is missing"),
            (good + "<_mail><_fr", 1, 2, len(good) + 11, "the opening tag '<_from>' is missing"),
            (mail("1")[:-len("o</_attach>")], 0, 1, len(good) - len("o</_attach>"),
             "the closing tag '</_attach>' is missing"),
            (mail("1").split("</_uid>")[0] + "</_", 0, 1, len(mail("1").split("</_uid>")[0]) + 3,
             "the closing tag '</_uid>' is missing"),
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

    def test_a_three_digit_code_may_end_the_reply(self):
        # Read as written, not flagged; one of two digits there is.
        misread = "an error code that is not three digits"
        for reply, options, flagged in (("ERROR\toverview\t503", (), False), ("ERROR\toverview\t50", (), True),
                                        ("ERROR\tbody\t404", ("--body",), False),
                                        ("ERROR\tbody\t40", ("--body",), True)):
            with self.subTest(reply=reply):
                _, out, _ = run("parse", "--json", "--explain", *options, stdin=reply.encode())
                ignored = validated(out)["explain"]["ignored"]
                self.assertEqual(any(i["what"].startswith(misread) for i in ignored), flagged, ignored)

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


class Warnings(unittest.TestCase):
    """A reply understood only in part says so on standard error, once."""

    def test_truncated_list_warns_and_strict_fails(self):
        path = example("overview_truncated.txt")
        code, out, err = run("parse", path)
        self.assertEqual(code, 0)
        self.assertIn("number:        2\n", out)
        self.assertEqual(err, f"maildparse: warning: {path}: mail list stopped at mail 3 (byte 560): "
                              "the closing tag '</_uid>' is missing; the daemon's number: was 3\n")
        self.assertIn("result:        1 (understood in part)\n", out)
        code, out, err = run("parse", "--strict", path)
        self.assertEqual(code, 1)
        self.assertIn("result:        1 (understood in part)\n", out)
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

    def test_only_an_understood_reply_warns_of_what_was_read_past(self):
        # The head reads a CR into the user, and lacks number_marked: the
        # explanation lists the CR, but a reply not understood is not warned of.
        cr = "OK\toverview\tserver:mx,port:995,user:u1\r\tnumber:3\tnumber_new:1"
        for reply, understood in ((cr, False), (cr + "\tnumber_marked:2", True)):
            with self.subTest(understood=understood):
                _, out, _ = run("parse", "--json", "--explain", stdin=reply.encode())
                record = validated(out)
                self.assertEqual((record["result"], len(record["explain"]["ignored"])), (int(understood), 1))
                code, _, err = run("parse", stdin=reply.encode())
                self.assertEqual((code, "read differently" in err), (0 if understood else 1, understood))

    def test_a_carriage_return_between_mails_is_text_after_a_mail(self):
        # Not a CRLF line end: the warning names what it is, without the CRLF hint.
        reply = HEAD + "\tlist:" + mail("1") + "\r" + mail("2")
        at = len(HEAD + "\tlist:" + mail("1"))
        _, out, _ = run("parse", "--json", "--explain", stdin=reply.encode())
        self.assertEqual(validated(out)["explain"]["ignored"],
                         [{"what": "text after a mail's '</_attach>'", "offset": at, "read_differently": False}])
        code, _, err = run("parse", stdin=reply.encode())
        self.assertEqual((code, err), (0, f"maildparse: warning: (standard input): text ignored from byte {at}: "
                                          "text after a mail's '</_attach>'\n"))

    def test_a_reply_not_understood_at_all_gives_no_partial_warning(self):
        # Only the pointer at --explain, which --explain itself and --quiet leave out.
        reply = b"hello\tlist:<_mail>junk</_attach>more"
        code, _, err = run("parse", stdin=reply)
        self.assertEqual((code, err), (1, "maildparse: warning: (standard input): the reply was not understood; "
                                          "--explain says why\n"))
        for quiet in (["--explain"], ["-q"], ["--quiet"]):
            self.assertEqual(run("parse", *quiet, stdin=reply)[::2], (1, ""), quiet)
        # A body error reply is the daemon's answer, understood as such: no pointer.
        self.assertEqual(run("parse", example("body_error.txt"))[::2], (3, ""))

    def test_text_after_an_error_replys_detail_is_reported(self):
        reply = b"ERROR\toverview\t503\tBusy\tserver:mx,port:1,user:u\tdetail\tmore"
        code, _, err = run("parse", stdin=reply)
        self.assertEqual((code, err), (3, f"maildparse: warning: (standard input): text ignored from byte "
                                          f"{reply.index(b'more')}: text after the detail\n"))
        # Understood in part says so with or without --strict, which fails it.
        for strict, exit_status in (([], 3), (["--strict"], 1)):
            code, out, _ = run("parse", *strict, stdin=reply)
            self.assertEqual(code, exit_status, strict)
            self.assertTrue(out.startswith("result:        1 (error reply understood in part)\n"), out)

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

    def test_an_excerpt_escapes_a_code_point_past_u_ffff_whole(self):
        # An emoji's width differs between terminals, so the excerpt escapes
        # it, with all eight digits; a wide CJK letter is shown as it is.
        reply = HEAD + "\tlist:<_mail><_from>\U0001f600\u4e88</_from>x"
        code, out, _ = run("parse", "--explain", stdin=reply.encode())
        self.assertEqual(code, 0)
        self.assertIn("<_from>\\U0001f600\u4e88</_from>x\n", out)

    def test_explain_shows_the_daemons_counters(self):
        reply = HEAD.replace("number:3", "number: 3x") + "\tlist:" + mail("1")
        code, out, _ = run("parse", "--json", "--explain", stdin=reply.encode())
        record = validated(out)
        self.assertEqual(record["number"], 1)
        self.assertEqual(record["explain"]["counters"], {"number": " 3x", "number_new": "1", "number_marked": "2"})
        code, out, _ = run("parse", "--explain", stdin=reply.encode())
        self.assertIn('  daemon said: number:" 3x"\n               number_new:"1"\n', out)
