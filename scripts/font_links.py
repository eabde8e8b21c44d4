#!/usr/bin/python3
"""Lets the edit controls under Wine take the letters the faces a program
names lack (Chinese, Japanese, Thai) from the fonts of the derived set that
have them.

Wine's edit controls lay their lines out through the script-shaping
library, whose fallback for a script asks for one fixed face in the
script's character set: "SimSun" for Chinese and Japanese, "Microsoft Sans
Serif" in the Thai character set for Thai. Without such faces Wine hands it
the face the text already failed in, and the letters show as boxes. Font
substitutes for exactly those names and character sets point them at the
fonts of the set that have the letters, found by their character maps (a
regular style first), so that they follow the set when it changes.

GDI's font linking (FontLink\\SystemLink) would reach the rows of a list
box as well, but with it Wine 8 corrupts its heap on a text of every
character up to U+2FFF and ends the program; it is not used: the faces the
windows are drawn in have those letters themselves (scripts/derive_fonts.py,
FILL_TARGETS). Korean has no fallback face in Wine's layout: only those
faces' own Hangul letters show it.

Wine picks no fixed-pitch face for a fixed-pitch name it lacks ("Courier
New") unless the program also asks for fixed pitch: it falls back to its
default face, a proportional one, and a memo's columns go astray. Those
names are substituted by the set's fixed-pitch face.

Usage: font_links.py SET_FOLDER PREFIX   (writes the prefix's registry
                                          files; its wineserver must be
                                          stopped)
"""
import logging
import os
import sys

# A letter of each script to find a font for, and where the face must
# declare the script's code page, the bit of the OS/2 table's code page
# range that does. Wine gives a face in the Thai character set only where
# it declares that code page: the set's faces that took Thai letters from
# other fonts (scripts/derive_fonts.py) do not, and a substitute naming one
# of them is ignored. The faces for Chinese are asked for in the ANSI and
# default sets, which need no such declaration; they stay the filled faces,
# which Wine's default links of Tahoma then reach as well: pointed at
# Droid Sans Fallback instead, an edit in Tahoma ends the process on a
# Thai mark that starts its text.
SAMPLES = (("han", 0x738B, None), ("thai", 0x0E2A, 16))

HAN_CHARSETS = (0, 1)
# The fixed-pitch names Windows programs ask for, and the set's face for them.
MONOSPACE = ("Courier New", "Courier", "Lucida Console", "Consolas")
MONOSPACE_FACE = "DejaVu Sans Mono"
HKLM_FONTS = "Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\"
SUBSTITUTES = HKLM_FONTS + "FontSubstitutes"


def set_fonts(folder):
    """(file name, family, regular, character map, code page range) of each
    font of the set."""
    from fontTools.ttLib import TTFont
    # Its notes on fonts it reads anyway (a name table with extra bytes)
    # are nothing for a script's start to print.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    fonts = []
    fonts_dir = os.path.join(folder, "fonts")
    for name in sorted(os.listdir(fonts_dir)):
        if not name.lower().endswith((".ttf", ".otf", ".ttc", ".otc")):
            continue
        try:
            font = TTFont(os.path.join(fonts_dir, name), lazy=True, fontNumber=0)
            family = font["name"].getDebugName(1)
            style = (font["name"].getDebugName(2) or "").lower()
            cmap = font.getBestCmap() or {}
            pages = getattr(font["OS/2"], "ulCodePageRange1", 0) if "OS/2" in font else 0
        except Exception:  # a font fontTools cannot read gives no links
            continue
        if family:
            fonts.append((name, family, style in ("regular", "book", "normal", "roman"), cmap, pages))
    return fonts


def script_faces(folder):
    """The face of the set for each script of SAMPLES that one has (one
    that declares the script's code page first where that counts, then a
    regular style), and
    "mono" where the set has the fixed-pitch face."""
    fonts = set_fonts(folder)
    faces = {"mono": MONOSPACE_FACE} if any(f[1] == MONOSPACE_FACE for f in fonts) else {}
    for script, code, page in SAMPLES:
        having = sorted((f for f in fonts if code in f[3]),
                        key=lambda f: (page is not None and not f[4] >> page & 1, not f[2]))
        if having:
            faces[script] = having[0][1]
    return faces


def quote(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def edit_section(lines, section, values):
    """Sets (data is a string) or removes (data is None) values of a section
    of a Wine registry file, adding the section where it is missing."""
    header = "[" + section + "]"
    start = next((i for i, l in enumerate(lines) if l == header or l.startswith(header + " ")), None)
    if start is None:
        if lines and lines[-1] != "":
            lines.append("")
        lines.extend([header + " 0", ""])
        start = len(lines) - 2
    end = start + 1
    while end < len(lines) and not lines[end].startswith("["):
        end += 1
    body = lines[start + 1:end]
    for name, data in values.items():
        key = quote(name) + "="
        body = [l for l in body if not l.startswith(key)]
        if data is not None:
            while body and body[-1] == "":
                body.pop()
            body.append(key + data)
    if not body or body[-1] != "":
        body.append("")
    lines[start + 1:end] = body


def write_registry(folder, prefix):
    faces = script_faces(folder)
    han, thai = faces.get("han"), faces.get("thai")
    # Each in the character sets the fallback asks in: a substitute for
    # any set would also give Wine's default links of the faces that have
    # none ("Microsoft Sans Serif") a child, which then stands in for them.
    substitutes = {f"SimSun,{cs}": quote(f"{han},{cs}") if han else None for cs in HAN_CHARSETS}
    substitutes["Microsoft Sans Serif,222"] = quote(thai + ",222") if thai else None
    for name in MONOSPACE:
        substitutes[name] = quote(faces["mono"]) if "mono" in faces else None
    path = os.path.join(prefix, "system.reg")
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    edit_section(lines, SUBSTITUTES, substitutes)
    # Written anew rather than in place: a session's prefix may share its
    # files with the prefix it was copied from.
    tmp = f"{path}.links.{os.getpid()}"
    with open(tmp, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("\n".join(lines))
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    write_registry(argv[1], argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
