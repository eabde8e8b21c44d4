#!/usr/bin/env python3
"""Texts of letters each followed by a combining mark and then a tab, a
blank or a line end, eight times a line (so that the preview's memo wraps
each line), for the sweep of the edit control's layout under Wine's heap
check. Each line starts with a Hebrew word, so that a right-to-left run is
among the marks of every script. By default: every mark (Unicode's
categories Mn, Mc and Me, of the first 65,536 characters and of the
scripts beyond them) after a letter of its own block, before a tab; three
Hebrew letters with every Hebrew mark before each of the three; and a
letter of every script with the Hebrew qamats before each. With
KELNOR_MARK_TAB_SWEEP=1 in the environment: a letter of every script with
every mark before each of the three (some 2.2 million lines, the long
pass: hours).

The texts go into "mark-tabs/NNNN.txt" (UTF-16 little-endian with its
byte-order mark), sixty lines a file.

    make_mark_tab_texts.py <output folder>
"""
import os
import shutil
import sys
import unicodedata

out = os.path.join(sys.argv[1], "mark-tabs")
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)

RANGES = list(range(0x0300, 0xD800)) + list(range(0xE000, 0xFFFE)) + list(range(0x10000, 0x1E900))
MARKS = [chr(c) for c in RANGES if unicodedata.category(chr(c)) in ("Mn", "Mc", "Me")]
HEBREW_WORD = "\u05e9\u05dc\u05d5\u05dd "
FOLLOWERS = ("\t", " ", "\r\n")


def letter_near(code):
    """A letter of the block of 128 that holds code, else Latin a."""
    block = code & ~0x7F
    for c in range(block, block + 128):
        if unicodedata.category(chr(c)).startswith("L"):
            return chr(c)
    return "a"


# A letter of every script: the first of each block of 128 that has one.
SCRIPT_LETTERS = []
for block in range(0x0000, 0x1E900, 0x80):
    if 0xD800 <= block < 0xE000:
        continue
    for c in range(block, block + 0x80):
        if unicodedata.category(chr(c)) in ("Lu", "Ll", "Lo"):
            SCRIPT_LETTERS.append(chr(c))
            break

lines = []


def line(letter, mark, follower):
    lines.append(HEBREW_WORD + (letter + mark + follower) * 8)


for mark in MARKS:
    line(letter_near(ord(mark)), mark, "\t")
hebrew_marks = [m for m in MARKS if 0x0591 <= ord(m) <= 0x05C7]
for letter in ("\u05d0", "\u05d1", "\u05e9"):
    for mark in hebrew_marks:
        for follower in FOLLOWERS:
            line(letter, mark, follower)
long_pass = os.environ.get("KELNOR_MARK_TAB_SWEEP") == "1"
for letter in SCRIPT_LETTERS:
    for mark in MARKS if long_pass else ("\u05b8",):
        for follower in FOLLOWERS:
            line(letter, mark, follower)

for n, start in enumerate(range(0, len(lines), 60)):
    with open(os.path.join(out, f"{n:04d}.txt"), "wb") as f:
        f.write(b"\xff\xfe" + "\r\n".join(lines[start:start + 60]).encode("utf-16-le", "surrogatepass"))
print(f"{len(lines)} lines in {n + 1} texts")
