#!/usr/bin/env python3
"""Every time bound in the tests is one the list names with its kind and
reason (time_bounds_allowed.txt).

A test's verdict must not depend on how fast the machine is or what else
runs on it: the time a user waits is a benchmark's figure. So every read of
a clock in tests/ and every wait with a fixed duration is one of a few
kinds, and the list says which and why:

  wait   a wait for a state, with a deadline only so that a failing run ends
  guard  stops a hang or a runaway: at least ten times the slowest time the
         case takes with the whole suite beside it on a machine two to three
         times slower than a developer's
  seam   the test of the clock seam itself, or a clock the test drives
  name   a stamp that makes a name unique; no time is judged
  note   a time printed beside the verdict for the reader; not judged
  pace   input paced by the clock (a tick must pass between two clicks)
  hunt   a long pass by hand, outside the suite, that reports slow inputs
         for a person to judge

A line of the list: PATH | the code line, as written, without its leading
blanks | KIND | reason. One entry covers every line of that file with that
text. An entry that matches nothing any more fails too, so the list stays
true; a line that changes must be judged again.

Usage: check_time_bounds.py ROOT [LIST]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_files import listed_lines  # noqa: E402

KINDS = {"wait", "guard", "seam", "name", "note", "pace", "hunt"}

# Clock reads and fixed-duration waits, by the kind of file they sit in.
CPP_BOUNDS = re.compile(
    r"\b(?:steady_clock|system_clock|high_resolution_clock|GetTickCount64|GetTickCount|timeGetTime|"
    r"QueryPerformanceCounter|GetThreadTimes|GetProcessTimes)\b|\bclock\s*\(\s*\)|"
    r"\b\w*[Cc]lock::now\s*\(|\.wait_(?:for|until)\s*\(|"
    r"\b(?:WaitForSingleObject|WaitForMultipleObjects)(?:Ex)?\s*\((?![^;]*INFINITE)|"
    r"\bMsgWaitForMultipleObjects(?:Ex)?\s*\((?![^;]*INFINITE)")
PY_BOUNDS = re.compile(r"\btime\.(?:time|monotonic|perf_counter|process_time)(?:_ns)?\s*\(|"
                       r"\btimeout\s*=\s*[\w.]+")
SH_BOUNDS = re.compile(r"(?:^|[\s;(|&])timeout\s+-?[\w.]|\$SECONDS\b|\$\{SECONDS\}|\bdate\s+\+%s")
CMAKE_BOUNDS = re.compile(r"\bTIMEOUT\b")

SOURCE_EXTS = {".cpp", ".h", ".hpp", ".cc"}
THIS_FOLDER = os.path.relpath(os.path.dirname(os.path.abspath(__file__)))


def kind_of_file(name):
    ext = os.path.splitext(name)[1]
    if ext in SOURCE_EXTS:
        return "cpp"
    if ext == ".py":
        return "py"
    if ext == ".sh":
        return "sh"
    if name == "CMakeLists.txt" or ext == ".cmake":
        return "cmake"
    return None


def strip_cpp(text):
    """Comments and string literals blanked, lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * max(0, j - i - 2) + (c if j - i >= 2 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def strip_hash_comments(text):
    """Lines with what follows a # outside quotes blanked (Python, shell,
    CMake); enough for the bounds looked for."""
    lines = []
    for line in text.split("\n"):
        quote, cut = None, len(line)
        for k, ch in enumerate(line):
            if quote:
                if ch == quote:
                    quote = None
            elif ch in "\"'":
                quote = ch
            elif ch == "#":
                cut = k
                break
        lines.append(line[:cut])
    return "\n".join(lines)


def bounds_in(kind, text):
    """(line number, code line) of every time bound in a file's text."""
    if kind == "cpp":
        code, pattern = strip_cpp(text), CPP_BOUNDS
    elif kind == "py":
        code, pattern = strip_hash_comments(text), PY_BOUNDS
    elif kind == "sh":
        code, pattern = strip_hash_comments(text), SH_BOUNDS
    else:
        code, pattern = strip_hash_comments(text), CMAKE_BOUNDS
    raw = text.split("\n")
    found = []
    for number, line in enumerate(code.split("\n"), 1):
        if pattern.search(line):
            found.append((number, raw[number - 1].strip()))
    return found


def scan(root):
    """{(path, code line): [line numbers]} over tests/, the check's own
    folder left out (its cases plant bounds on purpose)."""
    found = {}
    tests = os.path.join(root, "tests")
    for folder, dirs, files in os.walk(tests):
        dirs.sort()
        rel_folder = os.path.relpath(folder, root)
        if rel_folder == os.path.join("tests", "conventions"):
            continue
        for name in sorted(files):
            kind = kind_of_file(name)
            if not kind:
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            rel = os.path.relpath(path, root)
            for number, line in bounds_in(kind, text):
                found.setdefault((rel, line), []).append(number)
    return found


def read_list(path):
    """{(path, code line): (kind, reason)} and the list's own faults."""
    entries, faults = {}, []
    for number, line in listed_lines(path):
        parts = [p.strip() for p in line.split(" | ")]
        if len(parts) < 4:
            faults.append(f"{path}:{number}: not PATH | CODE | KIND | REASON")
            continue
        where, code, kind, reason = parts[0], " | ".join(parts[1:-2]), parts[-2], parts[-1]
        if kind not in KINDS:
            faults.append(f"{path}:{number}: unknown kind {kind!r} (one of {', '.join(sorted(KINDS))})")
        if len(reason) < 10:
            faults.append(f"{path}:{number}: a reason is needed")
        if (where, code) in entries:
            faults.append(f"{path}:{number}: listed twice")
        entries[(where, code)] = (kind, reason)
    return entries, faults


def check(root, list_path):
    """The findings as text lines; empty when every bound is listed and
    every entry still matches."""
    found = scan(root)
    entries, faults = read_list(list_path)
    for (where, code), numbers in sorted(found.items()):
        if (where, code) not in entries:
            faults.append(f"{where}:{numbers[0]}: a time bound the list does not name "
                          f"(a wait for a state, a guard, or a benchmark's figure?): {code}")
    for (where, code) in sorted(entries):
        if (where, code) not in found:
            faults.append(f"{list_path}: {where}: listed but not found (changed or gone?): {code}")
    return faults


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = argv[1]
    list_path = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                           "time_bounds_allowed.txt")
    faults = check(root, list_path)
    for f in faults:
        print(f)
    found = scan(root)
    print(f"{len(found)} time bound line(s) in tests/, {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
