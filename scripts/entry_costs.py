#!/usr/bin/env python3
"""Writes tests/entry_costs.txt from the output of a whole `scripts/test` run.

ctest starts the entries with the highest COST first, but it knows nothing
of the entries that wait for a fixture: an entry that sets up a fixture is
started only by its own cost, and everything that needs the fixture waits
behind it. So each entry's cost here is its own time in the run plus the
longest chain of entries waiting on it (through FIXTURES_REQUIRED and
DEPENDS), and the suite's longest chains start first.

    scripts/entry_costs.py <file with scripts/test's output> [build folder]

Entries shorter than the threshold are left out: ctest's own measurements
order them, and run last they fill the gaps.
"""
import json
import os
import re
import subprocess
import sys

THRESHOLD = 15  # seconds


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = sys.argv[2] if len(sys.argv) > 2 else os.environ.get("BUILD_DIR", os.path.join(root, "build"))
    times = {}
    for m in re.finditer(r"Test +#\d+: (\S+) \.+ +Passed +([\d.]+) sec", open(sys.argv[1]).read()):
        times[m.group(1)] = float(m.group(2))
    tests = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                                      capture_output=True, text=True).stdout)["tests"]
    missing = [t["name"] for t in tests if t["name"] not in times]
    if missing:
        sys.exit("entry_costs: no passed time for " + ", ".join(missing))
    setups, waiting = {}, {t["name"]: [] for t in tests}
    props = {t["name"]: {p["name"]: p["value"] for p in t.get("properties", [])} for t in tests}
    for name, p in props.items():
        for f in p.get("FIXTURES_SETUP", []):
            setups.setdefault(f, []).append(name)
    for name, p in props.items():
        before = list(p.get("DEPENDS", []))
        for f in p.get("FIXTURES_REQUIRED", []):
            before += setups.get(f, [])
        for b in before:
            if b in waiting and name not in waiting[b]:
                waiting[b].append(name)
    chain = {}

    def cost(name, seen=()):
        if name not in chain:
            if name in seen:
                sys.exit("entry_costs: a loop of dependencies through " + name)
            chain[name] = times[name] + max((cost(w, seen + (name,)) for w in waiting[name]), default=0)
        return chain[name]

    rows = sorted(((round(cost(t["name"])), t["name"]) for t in tests), reverse=True)
    out = os.path.join(root, "tests", "entry_costs.txt")
    with open(out, "w") as f:
        f.write("# Each long entry's seconds in a whole run of scripts/test on 8 cores, with\n"
                "# the entries that wait for it added: ctest starts the highest first.\n"
                "# Written by scripts/entry_costs.py from such a run's output.\n")
        for c, name in rows:
            if c >= THRESHOLD:
                f.write("%s %d\n" % (name, c))
    print("entry_costs: wrote", out)


if __name__ == "__main__":
    main()
