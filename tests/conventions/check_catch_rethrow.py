#!/usr/bin/env python3
"""Fails on a new `catch (...) { ...; throw; }` block in the program's code.

Cleanup that runs on every way out of a block belongs in a guard
(framework/base/Guards.h), written once. A catch-all that rethrows stays
only where it undoes work that failed (a half-made object freed, a
half-written file removed, a state put back that the normal path keeps
changed); each file that holds such blocks is named in the allow-list
beside this script with how many it holds and why.

Usage: check_catch_rethrow.py <source root>
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_files import cpp_sources  # noqa: E402

FOLDERS = ["app", "browser", "export", "framework", "imaging", "listview", "memtable", "skin",
           "skinned_toolbar", "support", "toolbar", "unicode", "zip"]
CATCH_ALL = re.compile(r"catch\s*\(\s*\.\.\.\s*\)\s*\{")


def strip_comments_and_strings(text):
    # Keeps line breaks so that positions still give line numbers.
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * max(0, min(j, n) - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def rethrowing_blocks(text):
    code = strip_comments_and_strings(text)
    for m in CATCH_ALL.finditer(code):
        depth, i = 1, m.end()
        while i < len(code) and depth:
            depth += {"{": 1, "}": -1}.get(code[i], 0)
            i += 1
        if re.search(r"\bthrow\s*;", code[m.end():i]):
            yield code.count("\n", 0, m.start()) + 1


def main():
    root = sys.argv[1]
    allowed = {}
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "catch_rethrow_allowed.txt")) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                path, count = line.split()
                allowed[path] = int(count)
    found = {}
    for rel, source in cpp_sources(root, FOLDERS):
        lines = list(rethrowing_blocks(source))
        if lines:
            found[rel] = lines
    failed = False
    for rel, lines in sorted(found.items()):
        if len(lines) > allowed.get(rel, 0):
            failed = True
            print(f"{rel}: {len(lines)} catch-all blocks that rethrow (allowed {allowed.get(rel, 0)}), "
                  f"at lines {', '.join(map(str, lines))}: put the cleanup in a guard "
                  f"(framework/base/Guards.h), or, for an undo that runs only on failure, "
                  f"name the file in tests/conventions/catch_rethrow_allowed.txt with the reason")
    for rel, count in sorted(allowed.items()):
        if len(found.get(rel, [])) < count:
            print(f"note: {rel} now holds {len(found.get(rel, []))} such blocks; lower its count in the allow-list")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
