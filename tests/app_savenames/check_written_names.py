"""Checks from the Linux side what the save-dialog test wrote under names_out.

The names are written out here as the user gave them, not taken from the
program: each file must be in its folder under exactly that name (the same
code points, decomposed accents still decomposed), nothing else may be
there, and every backup must be listed and tested whole by unzip.
"""
import os
import subprocess
import sys

root = sys.argv[1]

exports = {
    "\u0141\u00f3d\u017a lijst.txt",
    "\u0141\u00f3d\u017a \u0396\u03c9\u03ae lijst.csv",
    "\u0633\u0650\u062c\u0650\u0644\u0651 \u02beUmar lijst.html",
    "Cre\u0300me bru\u0302le\u0301e lijst.xml",
    "\u0396\u03c9\u03ae \u0141\u00f3d\u017a lijst.xls",
}
backups = {
    "\u0141\u00f3d\u017a \u0396\u03c9\u03ae backup.zip",
    "\u0633\u0650\u062c\u0650\u0644\u0651 \u02beUmar backup.zip",
    "Cre\u0300me bru\u0302le\u0301e backup.zip",
    "\u017b\u00f3\u0142\u0107 g\u0119\u015bl\u0105 backup.zip",
}
material = {"foto.jpg", "notes.txt", "scan.JPEG", "plaat.png", "brief.txt"}

failures = []


def listed(folder):
    # Bytes from the file system, decoded without any normalisation.
    return {n.decode("utf-8") for n in os.listdir(os.fsencode(os.path.join(root, folder)))}


for folder, expected in (("lijsten", exports), ("backups", backups)):
    names = listed(folder)
    if names != expected:
        failures.append("%s: missing %r, unexpected %r" % (folder, sorted(expected - names), sorted(names - expected)))

for name in sorted(backups):
    path = os.path.join(root, "backups", name)
    if not os.path.exists(path):
        continue
    t = subprocess.run(["unzip", "-t", path], capture_output=True, text=True)
    if t.returncode != 0:
        failures.append("unzip -t %s: %s" % (name, t.stdout + t.stderr))
    listing = subprocess.run(["unzip", "-Z1", path], capture_output=True, text=True)
    entries = {os.path.basename(line) for line in listing.stdout.splitlines() if line and not line.endswith("/")}
    if listing.returncode != 0 or entries != material:
        failures.append("unzip -Z1 %s: %r" % (name, listing.stdout + listing.stderr))
    print(subprocess.run(["unzip", "-l", path], capture_output=True, text=True).stdout)

# The text export holds the listed file's name, the CSV its header.
lines = open(os.path.join(root, "lijsten", "\u0141\u00f3d\u017a lijst.txt"), "rb").read().split(b"\r\n")
if lines[0] != b"foto.jpg":
    failures.append("text export begins with %r" % lines[0])
head = open(os.path.join(root, "lijsten", "\u0141\u00f3d\u017a \u0396\u03c9\u03ae lijst.csv"), "rb").readline()
if head != b"bestandsnaam,datum,grootte,ext,pad\r\n":
    failures.append("CSV export begins with %r" % head)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all names as given:", len(exports), "exports,", len(backups), "backups")
