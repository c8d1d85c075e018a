# SPDX-License-Identifier: MIT
# The explanation held to the library on a platform that keeps empty pieces and on one that drops them.
import os
import random
import subprocess
import unittest

from common import setup, validated, mail, read_example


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
        if setup.dropping:
            options = os.environ.get("ASAN_OPTIONS", "")
            yield "dropping", {"LD_PRELOAD": setup.dropping,
                               "ASAN_OPTIONS": (options + ":" if options else "") + "verify_asan_link_order=0"}

    def parse(self, environment, *args, stdin=b""):
        done = subprocess.run([setup.tool, "parse", *args], input=stdin, capture_output=True, timeout=60,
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
        replies = [read_example(name).removesuffix(b"\n").decode() for name in os.listdir(setup.examples)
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
