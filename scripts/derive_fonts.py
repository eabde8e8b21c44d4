#!/usr/bin/python3
"""Copies fonts for Wine without the attachment of marks in their
positioning tables.

Wine's positioning of marks (mark to base, mark to ligature, mark to mark)
reads before the start of a run that begins with a mark glyph, and the
program laying out the text ends. A run begins so whenever a character's code
equals a mark glyph's number (Wine hands the codes of the simple scripts to
the positioning as glyph numbers), or a real combining mark follows a
character of another script; in the text's font or in any font the layout
falls back to. So every font Wine sees goes without those lookups: they are
taken out of the positioning table, with every reference to them (features,
contextual lookups, extension lookups); the rest (kerning, single and
cursive adjustments) stays. A copy's font revision is one step above the
original's, so that Wine, which also loads its own fonts from its data
folder, prefers the copy where both carry the same name.

Usage: derive_fonts.py OUT_DIR FONT_FILE...
       derive_fonts.py --conf DIR     (writes DIR/fonts.conf for DIR/fonts)
       derive_fonts.py --check FONT_FILE...   (exit 1 when one has marks)
"""
import os
import sys
from xml.sax.saxutils import escape

from fontTools.ttLib import TTCollection, TTFont
import fontTools.subset  # noqa: F401  (adds the lookup pruning methods to the tables)

# Mark to base, mark to ligature, mark to mark.
MARK_TYPES = {4, 5, 6}
EXTENSION = 9


def lookup_type(lookup):
    if lookup.LookupType == EXTENSION and lookup.SubTable:
        return lookup.SubTable[0].ExtensionLookupType
    return lookup.LookupType


def mark_lookups(font):
    if "GPOS" not in font:
        return []
    table = font["GPOS"].table
    if not table.LookupList:
        return []
    return [i for i, lookup in enumerate(table.LookupList.Lookup) if lookup_type(lookup) in MARK_TYPES]


def strip_marks(font):
    """Takes the mark lookups out; True when there were any."""
    marks = mark_lookups(font)
    if not marks:
        return False
    gpos = font["GPOS"]
    count = len(gpos.table.LookupList.Lookup)
    # Keeps the other lookups and renumbers every reference to them;
    # contextual lookups lose their records that named a dropped one.
    gpos.subset_lookups([i for i in range(count) if i not in marks])
    gpos.prune_lookups()
    return True


def bump_revision(font):
    head = font["head"]
    head.fontRevision = round(head.fontRevision + 0.001, 3)


def derive(path, out_dir):
    name = os.path.basename(path)
    target = os.path.join(out_dir, name)
    if name.lower().endswith((".ttc", ".otc")):
        collection = TTCollection(path)
        for font in collection.fonts:
            strip_marks(font)
            bump_revision(font)
        collection.save(target)
        fonts = TTCollection(target).fonts
    else:
        font = TTFont(path)
        strip_marks(font)
        bump_revision(font)
        font.save(target)
        fonts = [TTFont(target)]
    for font in fonts:
        left = mark_lookups(font)
        if left:
            sys.exit(f"derive_fonts: {target} still has mark lookups {left}")


def check(paths):
    bad = 0
    for path in paths:
        fonts = TTCollection(path).fonts if path.lower().endswith((".ttc", ".otc")) else [TTFont(path)]
        for font in fonts:
            if mark_lookups(font):
                print(f"{path}: mark attachment lookups {mark_lookups(font)}")
                bad = 1
    return bad


# The fixed-pitch families Windows programs name (a memo in "Courier New")
# and the generic one: the machine's own aliases are out of sight with its
# configuration, so without these a fixed-pitch face is asked for in vain.
MONOSPACE = ("Courier New", "Courier", "Lucida Console", "Consolas", "monospace")


def write_conf(folder):
    """A fontconfig file that shows only folder/fonts (with its cache
    beside it), every other font of the machine out of sight."""
    aliases = "".join(
        f'  <alias binding="same"><family>{escape(family)}</family>'
        f"<prefer><family>DejaVu Sans Mono</family></prefer></alias>\n" for family in MONOSPACE)
    with open(os.path.join(folder, "fonts.conf"), "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                "<!-- Only the fonts of this folder, for Wine (scripts/env.sh). -->\n<fontconfig>\n"
                f"  <dir>{escape(os.path.join(folder, 'fonts'))}</dir>\n"
                f"  <cachedir>{escape(os.path.join(folder, 'fc-cache'))}</cachedir>\n{aliases}</fontconfig>\n")


def main(argv):
    if len(argv) >= 2 and argv[1] == "--check":
        return check(argv[2:])
    if len(argv) == 3 and argv[1] == "--conf":
        write_conf(argv[2])
        return 0
    if len(argv) < 3:
        sys.exit(__doc__)
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for path in argv[2:]:
        derive(path, out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
