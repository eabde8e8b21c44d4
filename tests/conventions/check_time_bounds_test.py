#!/usr/bin/env python3
"""Cases for check_time_bounds.py: the bounds it must find in small sources
of each kind, and the whole check over a planted tree: a bound the list does
not name fails, a listed one passes, and a listed line that is gone or an
unknown kind fails too."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_time_bounds as check  # noqa: E402

CASES = [
    ("cpp", "a tick read", "const DWORD start = ::GetTickCount();", 1),
    ("cpp", "a chrono clock and a clock alias",
     "using Clock = std::chrono::steady_clock;\nauto t = Clock::now();\nauto u = std::chrono::system_clock::now();", 3),
    ("cpp", "processor time and the counter", "GetThreadTimes(t, &a, &b, &c, &d);\nQueryPerformanceCounter(&x);", 2),
    ("cpp", "a timed wait, but not an endless one",
     "WaitForSingleObject(e, 30000);\nWaitForSingleObject(e, INFINITE);\ncv.wait_for(lock, 2s);", 2),
    ("cpp", "comments and strings do not count",
     "// GetTickCount()\n/* steady_clock */\nconst char* s = \"QueryPerformanceCounter(\";", 0),
    ("cpp", "a name that only holds a clock's letters", "int MyGetTickCountish = 0; Seams().TickCount();", 0),
    ("py", "the time module's clocks and a subprocess bound",
     "t = time.time()\nu = time.monotonic()\nsubprocess.run(cmd, timeout=60)\n# time.time() in a comment", 3),
    ("sh", "the shell's timeout and seconds", "timeout 60 unzip -t a.zip\nstart=$(date +%s)\necho $SECONDS", 3),
    ("cmake", "a ctest bound", "set_tests_properties(t PROPERTIES TIMEOUT 1500)", 1),
]


def run_cases():
    failures = 0
    for kind, title, source, expected in CASES:
        found = check.bounds_in(kind, source)
        if len(found) != expected:
            failures += 1
            print(f"FAIL {title}: found {found}, expected {expected}")
    return failures


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def run_tree():
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        test = os.path.join(root, "tests", "area", "AreaTest.cpp")
        listed = "tests/area/AreaTest.cpp | for (DWORD s = ::GetTickCount(); !done && ::GetTickCount() - s < 9000;) Pump(); | " \
                 "wait | waits for the state; the bound only ends a run in which it never comes\n"
        lst = os.path.join(root, "list.txt")
        write(test, "void F() {\n  for (DWORD s = ::GetTickCount(); !done && ::GetTickCount() - s < 9000;) Pump();\n}\n")
        write(lst, listed)
        # The planted bound is listed: no fault.
        faults = check.check(root, lst)
        if faults:
            failures += 1
            print(f"FAIL a listed bound: {faults}")
        # An unlisted timed assertion beside it must fail.
        write(test, "void F() {\n  for (DWORD s = ::GetTickCount(); !done && ::GetTickCount() - s < 9000;) Pump();\n"
                    "  const auto t0 = std::chrono::steady_clock::now();\n  Work();\n"
                    "  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);\n}\n")
        faults = check.check(root, lst)
        if len([f for f in faults if "does not name" in f]) != 2:
            failures += 1
            print(f"FAIL an unlisted timed assertion: {faults}")
        # The listed line gone: the entry is stale.
        write(test, "void F() { Work(); }\n")
        faults = check.check(root, lst)
        if not any("listed but not found" in f for f in faults):
            failures += 1
            print(f"FAIL a stale entry: {faults}")
        # An unknown kind and a missing reason.
        write(test, "void F() {\n  for (DWORD s = ::GetTickCount(); !done && ::GetTickCount() - s < 9000;) Pump();\n}\n")
        write(lst, listed.replace("| wait |", "| fast |"))
        faults = check.check(root, lst)
        if not any("unknown kind" in f for f in faults):
            failures += 1
            print(f"FAIL an unknown kind: {faults}")
        write(lst, "tests/area/AreaTest.cpp | for (DWORD s = ::GetTickCount(); !done && ::GetTickCount() - s < 9000;) Pump(); "
                   "| wait | \n")
        faults = check.check(root, lst)
        if not any("not PATH" in f or "reason" in f for f in faults):
            failures += 1
            print(f"FAIL a missing reason: {faults}")
    return failures


if __name__ == "__main__":
    failures = run_cases() + run_tree()
    print(f"{len(CASES)} cases and the planted tree: {failures} failure(s)")
    sys.exit(1 if failures else 0)
