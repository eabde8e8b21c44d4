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
take the letters of the scripts they lack from the set's fonts that have
them (see FILL_TARGETS). A font that cannot be read is left out of the set,
with a warning that names it.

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


def derive(path, out_dir, name=None, donors=()):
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
        if donors and fill_letters(font, donors):
            # The tables that sum the glyphs up are made anew here, the
            # face's own glyphs saved as they were (their bounds not
            # recomputed), and the header's flags kept: fontTools would
            # clear the one that says every left side bearing is the
            # glyph's left edge, which a few of DejaVu's own glyphs miss
            # by a unit.
            flags = font["head"].flags
            # Device metrics listed glyph by glyph would lack the new ones:
            # optional, and left out.
            for tag in ("hdmx", "LTSH"):
                if tag in font:
                    del font[tag]
            font["maxp"].recalc(font)
            font["hhea"].recalc(font)
            font["head"].flags = flags
            font.recalcBBoxes = False
        bump_revision(font)
        font.save(target)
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
# program's windows and the ones Wine draws resolve to gets the letters of
# the scripts it lacks from the fonts of the set that have them:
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
# Per script: a letter whose presence says a face has the script (a face
# that has it keeps its own letters of it; None: any face may lack some),
# the family it is taken from first, and the ranges taken (only code points
# the face lacks).
# DejaVu Sans lends the scripts of Europe and the Middle East (and the
# combining marks of decomposed names), so that they look alike in every
# face.
FILL_SCRIPTS = (
    # Latin letters beyond the basic ones (the Dutch IJ among them), which
    # Tahoma lacks a few of: taken wherever a face lacks them.
    ("latin", None, "DejaVu Sans", ((0x0100, 0x024F), (0x1E00, 0x1EFF))),
    ("greek", 0x03A9, "DejaVu Sans", ((0x0370, 0x03FF), (0x1F00, 0x1FFF))),
    ("cyrillic", 0x0416, "DejaVu Sans", ((0x0400, 0x052F),)),
    ("hebrew", 0x05D0, "DejaVu Sans", ((0x0590, 0x05FF), (0xFB1D, 0xFB4F))),
    ("arabic", 0x0627, "DejaVu Sans", ((0x0600, 0x06FF), (0x0750, 0x077F), (0xFB50, 0xFDFF), (0xFE70, 0xFEFF))),
    ("marks", 0x0301, "DejaVu Sans", ((0x0300, 0x036F),)),
    ("han", 0x738B, None, ((0x2E80, 0x2FDF), (0x3000, 0x30FF), (0x3100, 0x312F), (0x31A0, 0x31FF), (0x3200, 0x33FF),
                           (0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0xFE30, 0xFE4F), (0xFF00, 0xFFEF),
                           (0x20000, 0x2FFFF))),
    ("hangul", 0xD55C, None, ((0x1100, 0x11FF), (0x3130, 0x318F), (0xA960, 0xA97F), (0xAC00, 0xD7FF))),
    ("thai", 0x0E2A, None, ((0x0E00, 0x0E7F),)),
)
# Scripts a face does not take although it lacks them. Tahoma with Thai
# letters ends the process of an edit in it (the dialogs' name fields) on a
# text that starts with two stacked Thai marks, at 11 and 16 pixels: its
# edits take Thai from the face the script's fallback names
# (scripts/font_links.py) instead, and its plain text shows Thai as boxes.
FILL_EXCEPT = {"tahoma.ttf": ("thai",), "tahomabd.ttf": ("thai",)}
MAX_GLYPHS = 65535
REGULAR_STYLES = ("regular", "book", "normal", "roman", "medium")


def style_kind(style):
    """0 for a regular style, 1 for bold, 2 for any other (oblique, light)."""
    style = (style or "").lower()
    if style in REGULAR_STYLES:
        return 0
    return 1 if style == "bold" else 2


def read_summary(path):
    """(family, style kind, the scripts of FILL_SCRIPTS it has) of a font
    file with TrueType outlines; None for a collection, a font without them
    or one fontTools cannot read."""
    if path.lower().endswith((".ttc", ".otc")):
        return None
    try:
        font = TTFont(path, lazy=True)
        if "glyf" not in font:
            return None
        names = font["name"]
        codes = font.getBestCmap() or {}
        return (names.getDebugName(1), style_kind(names.getDebugName(2)),
                {script for script, code, _, _ in FILL_SCRIPTS if code is not None and code in codes})
    except Exception:  # a font fontTools cannot read gives no letters (derive() names it)
        return None


def fill_donors(sources):
    """For each source among FILL_TARGETS, the (script, donor file) pairs of
    the scripts it lacks: per script, a font of the sources that has it,
    of the script's family first, then of the target's style, a regular
    one, by file name and path (a font a user adds beside the machine's own
    does not displace them). Never one of the target's own family."""
    font_modules()
    summaries = {path: read_summary(path) for path in sources}
    donors = {}
    for target in sources:
        if os.path.basename(target) not in FILL_TARGETS or not summaries[target]:
            continue
        own_family, kind, has = summaries[target]
        mine = []
        for script, code, family, _ in FILL_SCRIPTS:
            # The family the script is taken from lacks no more of it.
            if script in has or family == own_family or script in FILL_EXCEPT.get(os.path.basename(target), ()):
                continue
            having = [(s[0] != family, s[1] != kind, s[1] != 0, os.path.basename(path), path)
                      for path, s in summaries.items()
                      if s and s[0] != own_family and (code is None or script in s[2])]
            if having:
                mine.append((script, min(having)[-1]))
        if mine:
            donors[target] = tuple(mine)
    return donors


