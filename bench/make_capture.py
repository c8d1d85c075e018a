#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a capture of realistic daemon replies separated by NUL bytes, the
input of `maildparse parse -z`: overview replies of 2 to 300 mails, bodies
of a few hundred bytes to tens of KiB, and error replies, in a fixed mix and
from a fixed seed, so that every run measures the same bytes.
Usage: make_capture.py OUTPUT MEBIBYTES"""
import random
import sys

WORDS = ("invoice meeting report lunch build release weekly review draft update "
         "Grüße Übersicht café naïve résumé 予定 会議 zpráva schůzka").split()
NAMES = ["Alice <alice@example.org>", "Bob <bob@example.net>", "Carol Ng <carol@example.com>",
         "Build bot <ci@example.org>", "Zoë Ångström <zoe@example.se>", '"Dr. Who" <who@example.co.uk>']
STATES = ["read", "new", "invisible", "read", "read"]
ATTACH = ["no", "yes", "mostlikely", "no"]


def account(rng):
    return f"server:pop{rng.randint(1, 9)}.example.org,port:{rng.choice((110, 995))},user:user{rng.randint(1, 999)}"


def sentence(rng, low, high):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(low, high)))


def overview(rng):
    mails = rng.randint(2, 300)
    pieces = []
    for n in range(mails):
        pieces.append(f"<_mail><_from>{rng.choice(NAMES)}</_from><_subject>{sentence(rng, 2, 9).capitalize()}"
                      f"</_subject><_uid>UID-{rng.randint(1000, 999999)}-{n}</_uid>"
                      f"<_date_sec>{rng.randint(1600000000, 1800000000)}</_date_sec>"
                      f"<_state>{rng.choice(STATES)}</_state><_attach>{rng.choice(ATTACH)}</_attach>")
    new = rng.randint(0, mails)
    return (f"OK\toverview\t{account(rng)}\tnumber:{mails}\tnumber_new:{new}\tnumber_marked:{mails - new}"
            f"\tlist:" + "".join(pieces))


def body(rng):
    lines = [sentence(rng, 3, 14) for _ in range(rng.randint(5, 600))]
    text = "\n".join(lines).replace(" review ", "\treview\t") + "\n"
    return f"OK\tbody\t{account(rng)}\tinfo:<_mail><_uid>UID-{rng.randint(1000, 999999)}</_uid></_mail>\tbody:{text}"


def error(rng):
    kind = rng.choice(("overview", "body"))
    detail = "\ttry again in 60 s" if kind == "overview" and rng.random() < 0.5 else ""
    return f"ERROR\t{kind}\t{rng.choice((404, 500, 503))}\tServer busy\t{account(rng)}{detail}"


def main():
    output, mebibytes = sys.argv[1], float(sys.argv[2])
    rng = random.Random(20261224)
    limit = int(mebibytes * (1 << 20))
    written = 0
    with open(output, "wb") as out:
        while written < limit:
            roll = rng.random()
            reply = (overview if roll < 0.6 else body if roll < 0.9 else error)(rng).encode("utf-8") + b"\0"
            out.write(reply)
            written += len(reply)


if __name__ == "__main__":
    main()
