#!/usr/bin/env python3
"""Every call out to a caller's handler in the control libraries is listed.

A handler (an `On...` event of a control, item or component) may free what
called it: the control, its parent, its form. Code that calls one reads
afterwards only what a watch says is still there (a TFreedWatch, a
TAliveFlag's watch, a chain's watch), or returns at once. The listing
(handler_calls_allowed.txt) names every call site, one a line:

    file | function | handler | watch: what it reads afterwards through
    file | function | handler | returns: why nothing of the caller is read

A call site that appears unlisted fails, and so does a listed one that is
no longer there (the listing must say what the code does). A site listed
as watched must hold a watch in its function. A site listed as "open"
(one that still reads the caller unwatched) fails: every call is mended.

    check_handler_calls.py <source root> [listing]
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_time_bounds import strip_cpp as strip  # noqa: E402
from source_files import cpp_sources, listed_lines  # noqa: E402

FOLDERS = ("skin", "skinned_toolbar", "toolbar", "framework/ui")
KINDS = ("watch", "returns")
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "static_assert",
            "alignof", "noexcept", "throw", "new", "delete", "defined"}
# A free notification's watch, an alive flag's, or a chain's: the
# retired flag its scope keeps readable.
WATCH = re.compile(r"\bTFreedWatch\b|\bTAliveFlag\b|\.Watch\(\)|\bWatch\(|\bRetired\b|\bT\w*Scope\b")
CALL = re.compile(r"(?<![\w&:])(?:(?:[A-Za-z_]\w*|\))\s*(?:->|\.)\s*)?(On[A-Z]\w*)\s*\(")
COPY = re.compile(r"\b(?:const\s+)?(?:auto|T\w*Event|TEvent<[^;>]*>)\s*&?\s*([a-z]\w*)\s*(?:=|\{|\()"
                  r"\s*(?:[\w\->.]+(?:->|\.))?(On[A-Z]\w*)\s*[;})]")


def function_name(header):
    """The name a function body's header defines, or None."""
    header = re.sub(r"\btemplate\s*<[^{};]*>", " ", header)
    for m in re.finditer(r"(~?[A-Za-z_]\w*(?:\s*::\s*~?[A-Za-z_]\w*)*)\s*\(", header):
        name = re.sub(r"\s+", "", m.group(1))
        if name.split("::")[-1] in KEYWORDS or name in ("operator",):
            continue
        if re.search(r"\boperator\s*$", header[:m.start()]):
            continue
        return name
    m = re.search(r"\boperator\s*(\S+?)\s*\(", header)
    return "operator" + m.group(1) if m else None


def functions(code):
    """(name, start, end) of each outermost function body in the code."""
    found = []
    depth = 0
    stack = []  # for each open brace: the function it opened, or None
    last = 0  # where the text before the next brace starts
    in_function = 0
    for i, c in enumerate(code):
        if c in ";}":
            if c == "}":
                depth -= 1
                opened = stack.pop() if stack else None
                if opened is not None:
                    in_function -= 1
                    if in_function == 0:
                        found.append((opened[0], opened[1], i))
            last = i + 1
        elif c == "{":
            header = code[last:i]
            name = None
            if in_function == 0:
                h = header.strip()
                # Class, struct, enum and namespace bodies, and brace
                # initialisers, are no function bodies.
                if not re.search(r"\b(class|struct|union|enum|namespace)\b[^()]*$", h) and not re.search(r"=\s*$", h) \
                        and re.search(r"\)\s*(const|override|final|noexcept|mutable|->\s*[\w:<>*& ]+|\s)*$|"
                                      r"\)\s*:\s*.*\)\s*$|\)\s*:\s*.*\}\s*$", h, re.S):
                    name = function_name(h)
            stack.append((name, i) if name or in_function else None)
            if name or in_function:
                in_function += 1
            depth += 1
            last = i + 1
    return found


def scan(root):
    """{(file, function, handler)} of every handler call, and {(file,
    function)} of the functions that hold a watch."""
    sites, watched = set(), set()
    for rel, text in cpp_sources(root, FOLDERS):
        code = strip(text)
        for name, start, end in functions(code):
            body = code[start:end]
            if WATCH.search(body):
                watched.add((rel, name))
            for m in CALL.finditer(body):
                sites.add((rel, name, m.group(1)))
            # A handler taken into a local first and called there.
            for m in COPY.finditer(body):
                local, handler = m.group(1), m.group(2)
                if re.search(r"(?<![\w.>])" + re.escape(local) + r"\s*\(", body[m.end():]):
                    sites.add((rel, name, handler))
    return sites, watched


def read_listing(path):
    entries, problems = {}, []
    for number, line in listed_lines(path):
        parts = [p.strip() for p in line.split("|")]
        if len(parts) != 4 or not all(parts):
            problems.append(f"{path}:{number}: not 'file | function | handler | kind: reason'")
            continue
        kind = parts[3].split(":", 1)[0]
        key = tuple(parts[:3])
        if kind == "open":
            problems.append(f"{path}:{number}: still open (reads the caller unwatched after the handler): "
                            "mend it, then list it as watch or returns: " + " | ".join(key))
            entries[key] = (kind, number)
            continue
        if kind not in KINDS or ":" not in parts[3] or not parts[3].split(":", 1)[1].strip():
            problems.append(f"{path}:{number}: the reason starts with one of {', '.join(KINDS)}, then says why")
            continue
        key = tuple(parts[:3])
        if key in entries:
            problems.append(f"{path}:{number}: listed twice: {' | '.join(key)}")
        entries[key] = (kind, number)
    return entries, problems


def check(root, listing):
    sites, watched = scan(root)
    entries, problems = read_listing(listing)
    for key in sorted(sites - set(entries)):
        problems.append("a handler call nobody listed (say what is read after it: a watch, or why it returns): "
                        + " | ".join(key))
    for key in sorted(set(entries) - sites):
        problems.append(f"{listing}:{entries[key][1]}: listed but not found (gone or renamed): " + " | ".join(key))
    for key, (kind, number) in sorted(entries.items()):
        if kind == "watch" and key in sites and (key[0], key[1]) not in watched:
            problems.append(f"{listing}:{number}: listed as watched, but its function holds no watch: "
                            + " | ".join(key))
    return sites, problems


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = argv[1]
    listing = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                          "handler_calls_allowed.txt")
    sites, problems = check(root, listing)
    for p in problems:
        print(p)
    print(f"{len(sites)} handler call sites, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