def fill_letters(font, donors):
    """Adds to the font the letters of each (script, donor file) it lacks:
    outlines scaled to its units per em, composite glyphs taken apart,
    without hinting instructions; character maps for the whole range
    (format 12) and the basic plane (format 4). True when it added any."""
    from fontTools.ttLib.tables import ttProgram
    from fontTools.ttLib.tables._g_l_y_f import Glyph
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

    upem = font["head"].unitsPerEm
    have = dict(font.getBestCmap())
    # A fixed-pitch face keeps its cells: a letter taken in is one cell
    # wide, or two for a wide one (Chinese, Japanese, Korean), its outline
    # in the middle.
    cell = font["hmtx"][have[0x30]][0] if font["post"].isFixedPitch and 0x30 in have else 0
    order = list(font.getGlyphOrder())
    glyf, hmtx = font["glyf"], font["hmtx"]
    added = {}
    for script, path in donors:
        ranges = next(r for s, _, _, r in FILL_SCRIPTS if s == script)
        donor = TTFont(path)
        scale = upem / donor["head"].unitsPerEm
        donor_glyf, donor_metrics = donor["glyf"], donor["hmtx"]
        for code, name in sorted(donor.getBestCmap().items()):
            if code in have or not any(lo <= code <= hi for lo, hi in ranges):
                continue
            if len(order) >= MAX_GLYPHS:
                print(f"derive_fonts: {font.reader.file.name}: no room for more glyphs from {path}", file=sys.stderr)
                break
            # The outline with every component put in place, scaled.
            coordinates, ends, flags = donor_glyf[name].getCoordinates(donor_glyf)
            glyph = Glyph()
            glyph.numberOfContours = len(ends)
            if ends:
                glyph.coordinates = coordinates.copy()
                glyph.coordinates.scale((scale, scale))
                if scale != int(scale):
                    glyph.coordinates.toInt()
                # Its bounds from the plain numbers (fontTools' own way
                # takes a third of the run).
                numbers = glyph.coordinates.array
                xs, ys = numbers[0::2], numbers[1::2]
                glyph.xMin, glyph.xMax, glyph.yMin, glyph.yMax = int(min(xs)), int(max(xs)), int(min(ys)), int(max(ys))
                glyph.endPtsOfContours = list(ends)
                glyph.flags = bytearray(f & 1 for f in flags)  # on the curve or not; the rest is made anew
            glyph.program = ttProgram.Program()
            glyph.program.fromBytecode(b"")
            advance = round(donor_metrics[name][0] * scale)
            if cell and advance > 0:
                cells = 2 if advance > cell * 3 // 2 else 1
                shift = (cells * cell - advance) // 2
                advance = cells * cell
                if ends and shift:
                    glyph.coordinates.translate((shift, 0))
                    glyph.xMin, glyph.xMax = glyph.xMin + shift, glyph.xMax + shift
            new = f"{script}.{code:04X}"
            order.append(new)
            glyf.glyphs[new] = glyph
            hmtx.metrics[new] = (advance, getattr(glyph, "xMin", 0))
            have[code] = new
            added[code] = new
    if not added:
        return False
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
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
    path, out_dir, name, donors = job
    try:
        derive(path, out_dir, name, donors)
    except Exception as e:
        print(f"derive_fonts: warning: {path} is left out of the fonts for Wine: it cannot be read "
              f"({type(e).__name__}: {e})", file=sys.stderr)
        target = os.path.join(out_dir, name)
        if os.path.exists(target):
            os.remove(target)
        return None
    return path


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
    jobs, stamps = [], {}
    donors = fill_donors(sources) if any(os.path.basename(p) in FILL_TARGETS for p in sources) else {}
    for path in sources:
        name = names[path]
        own_donors = donors.get(path, ())
        stamps[path] = source_stamp(path, own_donors)
        kept = old.get(path)
        if kept and kept[0] == stamps[path] and os.path.isfile(os.path.join(previous, "fonts", kept[1])):
            link_or_copy(os.path.join(previous, "fonts", kept[1]), os.path.join(work, "fonts", name))
        else:
            jobs.append((path, os.path.join(work, "fonts"), name, own_donors))
    # The longest first (a face that takes letters, then the largest), so
    # that none of them is left alone at the end.
    jobs.sort(key=lambda j: (not j[3], -os.path.getsize(j[0])))
    if jobs:
        print(f"derive_fonts: deriving {len(jobs)} of {len(sources)} fonts into {folder}", file=sys.stderr)
        with Pool(min(len(jobs), os.cpu_count() or 1)) as pool:
            left_out = {job[0] for job, done in zip(jobs, pool.imap(derive_one, jobs)) if done is None}
    else:
        left_out = set()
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
