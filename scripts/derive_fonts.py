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

The copies of the faces the program's windows and the ones Wine draws are
drawn in (Tahoma, MS Sans Serif, DejaVu Sans, Sans Mono and Serif) also
take every character they lack that some font of the set has (see
FILL_TARGETS); in those copies every glyph, as Wine draws it at
any size, reaches the face's line (see fit_line), and a fixed-pitch face's
combining marks stand over the cell before them. A font that cannot be
read is left out of the set, with a warning that names it.

The set Wine is to see is every font file the machine's fontconfig lists,
and Wine's own fonts (which Wine loads from its data folder whatever
fontconfig says). It lives in a folder of the dependency cache named by a
key made from those files (path, size, modification time), this recipe and
fonttools' version, so that a font installed, removed or updated gives
another key and the set is derived again; "fonts-current" in the cache
names the folder last made. Copies whose source is unchanged since the
folder "fonts-current" names are taken from there instead of derived anew.

Usage: derive_fonts.py --folder CACHE    (prints the set's folder; exit 1
                                          when it is not complete)
       derive_fonts.py --set CACHE       (derives the set unless complete,
                                          names it in fonts-current, prints it)
       derive_fonts.py OUT_DIR FONT_FILE...   (no letters filled in)
       derive_fonts.py --conf DIR     (writes DIR/fonts.conf for DIR/fonts)
       derive_fonts.py --check FONT_FILE...   (exit 1 when one has marks)
