"""Reads the history file the history editors wrote and checks its sections."""
import sys

path = sys.argv[1]
data = open(path, "rb").read()
assert data[:2] == b"\xff\xfe", "no UTF-16 byte-order mark"
text = data[2:].decode("utf-16-le")
assert "\n" not in text.replace("\r\n", ""), "a line break other than CR LF"
sections = {}
current = None
for line in text.split("\r\n"):
    if line.startswith("[") and line.endswith("]"):
        current = sections.setdefault(line[1:-1], {})
    elif "=" in line and current is not None:
        key, value = line.split("=", 1)
        current[key] = value
docs = sections["FilterTextDocs"]
entries = ["Cr\u00e8me*", "\u03a9mega*", "*.jpg"]
assert docs["Count"] == str(len(entries)), docs
assert docs["DefaultText"] == entries[0], docs
for i, e in enumerate(entries):
    assert docs["F_%d" % i] == e, (i, docs)
assert sections["ZoekText"] == {"Count": "0"}, sections["ZoekText"]
print("history file ok:", path)
