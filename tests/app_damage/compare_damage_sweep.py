# Compares the wide sweep's verdicts (outside the suite): Kelnor's
# (kelnor.txt, written by test_app_damage with KELNOR_DAMAGE_DIR=OUT) with
# the outside readers' (references.txt, make_damaged_backups.py OUT all
# --references) and, given, another build's kelnor.txt.
#
#   python3 compare_damage_sweep.py OUT [OTHER_KELNOR_TXT]
#
# Prints the totals per reader, then by writer and damage the variants
# where Kelnor restores fewer whole entries than the best outside reader.
import collections, os, sys

out = sys.argv[1]
cases = {r[0]: r for r in (l.rstrip("\n").split("\t") for l in open(os.path.join(out, "cases.txt"), encoding="utf-8"))}


def kelnor(path):
    res = {}
    for l in open(path, encoding="utf-8", errors="replace"):
        r = l.rstrip("\n").split("\t")
        res[r[0]] = {"opened": r[1] == "1", "whole": int(r[3]), "back": int(r[4]), "right": int(r[5]),
                     "lost": [] if r[6] == "-" else r[6].split("|"), "wrong": [] if r[7] == "-" else r[7].split("|"),
                     "foreign": [] if r[8] == "-" else r[8].split("|"), "silent": r[10] == "1", "said": r[11]}
    return res


new = kelnor(os.path.join(out, "kelnor.txt"))
old = kelnor(sys.argv[2]) if len(sys.argv) > 2 else None
refs = {}
for l in open(os.path.join(out, "references.txt"), encoding="utf-8"):
    r = l.rstrip("\n").split("\t")
    refs[r[0]] = {x.split(":")[0]: tuple(map(int, x.split(":")[1:])) for x in r[1:]}

whole = sum(v["whole"] for v in new.values())
print("%d variants, %d whole entries" % (len(new), whole))
for name, res in (("kelnor", new), ("old kelnor", old)):
    if res:
        print("%-10s whole back %6d, variants short %4d, files wrong %3d, foreign %3d, silent %d" % (
            name, sum(v["back"] for v in res.values()), sum(1 for v in res.values() if v["lost"]),
            sum(len(v["wrong"]) for v in res.values()), sum(len(v["foreign"]) for v in res.values()),
            sum(v["silent"] for v in res.values())))
for reader in ("unzip", "zipfile", "7z", "bsdtar"):
    got = [refs[c][reader] for c in new if c in refs and reader in refs[c]]
    print("%-10s whole back %6d, variants short %4d, files wrong %3d (over %d variants)" % (
        reader, sum(g[0] for g in got), sum(1 for c in new if c in refs and reader in refs[c]
                                              and refs[c][reader][0] < new[c]["whole"]),
        sum(g[2] for g in got), len(got)))
behind = collections.Counter()
examples = {}
for c, v in new.items():
    if c not in refs:
        continue
    best = max(g[0] for g in refs[c].values())
    if v["back"] < best:
        row = cases[c]
        key = (row[3], row[4], row[5])
        behind[key] += best - v["back"]
        examples.setdefault(key, (c, v["back"], best, v["said"][:160]))
print("kelnor behind the best outside reader: %d variants, %d entries" % (
    sum(1 for c, v in new.items() if c in refs and v["back"] < max(g[0] for g in refs[c].values())),
    sum(behind.values())))
for key, n in behind.most_common():
    print("  %-16s %-6s %-22s %4d  e.g. %s (%d of %d) %s" % (key + (n,) + examples[key]))
if old:
    print("differences old -> new (whole entries back, wrong files):")
    diff = collections.Counter()
    for c, v in new.items():
        o = old.get(c)
        if o and (o["back"] != v["back"] or len(o["wrong"]) != len(v["wrong"]) or o["silent"] != v["silent"]):
            row = cases[c]
            diff[(row[3], row[4], row[5], o["back"], v["back"], len(o["wrong"]), len(v["wrong"]), o["silent"],
                  v["silent"])] += 1
    for key, n in sorted(diff.items()):
        print("  %-16s %-6s %-22s back %2d -> %2d, wrong %d -> %d, silent %d -> %d: %d" % (key + (n,)))