"""
import fcntl
import hashlib
import math
import os
import shutil
import subprocess
import sys
from multiprocessing import Pool
from xml.sax.saxutils import escape

# Wine's own fonts, where Debian's Wine keeps them.
WINE_FONTS = "/usr/share/wine/fonts"

# Mark to base, mark to ligature, mark to mark.
MARK_TYPES = {4, 5, 6}
EXTENSION = 9


def font_modules():
    """fontTools, imported only where a font is read: the readiness check
    needs no more than its version."""
    global TTCollection, TTFont
    import logging
    from fontTools.ttLib import TTCollection, TTFont
    # Its notes on fonts it reads anyway (a name or post table with extra
    # bytes) are nothing for a script's start to print.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    import fontTools.subset  # noqa: F401  (adds the lookup pruning methods to the tables)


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


def derive(path, out_dir, name=None, letters=()):
    font_modules()
    name = name or os.path.basename(path)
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
        if letters and fill_letters(font, letters):
            # The tables that sum the glyphs up are made anew by
            # fill_letters, the face's own glyphs saved as they were (their
            # bounds not recomputed), and the header's flags kept: fontTools
            # would clear the one that says every left side bearing is the
            # glyph's left edge, which a few of DejaVu's own glyphs miss by
            # a unit.
            # Device metrics listed glyph by glyph would lack the new ones:
            # optional, and left out.
            for tag in ("hdmx", "LTSH"):
                if tag in font:
                    del font[tag]
            font.recalcBBoxes = False
        target_face = os.path.basename(path) in FILL_TARGETS
        if target_face:
            marks_over_the_cell_before(font)
            font.recalcBBoxes = False
        bump_revision(font)
        font.save(target)
        if target_face:
            fit_line(target)
        fonts = [TTFont(target)]
    for font in fonts:
        left = mark_lookups(font)
        if left:
            sys.exit(f"derive_fonts: {target} still has mark lookups {left}")


# ---- letters the faces lack -----------------------------------------------------------------

# GDI draws a text in one face and takes a letter that face lacks from
# another only through font linking, with which Wine 8 corrupts its heap
# (scripts/font_links.py): a text in a face without a script's letters
# shows boxes, in a list's rows, a message box, a title bar or the file
# list of the open and save dialogs. So the copy of every face that the
# program's windows and the ones Wine draws resolve to gets every character
# it lacks from the fonts of the set that have it:
#  - Tahoma (Wine's own, which has Cyrillic and Arabic but no Greek, Hebrew
#    or combining marks): "Tahoma" and "MS Shell Dlg", the face of the
#    dialogs, message boxes and title bars Wine draws;
#  - MS Sans Serif (Wine's own, with Greek and Cyrillic only);
#  - DejaVu Sans: Wine's default face, which every other name the set lacks
#    ("Verdana", "Arial", "Segoe UI") resolves to;
#  - DejaVu Sans Mono: "Courier New" and the other fixed-pitch names;
#  - DejaVu Serif: "Times New Roman";
# and their bold styles (title bars, headings). The faces' own glyphs,
# metrics and vertical extent stay as they were, so that Latin text keeps
# its look and its rows their height.
FILL_TARGETS = ("tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf")
# Per script: a letter whose presence says a font has the script (the
# fonts that lend it; None: any font of the family may lend it), the family
# it is taken from first, and the ranges taken. A face takes every code
# point of the ranges it lacks; its own letters stay.
# DejaVu Sans lends the scripts of Europe and the Middle East (and the
# combining marks of decomposed names), so that they look alike in every
# face. Every character no script here lends, or that its script's font
# lacks, is taken from another font of the set that has it (see
# OTHER_FAMILY): Latin letters of the IPA ("ə" of Azerbaijani names),
# symbols, marks of other blocks and the letters of every other script.
FILL_SCRIPTS = (
    # Latin letters beyond the basic ones (the Dutch IJ among them), which
    # Tahoma lacks a few of: taken wherever a face lacks them.
    ("latin", None, "DejaVu Sans", ((0x0100, 0x024F), (0x1E00, 0x1EFF))),
    ("greek", 0x03A9, "DejaVu Sans", ((0x0370, 0x03FF), (0x1F00, 0x1FFF))),
    ("cyrillic", 0x0416, "DejaVu Sans", ((0x0400, 0x052F),)),
    ("hebrew", 0x05D0, "DejaVu Sans", ((0x0590, 0x05FF), (0xFB1D, 0xFB4F))),
    ("arabic", 0x0627, "DejaVu Sans", ((0x0600, 0x06FF), (0x0750, 0x077F), (0xFB50, 0xFDFF), (0xFE70, 0xFEFF))),
    # The combining marks of decomposed names and of the other blocks of
    # marks for any script: taken wherever a face lacks them.
    ("marks", None, "DejaVu Sans", ((0x0300, 0x036F), (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF), (0x20D0, 0x20FF),
                                    (0xFE20, 0xFE2F))),
    ("han", 0x738B, None, ((0x2E80, 0x2FDF), (0x3000, 0x30FF), (0x3100, 0x312F), (0x31A0, 0x31FF), (0x3200, 0x33FF),
                           (0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0xFE30, 0xFE4F), (0xFF00, 0xFFEF),
                           (0x20000, 0x2FFFF))),
    ("hangul", 0xD55C, None, ((0x1100, 0x11FF), (0x3130, 0x318F), (0xA960, 0xA97F), (0xAC00, 0xD7FF))),
    # Thai from Loma (see FIT_SCRIPTS).
    ("thai", 0x0E2A, "Loma", ((0x0E00, 0x0E7F),)),
)
# The characters the scripts above leave lacking are taken, each, from the
# first font of the set that has it: of this family, of the face's own
# style, a regular one, then by file name and path (see fill_donors).
OTHER = "other"
OTHER_FAMILY = "DejaVu Sans"
# What no face is to take: control characters (drawn by no one), surrogate
# halves, private use (a symbol font's own meaning) and code points that
# are no character.
NOT_TAKEN = ("Cc", "Cs", "Co", "Cn")


def is_character(code):
    import unicodedata
    return unicodedata.category(chr(code)) not in NOT_TAKEN


def in_ranges(code, ranges):
    return any(lo <= code <= hi for lo, hi in ranges)
# Scripts whose marks stand above the letters' own height: the Thai tone
# marks reach above the faces' ascent in the donors. Drawn out of the line
# they make Wine corrupt its heap (see fit_line), and a mark that only
# straddles the ascent is cut off at the top of an edit or a label, whose
# text starts at the ascent: in every face these scripts' letters and marks
# are scaled to end at its ascent. Thai is taken from Loma, whose
# consonants stand taller against its marks than Garuda's: scaled so, at a
# window's 8 pt its look-alikes (U+0E2A and U+0E25, U+0E43 and U+0E44)
# stay apart, where Garuda's merged.
FIT_SCRIPTS = ("thai",)
MAX_GLYPHS = 65535
# The letters one job makes at most (see fill_work).
LETTERS_PER_JOB = 2000
REGULAR_STYLES = ("regular", "book", "normal", "roman", "medium")


def style_kind(style):
    """0 for a regular style, 1 for bold, 2 for any other (oblique, light)."""
    style = (style or "").lower()
    if style in REGULAR_STYLES:
        return 0
    return 1 if style == "bold" else 2


def read_summary(path):
    """(family, style kind, the scripts of FILL_SCRIPTS it has, the
    characters it maps) of a font file with TrueType outlines; None for a
    collection, a font without them or one fontTools cannot read."""
    if path.lower().endswith((".ttc", ".otc")):
        return None
    try:
        font = TTFont(path, lazy=True)
        if "glyf" not in font:
            return None
        names = font["name"]
        codes = font.getBestCmap() or {}
        return (names.getDebugName(1), style_kind(names.getDebugName(2)),
                {script for script, code, _, _ in FILL_SCRIPTS if code is not None and code in codes},
                frozenset(code for code in codes if is_character(code)))
    except Exception:  # a font fontTools cannot read gives no letters (derive() names it)
        return None


def machine_repertoire(sources):
    """Every character some font of the sources maps (collections and
    bitmap fonts included): what the faces of FILL_TARGETS are to have."""
    font_modules()
    found = set()
    for path in sources:
        try:
            fonts = TTCollection(path).fonts if path.lower().endswith((".ttc", ".otc")) else [TTFont(path, lazy=True)]
            for font in fonts:
                found.update(code for code in (font.getBestCmap() or {}) if is_character(code))
        except Exception:  # a font that cannot be read is left out of the set (derive() names it)
            continue
    return found


def fill_donors(sources):
    """For each source among FILL_TARGETS, the (script, donor file) pairs it
    takes letters from, and the characters each donor lends as OTHER. Per
    script of FILL_SCRIPTS a font of the sources that has it, of the
    script's family first, then of the target's style, a regular one, by
    file name and path (a font a user adds beside the machine's own does
    not displace them). Every character the target still lacks is taken as
    OTHER from the first font in that order (OTHER_FAMILY first) that maps
    it. A script is never taken from the target's own family, a
    character as OTHER from there only where no other font has it."""
    font_modules()
    summaries = {path: read_summary(path) for path in sources}
    donors, other = {}, {}
    for target in sources:
        if os.path.basename(target) not in FILL_TARGETS or not summaries[target]:
            continue
        own_family, kind, _, own_codes = summaries[target]
        mine, lacking = [], None
        for script, code, family, ranges in FILL_SCRIPTS:
            # The family the script is taken from lacks no more of it.
            if family == own_family:
                continue
            having = [(s[0] != family, s[1] != kind, s[1] != 0, os.path.basename(path), path)
                      for path, s in summaries.items()
                      if s and s[0] != own_family and (code is None or script in s[2])]
            if not having:
                continue
            donor = min(having)[-1]
            if any(in_ranges(c, ranges) for c in summaries[donor][3] - own_codes):
                mine.append((script, donor))
        have = set(own_codes)
        for script, donor in mine:
            ranges = next(r for s, _, _, r in FILL_SCRIPTS if s == script)
            have.update(c for c in summaries[donor][3] if in_ranges(c, ranges))
        lacking = set().union(*(s[3] for s in summaries.values() if s)) - have
        # A character only another style of the face's own family has is
        # taken from there too.
        ordered = sorted((s[0] != OTHER_FAMILY, s[0] == own_family, s[1] != kind, s[1] != 0, os.path.basename(path),
                          path) for path, s in summaries.items() if s and path != target)
        for *_, path in ordered:
            if not lacking:
                break
            lent = lacking & summaries[path][3]
            if lent:
                mine.append((OTHER, path))
                other.setdefault(path, set()).update(lent)
                lacking -= lent
        if mine:
            donors[target] = tuple(mine)
    return donors, other


def fill_geometry(path):
    """(units per em, (cell, ascent)) of a face: the cell is the width of
    a fixed-pitch face's digit zero, 0 for a proportional face; the ascent
    Wine draws it with (see face_line), which the letters of FIT_SCRIPTS
    are to end at."""
    font = TTFont(path, lazy=True)
    return font["head"].unitsPerEm, (fixed_cell(font), face_line(font)[0])


def script_top(donor, script):
    """The highest point of the letters of a script in a donor font, in its
    units (0 where it has none)."""
    ranges = next(r for s, _, _, r in FILL_SCRIPTS if s == script)
    glyf, top = donor["glyf"], 0
    for code, name in donor.getBestCmap().items():
        if any(lo <= code <= hi for lo, hi in ranges) and glyf[name].numberOfContours:
            top = max(top, glyf[name].yMax)
    return top


def fixed_cell(font):
    codes = font.getBestCmap() or {}
    return font["hmtx"][codes[0x30]][0] if font["post"].isFixedPitch and 0x30 in codes else 0


def scaled_letters(job):
    """The letters of the given code points of scripts in a donor font,
    made for faces of the given units per em and each of the given shapes
    (cell, ascent; see fill_geometry and fill_letters): per shape, per
    script, in the order of their code points, (code, compiled glyph,
    advance, bounds or None for an empty glyph, number of points, number of
    contours). Every face of the same geometry takes the same glyphs, so
    they are made once for all of them, compiled, and each face takes those
    it lacks."""
    from fontTools.ttLib.tables import ttProgram
    from fontTools.ttLib.tables._g_l_y_f import Glyph

    font_modules()
    path, upem, shapes, scripts = job
    donor = TTFont(path)
    unit = upem / donor["head"].unitsPerEm
    donor_glyf, donor_metrics, names = donor["glyf"], donor["hmtx"], donor.getBestCmap()
    outlines = {}
    letters = {shape: {script: [] for script, _ in scripts} for shape in shapes}
    for script, codes in scripts:
        # The scale per shape: the letters of a script of FIT_SCRIPTS end
        # at the face's ascent.
        top = script_top(donor, script) if script in FIT_SCRIPTS else 0
        scales = {shape: shape[1] / top if shape[1] and top else unit for shape in shapes}
        for code in codes:
            name = names[code]
            # The outline with every component put in place.
            outline, ends, flags = flat_outline(donor_glyf, name, outlines)
            scaled = {}
            for shape in shapes:
                scale = scales[shape]
                if scale not in scaled:
                    coordinates, box = outline, None
                    if ends:
                        coordinates = outline.copy()
                        coordinates.scale((scale, scale))
                        if scale != int(scale):
                            coordinates.toInt()
                        # Its bounds from the plain numbers (fontTools' own
                        # way takes a third of the run).
                        numbers = coordinates.array
                        xs, ys = numbers[0::2], numbers[1::2]
                        box = int(min(xs)), int(max(xs)), int(min(ys)), int(max(ys))
                    scaled[scale] = coordinates, box, round(donor_metrics[name][0] * scale)
                coordinates, box, width = scaled[scale]
                cell = shape[0]
                glyph = Glyph()
                glyph.numberOfContours = len(ends)
                if ends:
                    glyph.coordinates = coordinates.copy()
                    glyph.xMin, glyph.xMax, glyph.yMin, glyph.yMax = box
                    glyph.endPtsOfContours = list(ends)
                    glyph.flags = bytearray(f & 1 for f in flags)  # on the curve or not; the rest is made anew
                glyph.program = ttProgram.Program()
                glyph.program.fromBytecode(b"")
                advance = width
                if cell and advance > 0:
                    wide = 2 if advance > cell * 3 // 2 else 1
                    shift = (wide * cell - advance) // 2
                    advance = wide * cell
                    if ends and shift:
                        glyph.coordinates.translate((shift, 0))
                        glyph.xMin, glyph.xMax = glyph.xMin + shift, glyph.xMax + shift
                bounds = (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax) if ends else None
                letters[shape][script].append((code, glyph.compile(None, recalcBBoxes=False), advance, bounds,
                                               len(glyph.coordinates) if ends else 0, len(ends)))
    return letters


def flat_outline(glyf, name, outlines):
    """What fontTools' getCoordinates gives for the glyph (the outline with
    every component put in place: the same numbers, moved the same way),
    some times faster: the points are copied as arrays rather than one by
    one, and the outline of each component is made once (outlines holds
    them; they are not to be changed)."""
    from fontTools.ttLib.tables._g_l_y_f import (GlyphCoordinates, SCALED_COMPONENT_OFFSET,
                                                 UNSCALED_COMPONENT_OFFSET)

    if name in outlines:
        return outlines[name]
    glyph = glyf[name]
    if glyph.numberOfContours > 0:
        outline = glyph.coordinates, glyph.endPtsOfContours, glyph.flags
    elif glyph.isComposite():
        coordinates, ends, flags = GlyphCoordinates(), [], bytearray()
        for component in glyph.components:
            points, part_ends, part_flags = flat_outline(glyf, component.glyphName, outlines)
            points = points.copy()
            transform = getattr(component, "transform", None)
            if hasattr(component, "firstPt"):
                # Placed by matching two points, after the transform.
                if transform:
                    points.transform(transform)
                (x1, y1), (x2, y2) = coordinates[component.firstPt], points[component.secondPt]
                points.translate((x1 - x2, y1 - y2))
            elif not transform:
                points.translate((component.x, component.y))
            else:
                scaled = component.flags & SCALED_COMPONENT_OFFSET
                assert not (scaled and component.flags & UNSCALED_COMPONENT_OFFSET)
                # The offset is not scaled unless the component says so.
                if scaled:
                    points.translate((component.x, component.y))
                    points.transform(transform)
                else:
                    points.transform(transform)
                    points.translate((component.x, component.y))
            ends.extend(e + len(coordinates) for e in part_ends)
            coordinates.array.extend(points.array)
            flags.extend(part_flags)
        outline = coordinates, ends, flags
    else:
        outline = GlyphCoordinates(), [], bytearray()
    outlines[name] = outline
    return outline


def fill_letters(font, letters):
    """Adds to the font the letters it lacks of each (script, donor file,
    letters made by scaled_letters for its geometry): outlines scaled to
    its units per em, composite glyphs taken apart, without hinting
    instructions; in a fixed-pitch face one cell wide, or two for a wide
    one (Chinese, Japanese, Korean), the outline in the middle, so that it
    keeps its cells. Character maps for the whole range (format 12) and
    the basic plane (format 4). The tables that sum the glyphs up (maxp,
    hhea, the header's bounds) are made anew. True when it added any."""
    from fontTools.ttLib.tables._g_l_y_f import Glyph
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

    have = dict(font.getBestCmap())
    order = list(font.getGlyphOrder())
    taken = []
    for script, path, made in letters:
        for letter in made:
            code = letter[0]
            if code in have:
                continue
            if len(order) + len(taken) >= MAX_GLYPHS:
                print(f"derive_fonts: {font.reader.file.name}: no room for more glyphs from {path}", file=sys.stderr)
                break
            name = f"{script}.{code:04X}"
            taken.append((name, letter))
            have[code] = name
    if not taken:
        return False
    sum_glyphs(font, [letter for _, letter in taken])
    glyf, hmtx = font["glyf"], font["hmtx"]
    for name, (code, data, advance, bounds, _, _) in taken:
        order.append(name)
        # Already compiled: saved as it is.
        glyf.glyphs[name] = Glyph(data)
        hmtx.metrics[name] = (advance, bounds[0] if bounds else 0)
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    added = {letter[0]: name for name, letter in taken}
    cmap = font["cmap"]
    for table in cmap.tables:
        if table.isUnicode() and table.format in (4, 12):
            table.cmap.update({c: g for c, g in added.items() if table.format == 12 or c <= 0xFFFF})
    if not any(t.format == 12 and t.platformID == 3 and t.platEncID == 10 for t in cmap.tables):
        full = CmapSubtable.newSubtable(12)
        full.platformID, full.platEncID, full.language = 3, 10, 0
        full.cmap = dict(have)
        cmap.tables.append(full)
        cmap.tables.sort(key=lambda t: (t.platformID, t.platEncID, t.language))
    if "post" in font and font["post"].formatType == 2.0:
        # Glyph names for some 40,000 glyphs are of no use to Wine.
        font["post"].formatType = 3.0
    return True


def sum_glyphs(font, letters):
    """Makes maxp, hhea and the header's bounds anew for the font's own
    glyphs and the given letters (of scaled_letters) it is to take: what
    fontTools' recalculation gives for them all, without taking apart again
    the glyphs that are already compiled. The header's flags stay."""
    glyf = font["glyf"]
    maxp, hhea, head = font["maxp"], font["hhea"], font["head"]
    flags = head.flags
    maxp.recalc(font)
    hhea.recalc(font)
    head.flags = flags
    # Where the face's own glyphs are all empty its sums are zeros, which
    # are no bounds.
    outlined = any(glyf[name].numberOfContours for name in font.getGlyphOrder())
    box = [(head.xMin, head.yMin, head.xMax, head.yMax)] if outlined else []
    inf = float("inf")
    lsb, rsb, extent = (inf, inf, -inf)
    if outlined:
        lsb, rsb, extent = hhea.minLeftSideBearing, hhea.minRightSideBearing, hhea.xMaxExtent
    for code, data, advance, bounds, points, contours in letters:
        hhea.advanceWidthMax = max(hhea.advanceWidthMax, advance)
        if not bounds:
            continue
        box.append(bounds)
        maxp.maxPoints = max(maxp.maxPoints, points)
        maxp.maxContours = max(maxp.maxContours, contours)
        width = bounds[2] - bounds[0]
        lsb = min(lsb, bounds[0])
        rsb = min(rsb, advance - bounds[0] - width)
        extent = max(extent, bounds[0] + width)
    if box:
        head.xMin, head.yMin = min(b[0] for b in box), min(b[1] for b in box)
        head.xMax, head.yMax = max(b[2] for b in box), max(b[3] for b in box)
        hhea.minLeftSideBearing, hhea.minRightSideBearing, hhea.xMaxExtent = lsb, rsb, extent


def check(paths):
    font_modules()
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
# (Wine itself takes a name it lacks to its default face whatever fontconfig
# says: scripts/font_links.py substitutes these names in the prefix too.)
MONOSPACE = ("Courier New", "Courier", "Lucida Console", "Consolas", "monospace")
# The generic families Wine asks fontconfig for when a program names a face
# the set lacks ("Verdana", "Arial"): without the machine's own order the
# first font of any script could come first (a Thai face for Latin, Greek
# and Hebrew names). DejaVu covers the scripts of Europe and the Middle East.
GENERIC = (("sans-serif", "DejaVu Sans"), ("sans", "DejaVu Sans"), ("serif", "DejaVu Serif"))


def write_conf(folder):
    """A fontconfig file that shows only folder/fonts (with its cache
    beside it), every other font of the machine out of sight."""
    aliases = "".join(
        f'  <alias binding="same"><family>{escape(family)}</family>'
        f"<prefer><family>DejaVu Sans Mono</family></prefer></alias>\n" for family in MONOSPACE)
    aliases += "".join(
        f"  <alias><family>{escape(family)}</family><prefer><family>{escape(face)}</family></prefer></alias>\n"
        for family, face in GENERIC)
    with open(os.path.join(folder, "fonts.conf"), "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                "<!-- Only the fonts of this folder, for Wine (scripts/env.sh). -->\n<fontconfig>\n"
                f"  <dir>{escape(os.path.join(folder, 'fonts'))}</dir>\n"
                f"  <cachedir>{escape(os.path.join(folder, 'fc-cache'))}</cachedir>\n{aliases}</fontconfig>\n")


# ---- marks over their letters in a fixed-pitch face -------------------------------------------

# DejaVu Sans Mono's own combining marks are a cell wide and stand in their
# own cell, for positioning tables to put them over the letter before: with
# those tables left out (see above) a decomposed accent ("e" and U+0301)
# stood in a cell of its own after its letter in plain text and vanished in
# an edit. In a fixed-pitch face each combining mark the face maps takes
# no room of its own and stands over the cell before it, as the marks of
# the proportional faces (and the ones filled in) do over the letter
# before them. A copy of the glyph is made where the face's precomposed
# letters use the mark as a part, which stay as they were.
MARK_CATEGORIES = ("Mn", "Me")


def marks_over_the_cell_before(font):
    import unicodedata

    cell = fixed_cell(font)
    if not cell:
        return
    hmtx = font["hmtx"]
    moved = {}
    for code, name in sorted(font.getBestCmap().items()):
        if unicodedata.category(chr(code)) not in MARK_CATEGORIES or hmtx[name][0] == 0:
            continue
        if name not in moved:
            glyph, new = own_glyph(font, name, "over")
            advance = hmtx[name][0]
            # One drawn over the cell before already (a Lao vowel) only
            # gives up its room.
            if glyph.numberOfContours and glyph.xMin + glyph.xMax >= 0:
                glyph.coordinates.translate((-advance, 0))
                glyph.recalcBounds(font["glyf"])
            hmtx.metrics[new] = (0, glyph.xMin if glyph.numberOfContours else 0)
            moved[name] = new
        remap(font, code, moved[name])


def component_names(font):
    """The glyphs some composite glyph of the font is made of."""
    order = font.getGlyphOrder()
    return {order[part] for facts in glyph_table(font).values() if facts for part in facts[3]}


def own_glyph(font, name, suffix):
    """The glyph to change for a character mapped to name, as plain_glyph
    makes it: the glyph itself, or a new copy where other glyphs are made
    of it (they stay as they were) -> (glyph, its name)."""
    from fontTools.ttLib.tables._g_l_y_f import Glyph

    glyf = font["glyf"]
    if not hasattr(font, "_components"):
        font._components = component_names(font)
    glyph = glyf[name]
    new = name
    if name in font._components:
        new = f"{name}.{suffix}"
        order = list(font.getGlyphOrder())
        order.append(new)
        font.setGlyphOrder(order)
        glyf.glyphOrder = order
        hmtx = font["hmtx"]
        hmtx.metrics[new] = hmtx.metrics[name]
        copy = Glyph(glyph.compile(glyf))
        copy.expand(glyf)
        glyf.glyphs[new] = copy
        glyph = copy
        font["maxp"].numGlyphs = len(order)
        for tag in ("hdmx", "LTSH", "VDMX"):
            if tag in font:
                del font[tag]
    return plain_glyph(font, new), new


def plain_glyph(font, name):
    """The glyph as a simple one: a composite is taken apart into one
    outline, without hinting."""
    from fontTools.ttLib.tables import ttProgram
    from fontTools.ttLib.tables._g_l_y_f import Glyph

    glyf = font["glyf"]
    glyph = glyf[name]
    if glyph.isComposite():
        outline, ends, flags = flat_outline(glyf, name, {})
        flat = Glyph()
        flat.numberOfContours = len(ends)
        flat.coordinates = outline.copy()
        flat.endPtsOfContours = list(ends)
        flat.flags = bytearray(f & 1 for f in flags)
        flat.program = ttProgram.Program()
        flat.program.fromBytecode(b"")
        flat.recalcBounds(glyf)
        glyf.glyphs[name] = flat
        glyph = flat
        maxp = font["maxp"]
        maxp.maxPoints = max(maxp.maxPoints, len(outline))
        maxp.maxContours = max(maxp.maxContours, len(ends))
    return glyph


def remap(font, code, name):
    for table in font["cmap"].tables:
        if table.isUnicode() and code in table.cmap:
            table.cmap[code] = name


# ---- every glyph within its face's line ------------------------------------------------------

# Wine corrupts its heap, and the program drawing the text ends ("malloc():
# invalid size") or spins, when it draws a glyph whose hinted box lies out
# of the face's line, apart from it (above its ascent or below its descent
# as Wine computes them for the size), in an edit and as plain text alike:
# Thai tone marks above the ascent, and DejaVu Sans Mono's breve below
# (U+032E), whose own hinting takes it four to seven rows of pixels below
# the descent from 6 to 14 pixels. Boxes that end where the line ends (some
# thirty marks of these faces, at some sizes each) drew safely. So in
# every face the windows are drawn in, every glyph's box, as FreeType
# (which Wine draws with) hints it at every size of LINE_PPEM, in both ways
# Wine loads a glyph (monochrome and grey), reaches the line: no row of
# pixels lies between them. A glyph that its own hinting takes out loses
# that hinting, and one that lies out even so (one that FreeType's
# automatic hinting of Wine's Tahoma lifts above the ascent) moves toward
# the line, no further than needed. Glyphs far inside
# the line are taken as they are scaled: unhinted ones are exactly that,
# and the automatic hinting that FreeType gives a face without
# instructions of its own (Wine's) moves an edge to the pixel grid and its
# zones, less than NEAR_ROWS pixels.
LINE_PPEM = (6, 96)
NEAR_ROWS = 3
# FreeType's load flags as Wine loads a glyph to draw it: no embedded
# bitmap, the advance its own; grey, and monochrome.
FT_LOAD_NO_BITMAP = 0x8
FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH = 0x200
FT_LOAD_TARGET_MONO = 2 << 16
WINE_LOADS = (FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH,
              FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_TARGET_MONO)
# Tries at moving the glyphs of a face that lie out.
FIT_ROUNDS = 12


class HintedFace:
    """A font file as FreeType (the library Wine draws with) hints it:
    glyph boxes in whole pixels, as Wine takes them."""

    def __init__(self, path):
        import ctypes
        import ctypes.util

        c = self.c = ctypes
        ft = self.ft = c.CDLL(ctypes.util.find_library("freetype") or "libfreetype.so.6")
        ft.FT_Load_Glyph.argtypes = [c.c_void_p, c.c_uint, c.c_int32]
        ft.FT_Set_Pixel_Sizes.argtypes = [c.c_void_p, c.c_uint, c.c_uint]
        ft.FT_MulFix.argtypes = [c.c_long, c.c_long]
        ft.FT_MulFix.restype = c.c_long
        ft.FT_New_Face.argtypes = [c.c_void_p, c.c_char_p, c.c_long, c.c_void_p]
        ft.FT_Done_Face.argtypes = [c.c_void_p]
        ft.FT_Done_FreeType.argtypes = [c.c_void_p]
        self.lib, self.face = c.c_void_p(), c.c_void_p()
        if ft.FT_Init_FreeType(c.byref(self.lib)):
            raise OSError("FreeType cannot start")
        if ft.FT_New_Face(self.lib, path.encode(), 0, c.byref(self.face)):
            ft.FT_Done_FreeType(self.lib)
            raise OSError(f"FreeType cannot read {path}")
        # FT_FaceRec's glyph slot and size; FT_GlyphSlotRec's metrics
        # (height, horiBearingY); FT_SizeRec's metrics' y_scale.
        base = self.face.value
        slot = c.c_void_p.from_address(base + 152).value
        self.size = c.c_void_p.from_address(base + 160)
        self.height = c.c_long.from_address(slot + 56)
        self.bearing = c.c_long.from_address(slot + 72)

    def close(self):
        self.ft.FT_Done_Face(self.face)
        self.ft.FT_Done_FreeType(self.lib)

    def set_ppem(self, ppem):
        """Sets the size; its vertical scale (16.16, font units to 26.6)."""
        self.ft.FT_Set_Pixel_Sizes(self.face, 0, ppem)
        return self.c.c_long.from_address(self.size.value + 40).value

    def rows(self, index, flags):
        """(top, bottom) of the glyph's hinted box in pixels above the baseline."""
        if self.ft.FT_Load_Glyph(self.face, index, flags):
            return None
        bearing = self.bearing.value
        return (bearing + 63) >> 6, (bearing - self.height.value) >> 6


def face_line(font):
    """The ascent and descent Wine draws a face with, in its units."""
    os2 = font["OS/2"] if "OS/2" in font else None
    ascent = (os2.usWinAscent if os2 else 0) or font["hhea"].ascent
    descent = (os2.usWinDescent if os2 else 0) or -font["hhea"].descent
    return ascent, descent


def glyph_facts(data):
    """(y min, y max, own instructions?, component indexes) of a compiled
    glyph; None for an empty one."""
    import struct

    if not data or len(data) < 10:
        return None
    contours, _, y_min, _, y_max = struct.unpack(">hhhhh", data[:10])
    if contours == 0:
        return None
    if contours > 0:
        at = 10 + 2 * contours
        return y_min, y_max, struct.unpack(">H", data[at:at + 2])[0] > 0, ()
    at, parts, instructed = 10, [], False
    while True:
        flags, index = struct.unpack(">HH", data[at:at + 4])
        parts.append(index)
        at += 4 + (4 if flags & 0x1 else 2)
        at += 2 if flags & 0x8 else 4 if flags & 0x40 else 8 if flags & 0x80 else 0
        instructed |= bool(flags & 0x100)
        if not flags & 0x20:
            return y_min, y_max, instructed, tuple(parts)


def glyph_table(font):
    """glyph_facts of every glyph index, read from the compiled glyphs
    (taking every glyph apart would take a good part of the run)."""
    glyf = font["glyf"]
    facts = {}
    for index, name in enumerate(font.getGlyphOrder()):
        glyph = glyf.glyphs.get(name)
        data = getattr(glyph, "data", None)
        if data is None and glyph is not None:
            data = glyph.compile(glyf)
        facts[index] = glyph_facts(data)
    return facts


def face_glyphs(font):
    """Per glyph index with an outline: (y min, y max, hinted by its own
    instructions or its parts')."""
    facts = glyph_table(font)
    hinted = {}

    def is_hinted(index, depth=0):
        if index not in hinted:
            f = facts.get(index)
            hinted[index] = bool(f) and (f[2] or (depth < 16 and any(is_hinted(p, depth + 1) for p in f[3])))
        return hinted[index]

    return {i: (f[0], f[1], is_hinted(i)) for i, f in facts.items() if f}


def interpreted(font):
    """Whether FreeType runs the face's own hinting instructions; without
    any it hints every glyph of the face automatically."""
    return bool(font["maxp"].maxSizeOfInstructions or ("fpgm" in font and font["fpgm"].program.getBytecode())
                or ("prep" in font and font["prep"].program.getBytecode()))


def mul_fix(units, scale):
    """FreeType's FT_MulFix over an array: units times a 16.16 scale, rounded."""
    product = units.astype("int64") * scale
    return (product + 0x8000 - (product < 0)) >> 16


def line_faults(path, font=None):
    """The glyphs of a font file whose box, as Wine draws it at some size
    of LINE_PPEM, lies apart from the face's line: index ->
    (+1 where it lies below the line, -1 above, whether the face's
    interpreter hints it by its own instructions, (y min, y max))."""
    import numpy

    font = font or TTFont(path)
    ascent, descent = face_line(font)
    glyphs = face_glyphs(font)
    interpreting = interpreted(font)
    indexes = numpy.array(list(glyphs), dtype="int64")
    y_min = numpy.array([g[0] for g in glyphs.values()], dtype="int64")
    y_max = numpy.array([g[1] for g in glyphs.values()], dtype="int64")
    own = numpy.array([interpreting and g[2] for g in glyphs.values()], dtype=bool)
    line = numpy.array([ascent, descent], dtype="int64")
    face = HintedFace(path)
    faults = {}
    try:
        for ppem in range(LINE_PPEM[0], LINE_PPEM[1] + 1):
            scale = face.set_ppem(ppem)
            asc, desc = ((mul_fix(line, scale) + 32) >> 6).tolist()
            top, bottom = (mul_fix(y_max, scale) + 63) >> 6, mul_fix(y_min, scale) >> 6
            # The rows the box, as scaled, would have to move to leave the
            # line: glyphs far enough inside it are drawn there whatever
            # the automatic hinting does; the others, and every glyph
            # hinted by its own instructions, are judged as FreeType hints
            # them.
            margin = numpy.minimum(top + desc, asc - bottom)
            for at in numpy.nonzero(own | (margin < NEAR_ROWS))[0].tolist():
                index = int(indexes[at])
                for flags in WINE_LOADS:
                    box = face.rows(index, flags)
                    if box and (box[0] < -desc or box[1] > asc):
                        faults[index] = (1 if box[0] < -desc else -1, bool(own[at]),
                                         (int(y_min[at]), int(y_max[at])))
    finally:
        face.close()
    return faults


def fit_line(path):
    """Brings every glyph of the face file into its line (see above)."""
    from fontTools.ttLib.tables import ttProgram

    for attempt in range(FIT_ROUNDS):
        font = TTFont(path)
        faults = line_faults(path, font)
        if not faults:
            return
        font.recalcBBoxes = False
        order = font.getGlyphOrder()
        glyf = font["glyf"]
        for index, (direction, own, (y_min, y_max)) in faults.items():
            name = order[index]
            # Changed in place: a precomposed letter made of the glyph
            # keeps showing it where the decomposed one does.
            glyph = plain_glyph(font, name)
            if own:
                # Its own hinting takes it out: without it, it is drawn as
                # its outline is scaled.
                glyph.program = ttProgram.Program()
                glyph.program.fromBytecode(b"")
                continue
            step = line_shift(font, y_min, y_max, direction, attempt)
            if glyph.numberOfContours:
                glyph.coordinates.translate((0, step))
                glyph.recalcBounds(glyf)
        for tag in ("hdmx", "LTSH", "VDMX"):
            if tag in font:
                del font[tag]
        font.save(path)
    left = line_faults(path)
    if left:
        # derive_one leaves the face out, naming it: the suite's check of
        # the set fails on its absence.
        raise ValueError(f"glyphs {sorted(left)[:20]} stay out of the face's line")


def line_shift(font, y_min, y_max, direction, attempt):
    """How far a glyph that lies out of the line (direction +1: below it)
    moves toward it: the least distance at which its box, scaled, reaches
    the line at every size of LINE_PPEM, and a 128th of an em more for
    each earlier attempt that the hinting undid."""
    ascent, descent = face_line(font)
    upem = font["head"].unitsPerEm
    step = max(1, upem // 256)
    for shift in range(0, upem, step):
        dy = shift * direction
        fine = True
        for ppem in range(LINE_PPEM[0], LINE_PPEM[1] + 1):
            unit = ppem / upem
            top, bottom = math.ceil((y_max + dy) * unit), math.floor((y_min + dy) * unit)
            if top < -round(descent * unit) or bottom > round(ascent * unit):
                fine = False
                break
        if fine:
            return dy + attempt * (upem // 128) * direction
    return (upem // 2) * direction


# ---- the set Wine sees ----------------------------------------------------------------------

SFNT_TAGS = (b"\x00\x01\x00\x00", b"OTTO", b"true", b"ttcf")


def is_sfnt(path):
    """TrueType and OpenType files and collections: the only ones with a
    positioning table (bitmap and Type 1 fonts have none)."""
    try:
        with open(path, "rb") as f:
            return f.read(4) in SFNT_TAGS
    except OSError:
        return False


def machine_fonts():
    """Every font file the machine's own fontconfig lists (not the
    configuration the scripts hand to Wine), and Wine's own fonts."""
    env = {k: v for k, v in os.environ.items() if k not in ("FONTCONFIG_FILE", "FONTCONFIG_PATH")}
    try:
        listed = subprocess.run(["fc-list", "--format", "%{file}\\n"], env=env, capture_output=True,
                                text=True, check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        listed = []
    if os.path.isdir(WINE_FONTS):
        listed += [os.path.join(WINE_FONTS, n) for n in os.listdir(WINE_FONTS)]
    files = set()
    for path in listed:
        if path and os.path.isfile(path) and is_sfnt(path):
            files.add(os.path.realpath(path))
    return sorted(files)


def stamp(path):
    st = os.stat(path)
    return f"{st.st_size}\t{st.st_mtime_ns}"


def recipe_id():
    with open(os.path.abspath(__file__), "rb") as f:
        recipe = hashlib.sha256(f.read()).hexdigest()[:16]
    try:
        from fontTools import version
    except ImportError:
        version = "none"
    return f"recipe {recipe} fonttools {version}"


def set_folder(cache, sources, recipe):
    key = hashlib.sha256()
    key.update(recipe.encode())
    for path in sources:
        key.update(f"\n{path}\t{stamp(path)}".encode())
    return os.path.join(cache, "fonts-" + key.hexdigest()[:20])


def target_names(sources):
    """A file name in the set for each source: its own, or with a number
    before it where two folders hold files of the same name."""
    names, taken = {}, set()
    for path in sources:
        name = base = os.path.basename(path)
        n = 1
        while name.lower() in taken:
            name = f"{n}-{base}"
            n += 1
        taken.add(name.lower())
        names[path] = name
    return names


def read_manifest(folder):
    """The previous set's sources: path -> (stamp, derived file), when it
    was made by the same recipe."""
    try:
        with open(os.path.join(folder, "sources.tsv")) as f:
            lines = f.read().splitlines()
    except OSError:
        return None, {}
    kept = {}
    for line in lines[1:]:
        parts = line.split("\t")
        if len(parts) == 4:
            kept[parts[0]] = ("\t".join(parts[1:3]), parts[3])
    return (lines[0] if lines else None), kept


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def derive_one(job):
    """The source's path, or None where it cannot be read: that font is
    left out of the set, with a warning that names it, and the set is
    made of the others."""
    path, out_dir, name, letters = job
    try:
        # Letters that could not be made (a donor that cannot be read)
        # leave the face out as its own fault would.
        for _, _, made in letters:
            if isinstance(made, Exception):
                raise made
        derive(path, out_dir, name, letters)
    except Exception as e:
        print(f"derive_fonts: warning: {path} is left out of the fonts for Wine: it cannot be read "
              f"({type(e).__name__}: {e})", file=sys.stderr)
        target = os.path.join(out_dir, name)
        if os.path.exists(target):
            os.remove(target)
        return None
    return path


def make_letters(job):
    """scaled_letters, or the exception that stopped it."""
    try:
        return scaled_letters(job)
    except Exception as e:
        return e


# The letters made for the faces that take them, in the processes that
# derive those faces: (donor, units per em, (cell, ascent)) -> script -> letters, or
# the exception that stopped them.
LENT = {}


def lend(made):
    """Starts a process of the faces' pool with the letters as the set's
    process made them (the processes are forked: the letters are not
    copied through a pipe to each, some hundred megabytes for all)."""
    LENT.update(made)


def derive_filled(job):
    """derive_one for a face that takes letters: the job names them by
    (script, donor, key in LENT)."""
    path, out_dir, name, lent = job
    letters = []
    for script, donor, key in lent:
        made = LENT[key]
        letters.append((script, donor, made if isinstance(made, Exception) else made[script]))
    return derive_one((path, out_dir, name, tuple(letters)))


def source_stamp(path, donors):
    """What a copy was made from: its source, and for a face that takes
    letters from others, those fonts too."""
    own = stamp(path)
    if not donors:
        return own
    mix = hashlib.sha256("".join(f"{script}\t{p}\t{stamp(p)}\n" for script, p in donors).encode())
    return f"{own}+{mix.hexdigest()[:12]}"


def make_set(cache, folder, sources, recipe):
    names = target_names(sources)
    work = f"{folder}.work.{os.getpid()}"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "fonts"))
    previous = None
    try:
        with open(os.path.join(cache, "fonts-current")) as f:
            previous = f.read().strip()
    except OSError:
        pass
    old_recipe, old = read_manifest(previous) if previous else (None, {})
    try:
        fill_work(work, sources, names, previous, old if old_recipe == recipe else {}, recipe, folder)
    except BaseException:
        # A half-made set never stays behind.
        shutil.rmtree(work, ignore_errors=True)
        raise
    shutil.rmtree(folder, ignore_errors=True)
    os.rename(work, folder)
    # The configuration and fontconfig's cache name the folder where it
    # stays, so both are made once it is there.
    os.makedirs(os.path.join(folder, "fc-cache"))
    write_conf(folder)
    subprocess.run(["fc-cache", os.path.join(folder, "fonts")], env=dict(os.environ, FONTCONFIG_FILE=os.path.join(
        folder, "fonts.conf")), stdout=subprocess.DEVNULL, check=True)
    open(os.path.join(folder, ".complete"), "w").close()


def fill_work(work, sources, names, previous, old, recipe, folder):
    jobs, stamps, filled = [], {}, {}
    donors, other = fill_donors(sources) if any(os.path.basename(p) in FILL_TARGETS for p in sources) else ({}, {})
    for path in sources:
        name = names[path]
        own_donors = donors.get(path, ())
        stamps[path] = source_stamp(path, own_donors)
        kept = old.get(path)
        if kept and kept[0] == stamps[path] and os.path.isfile(os.path.join(previous, "fonts", kept[1])):
            link_or_copy(os.path.join(previous, "fonts", kept[1]), os.path.join(work, "fonts", name))
        elif own_donors:
            filled[path] = own_donors
        else:
            jobs.append((path, os.path.join(work, "fonts"), name, ()))
    # The letters each donor lends, made once per geometry of the faces
    # that take them (all of DejaVu's and Wine's faces have the same units
    # per em; the fixed-pitch ones their own cell, each its own ascent).
    geometry, wanted = {}, {}
    for path, own_donors in filled.items():
        try:
            geometry[path] = fill_geometry(path)
        except Exception as e:  # derive_one names the face it leaves out
            geometry[path] = e
            continue
        upem, shape = geometry[path]
        for script, donor in own_donors:
            wanted.setdefault((donor, upem), {}).setdefault(script, set()).add(shape)
    # Per donor and geometry: per script its letters in the order of their
    # code points, as each face takes them; or the exception that stopped
    # them (derive_one names the faces it leaves out for it).
    letter_jobs, made = [], {}
    # Each job makes some thousand letters of a donor for every shape that
    # takes them (the outline is the same), so that a script as large as
    # Chinese is made in several jobs side by side.
    for (donor, upem), scripts in wanted.items():
        try:
            codes = sorted(TTFont(donor, lazy=True).getBestCmap())
        except Exception as e:
            made.update({(donor, upem, shape): e for shapes in scripts.values() for shape in shapes})
            continue
        for script, shapes in scripts.items():
            if script == OTHER:
                taken = sorted(other[donor])
            else:
                ranges = next(r for s, _, _, r in FILL_SCRIPTS if s == script)
                taken = [code for code in codes if in_ranges(code, ranges)]
            for start in range(0, max(len(taken), 1), LETTERS_PER_JOB):
                letter_jobs.append((donor, upem, tuple(sorted(shapes)),
                                    ((script, tuple(taken[start:start + LETTERS_PER_JOB])),)))
    # The longest first (the largest), so that none of them is left alone
    # at the end; a donor's jobs keep their order.
    letter_jobs.sort(key=lambda j: -os.path.getsize(j[0]))
    jobs.sort(key=lambda j: -os.path.getsize(j[0]))
    left_out = set()
    if jobs or filled:
        print(f"derive_fonts: deriving {len(jobs) + len(filled)} of {len(sources)} fonts into {folder}",
              file=sys.stderr)
        with Pool(max(1, min(len(jobs) + len(letter_jobs), os.cpu_count() or 1))) as pool:
            # The letters first, the fonts that take none meanwhile; the
            # faces that take letters once these are made, in processes
            # started then.
            letters = pool.map_async(make_letters, letter_jobs, chunksize=1)
            plain = pool.map_async(derive_one, jobs, chunksize=1)
            # A donor's jobs are in the order of their code points.
            for (donor, upem, shapes, _), part in zip(letter_jobs, letters.get()):
                for shape in shapes:
                    key = (donor, upem, shape)
                    if isinstance(part, Exception):
                        made[key] = part
                    elif not isinstance(made.get(key), Exception):
                        for script, lent in part[shape].items():
                            made.setdefault(key, {}).setdefault(script, []).extend(lent)
            filled_jobs = []
            for path, own_donors in filled.items():
                shape = geometry[path]
                if isinstance(shape, Exception):
                    made[path] = shape
                keys = [path if isinstance(shape, Exception) else (donor, *shape) for _, donor in own_donors]
                filled_jobs.append((path, os.path.join(work, "fonts"), names[path],
                                    tuple((script, donor, key) for (script, donor), key in zip(own_donors, keys))))
            filled_jobs.sort(key=lambda j: -os.path.getsize(j[0]))
            done = []
            if filled_jobs:
                with Pool(min(len(filled_jobs), os.cpu_count() or 1), initializer=lend, initargs=(made,)) as faces:
                    done = faces.map(derive_filled, filled_jobs, chunksize=1)
            done += plain.get()
            left_out = {job[0] for job, d in zip(filled_jobs + jobs, done) if d is None}
    with open(os.path.join(work, "sources.tsv"), "w") as f:
        f.write(recipe + "\n")
        for path in sources:
            if path not in left_out:
                f.write(f"{path}\t{stamps[path]}\t{names[path]}\n")


def ensure_set(cache):
    """The folder of the set for the machine's fonts as they are now,
    derived first where it is not complete."""
    os.makedirs(cache, exist_ok=True)
    # One derivation at a time: scripts started side by side wait for the
    # first one's set.
    with open(os.path.join(cache, "fonts.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        recipe = recipe_id()
        sources = machine_fonts()
        folder = set_folder(cache, sources, recipe)
        if not os.path.isfile(os.path.join(folder, ".complete")):
            make_set(cache, folder, sources, recipe)
        current = os.path.join(cache, "fonts-current")
        with open(current + f".{os.getpid()}", "w") as f:
            f.write(folder + "\n")
        os.replace(current + f".{os.getpid()}", current)
    return folder


def main(argv):
    if len(argv) >= 2 and argv[1] == "--check":
        return check(argv[2:])
    if len(argv) == 3 and argv[1] == "--folder":
        folder = set_folder(argv[2], machine_fonts(), recipe_id())
        print(folder)
        return 0 if os.path.isfile(os.path.join(folder, ".complete")) else 1
    if len(argv) == 3 and argv[1] == "--set":
        print(ensure_set(argv[2]))
        return 0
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
