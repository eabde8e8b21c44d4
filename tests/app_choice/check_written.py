"""Reads back what test_app_choice wrote under "written": the HTML list
pages (every element opened is closed, in order) and the history file (the
filter and search texts kept as typed, outside the ANSI code page)."""
import glob
import os
import sys
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Balance(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append((tag, self.getpos()))

    def handle_startendtag(self, tag, attrs):
        pass

    def handle_endtag(self, tag):
        assert self.open, "</%s> at %s closes nothing" % (tag, self.getpos())
        top, where = self.open.pop()
        assert top == tag, "</%s> at %s closes <%s> of %s" % (tag, self.getpos(), top, where)


folder = sys.argv[1]
pages = sorted(glob.glob(os.path.join(folder, "*.html")))
assert len(pages) == 4, pages
for page in pages:
    text = open(page, "rb").read().decode("utf-8")
    parser = Balance()
    parser.feed(text)
    parser.close()
    assert not parser.open, "%s: left open: %s" % (page, parser.open)
    print("html ok:", page)

data = open(os.path.join(folder, "Kelnor2.dat"), "rb").read()
assert data[:2] == b"\xff\xfe", "no UTF-16 byte-order mark"
sections = {}
current = None
for line in data[2:].decode("utf-16-le").split("\r\n"):
    if line.startswith("[") and line.endswith("]"):
        current = sections.setdefault(line[1:-1], {})
    elif "=" in line and current is not None:
        key, value = line.split("=", 1)
        current[key] = value
assert sections["FilterTextDocs"]["F_0"] == "*\u0141\u00f3d\u017a*", sections["FilterTextDocs"]
assert sections["ZoekText"]["Z_0"] == "\u03a9mega", sections["ZoekText"]
assert sections["FilterTextGekop"]["F_0"] == "*\u010ce\u0161*", sections["FilterTextGekop"]
print("history ok")
