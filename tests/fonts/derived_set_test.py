#!/usr/bin/python3
"""The set of fonts Wine sees under the scripts, as a script's start makes
it (sourcing scripts/env.sh): every font the machine's fontconfig lists and
Wine's own, derived without mark attachment, and derived again at the next
start once a font was added, changed or removed. The machine's fonts are
the real ones plus a user font folder of the test's own (fontconfig's
$XDG_DATA_HOME/fonts), into which a font with mark attachment is put.

Usage: derived_set_test.py SOURCE_DIR
"""
import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unicodedata
import unittest

from fontTools.ttLib import TTCollection, TTFont

SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_FONTS = "/usr/share/wine/fonts"
# A font of the machine whose positioning attaches marks.
MARKED = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# The face GDI draws the lists in, whose copy takes other scripts' letters.
LIST_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# The copies of the faces the program's windows and Wine's dialogs, message
# boxes and title bars resolve to, each of which takes the letters it lacks.
FILLED_FACES = ("tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf")
# A letter of each script (the Dutch IJ, Polish, Greek, Cyrillic, Hebrew,
# Arabic, a combining mark, Chinese, Japanese, Korean, Thai).
SCRIPT_LETTERS = (("Dutch", 0x0132), ("Polish", 0x0141), ("Greek", 0x03A9), ("Greek", 0x03B6), ("Cyrillic", 0x0416),
                  ("Hebrew", 0x05D0), ("Arabic", 0x0627), ("mark", 0x0301), ("Chinese", 0x738B),
                  ("Japanese", 0x306F), ("Korean", 0xD55C), ("Korean", 0xC871), ("Thai", 0x0E2A),
                  ("Azerbaijani schwa", 0x0259), ("Azerbaijani schwa", 0x018F), ("line below", 0x0331),
                  ("low line", 0x0332), ("polytonic Greek", 0x1F00), ("emoji", 0x1F600))
# What is no character for a face to draw: controls, surrogate halves,
# private use (a symbol font's own meaning), unassigned code points.
NO_CHARACTER = ("Cc", "Cs", "Co", "Cn")
# The Thai letters, whose tone marks stand above the letters' own height.
THAI = range(0x0E00, 0x0E80)
# The blocks of combining marks, and the marks of the scripts the faces
# have (Hebrew points, Arabic vowels, Thai vowels and tone marks and
# others of their blocks), judged glyph by glyph at every size.
MARK_BLOCKS = ((0x0300, 0x036F), (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF), (0x20D0, 0x20FF), (0xFE20, 0xFE2F))

sys.path.insert(0, os.path.join(SOURCE, "scripts"))
import derive_fonts  # noqa: E402  (the FreeType reader Wine's boxes are measured with)


def fonts_of(path):
    return TTCollection(path).fonts if path.lower().endswith((".ttc", ".otc")) else [TTFont(path)]


def mark_lookup_types(font):
    """The lookup types of the positioning table that attach marks (mark to
    base, ligature or mark; also behind an extension)."""
    if "GPOS" not in font or not font["GPOS"].table.LookupList:
        return []
    found = []
    for lookup in font["GPOS"].table.LookupList.Lookup:
        kind = lookup.LookupType
        if kind == 9:
            kind = lookup.SubTable[0].ExtensionLookupType
        if kind in (4, 5, 6):
            found.append(kind)
    return found


def judge_face_lines(path):
    """The derivation's faults of the face at path, the number of its marks
    and each (size, glyph, top, bottom, ascent, descent) of a mark whose
    hinted box lies out of the face's line, at every size Wine draws at."""
    low, high = derive_fonts.LINE_PPEM
    font = TTFont(path)
    faults = derive_fonts.line_faults(path, font)
    ascent = font["OS/2"].usWinAscent or font["hhea"].ascent
    descent = font["OS/2"].usWinDescent or -font["hhea"].descent
    order = {n: i for i, n in enumerate(font.getGlyphOrder())}
    codes = font.getBestCmap()
    marks = sorted({order[codes[c]] for c in codes
                    if any(lo <= c <= hi for lo, hi in MARK_BLOCKS)
                    or unicodedata.category(chr(c)) in ("Mn", "Me")
                    if font["glyf"][codes[c]].numberOfContours})
    face = derive_fonts.HintedFace(path)
    try:
        out = []
        for ppem in range(low, high + 1):
            scale = face.set_ppem(ppem)
            asc = (face.ft.FT_MulFix(ascent, scale) + 32) >> 6
            desc = (face.ft.FT_MulFix(descent, scale) + 32) >> 6
            for index in marks:
                for flags in derive_fonts.WINE_LOADS:
                    top, bottom = face.rows(index, flags)
                    if top < -desc or bottom > asc:
                        out.append((ppem, font.getGlyphOrder()[index], top, bottom, asc, desc))
    finally:
        face.close()
    return faults, len(marks), out


class DerivedSetTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="kelnor-fonts-")
        cls.env = {k: v for k, v in os.environ.items() if k not in ("FONTCONFIG_FILE", "FONTCONFIG_PATH")}
        cls.env.update(KELNOR_DEPS_CACHE=os.path.join(cls.tmp, "deps"), XDG_DATA_HOME=os.path.join(cls.tmp, "data"),
                       XDG_CACHE_HOME=os.path.join(cls.tmp, "cache"), BUILD_DIR=os.path.join(cls.tmp, "build"))
        cls.user_fonts = os.path.join(cls.tmp, "data", "fonts")
        os.makedirs(cls.user_fonts)
        cls.seed_from_running_set()
        cls.first = cls.start()

    @classmethod
    def seed_from_running_set(cls):
        """The test's cache starts with the set the suite itself runs with as
        its previous one, as a machine's cache does after set-up: its first
        start then takes every unchanged copy from there (what the copies
        hold is checked below all the same). Deriving the whole set anew
        would repeat the suite's own start at the cost of a minute of every
        core; without a running set made by this recipe it is done."""
        conf = os.environ.get("FONTCONFIG_FILE", "")
        running = os.path.dirname(conf)
        if not conf or not os.path.isfile(os.path.join(running, ".complete")):
            return
        os.makedirs(cls.env["KELNOR_DEPS_CACHE"])
        with open(os.path.join(cls.env["KELNOR_DEPS_CACHE"], "fonts-current"), "w") as f:
            f.write(running + "\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def start(cls, errors=None):
        """The set a script's start hands to Wine (FONTCONFIG_FILE's folder);
        what the start printed on its error output goes into errors."""
        run = subprocess.run(["bash", "-c", 'source "$1/scripts/env.sh" && echo "$KELNOR_FONTS|$FONTCONFIG_FILE"',
                              "start", SOURCE], env=cls.env, capture_output=True, text=True, check=True)
        if errors is not None:
            errors.append(run.stderr)
        folder, conf = run.stdout.strip().split("|")
        assert folder and conf == os.path.join(folder, "fonts.conf"), run.stdout
        return folder

    def ready_folder(self):
        """The folder the readiness check names, and whether it is complete."""
        r = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "scripts", "derive_fonts.py"), "--folder",
                            self.env["KELNOR_DEPS_CACHE"]], env=self.env, capture_output=True, text=True)
        return r.stdout.strip(), r.returncode == 0

    def seen(self, folder):
        """The font files fontconfig shows with the set's configuration."""
        env = dict(self.env, FONTCONFIG_FILE=os.path.join(folder, "fonts.conf"))
        out = subprocess.run(["fc-list", "--format", "%{file}\\n"], env=env, capture_output=True, text=True,
                             check=True).stdout
        return set(out.split())

    def machine(self):
        out = subprocess.run(["fc-list", "--format", "%{file}\\n"], env=self.env, capture_output=True, text=True,
                             check=True).stdout
        return {os.path.realpath(p) for p in out.split()}

    def assertNoMarks(self, folder):
        for name in os.listdir(os.path.join(folder, "fonts")):
            for font in fonts_of(os.path.join(folder, "fonts", name)):
                self.assertEqual(mark_lookup_types(font), [], name)

    def test_every_font_of_the_machine_and_of_wine_is_seen_only_as_a_copy_without_marks(self):
        folder = self.first
        seen = self.seen(folder)
        self.assertTrue(seen)
        self.assertTrue(all(p.startswith(os.path.join(folder, "fonts") + "/") for p in seen), seen)
        names = set(os.listdir(os.path.join(folder, "fonts")))
        sfnt = [p for p in self.machine() if p.lower().endswith((".ttf", ".otf", ".ttc", ".otc"))]
        self.assertTrue(sfnt)
        for path in sfnt:
            self.assertIn(os.path.basename(path), names)
        self.assertNoMarks(folder)
        # Wine loads its own folder whatever fontconfig says: each of its
        # fonts has a copy of a higher revision, which Wine prefers.
        wine = [n for n in os.listdir(WINE_FONTS) if n.lower().endswith(".ttf")] if os.path.isdir(WINE_FONTS) else []
        self.assertIn("marlett.ttf", wine, "fonts-wine is installed")
        for name in wine:
            original = TTFont(os.path.join(WINE_FONTS, name))
            copy = TTFont(os.path.join(folder, "fonts", name))
            self.assertGreater(copy["head"].fontRevision, original["head"].fontRevision, name)
            self.assertEqual(copy["name"].getDebugName(4), original["name"].getDebugName(4), name)

    def test_fixed_pitch_families_map_to_a_fixed_pitch_face(self):
        env = dict(self.env, FONTCONFIG_FILE=os.path.join(self.first, "fonts.conf"))
        for family in ("Courier New", "Courier", "Lucida Console", "Consolas", "monospace"):
            out = subprocess.run(["fc-match", "-f", "%{family}|%{spacing}", family], env=env, capture_output=True,
                                 text=True, check=True).stdout
            self.assertIn("DejaVu Sans Mono", out.split("|")[0], family)
            # FC_MONO, or FC_DUAL: one cell, two for the wide letters it took in.
            self.assertIn(out.split("|")[1], ("100", "90"), family)

    def test_the_lists_face_has_chinese_japanese_korean_and_thai_letters_and_keeps_its_own(self):
        original = TTFont(LIST_FACE)
        copy = TTFont(os.path.join(self.first, "fonts", os.path.basename(LIST_FACE)))
        codes = copy.getBestCmap()
        for script, code in (("Chinese", 0x738B), ("Japanese", 0x306F), ("Korean", 0xD55C), ("Korean", 0xC871),
                             ("Thai", 0x0E2A)):
            self.assertIn(code, codes, script)
            glyph = copy["glyf"][codes[code]]
            self.assertGreater(glyph.numberOfContours, 0, script)
            # Scaled to the face's units: about as wide as an em or less,
            # within the face's vertical extent.
            self.assertLessEqual(copy["hmtx"][codes[code]][0], copy["head"].unitsPerEm * 1.1, script)
            self.assertLessEqual(glyph.yMax, copy["OS/2"].usWinAscent * 1.15, script)
        self.assertLess(copy["maxp"].numGlyphs, 65536)
        self.assertTrue(any(t.format == 12 and (t.platformID, t.platEncID) == (3, 10) for t in copy["cmap"].tables))
        # Its own glyphs, metrics and vertical extent as they were: Latin
        # text keeps its look, the rows their height.
        order, own = copy.getGlyphOrder(), original.getGlyphOrder()
        for i, name in enumerate(own):
            self.assertEqual(copy["glyf"][order[i]].compile(copy["glyf"]),
                             original["glyf"][name].compile(original["glyf"]), name)
            self.assertEqual(copy["hmtx"][order[i]], original["hmtx"][name], name)
        index = {name: i for i, name in enumerate(own)}
        for code, name in original.getBestCmap().items():
            self.assertEqual(codes[code], order[index[name]], hex(code))
        for table, field in (("OS/2", "usWinAscent"), ("OS/2", "usWinDescent"), ("OS/2", "xAvgCharWidth"),
                             ("hhea", "ascent"), ("hhea", "descent"), ("hhea", "lineGap"), ("head", "unitsPerEm"),
                             ("head", "flags"), ("hhea", "advanceWidthMax")):
            self.assertEqual(getattr(copy[table], field), getattr(original[table], field), field)

    def test_every_filled_face_has_every_scripts_letters_thai_in_its_line_and_a_fixed_pitch_face_keeps_its_cells(self):
        wine = os.listdir(WINE_FONTS) if os.path.isdir(WINE_FONTS) else []
        self.assertIn("tahoma.ttf", wine, "fonts-wine is installed")
        for name in FILLED_FACES:
            path = os.path.join(self.first, "fonts", name)
            self.assertTrue(os.path.isfile(path), name)
            font = TTFont(path)
            codes = font.getBestCmap()
            for script, code in SCRIPT_LETTERS:
                self.assertIn(code, codes, f"{name}: {script}")
                # A letter taken in has its outline (the face's own may be
                # drawn from its bitmaps alone, as Wine's MS Sans Serif is).
                if codes[code] == f"{codes[code].split('.')[0]}.{code:04X}" and code != 0x0301:
                    self.assertGreater(font["glyf"][codes[code]].numberOfContours, 0, f"{name}: {script}")
            # A Thai tone mark as high as the donor has it lies wholly above
            # the ascent of every filled face, and Wine's drawing of such a
            # mark ends the process; one that straddles the ascent is cut
            # off at the top of an edit: the Thai letters end at the
            # ascent, scaled no more than needed, the tone mark still above
            # the vowel above a letter. Its consonants stand taller against
            # the ascent than Garuda's did (half of it), which merged the
            # look-alikes U+0E2A and U+0E25 at 8 pt.
            glyf = font["glyf"]
            thai = [glyf[codes[c]] for c in THAI if c in codes and glyf[codes[c]].numberOfContours]
            ascent = font["OS/2"].usWinAscent or font["hhea"].ascent  # as Wine draws the face
            top = max(g.yMax for g in thai)
            self.assertLessEqual(top, ascent, f"{name}: Thai")
            self.assertGreater(top, ascent * 0.97, f"{name}: Thai scaled no more than needed")
            for code in (0x0E2A, 0x0E25):
                self.assertGreater(glyf[codes[code]].yMax, ascent * 0.52, f"{name}: U+{code:04X}")
            mai_ek, sara_i = glyf[codes[0x0E48]], glyf[codes[0x0E34]]
            self.assertGreater(mai_ek.yMin, (sara_i.yMin + sara_i.yMax) // 2, name)
            self.assertLess(font["maxp"].numGlyphs, 65536, name)
            self.assertEqual(mark_lookup_types(font), [], name)
            if font["post"].isFixedPitch:
                cell = font["hmtx"][codes[0x30]][0]
                for script, code in SCRIPT_LETTERS:
                    if unicodedata.category(chr(code)) != "Mn" and code in codes:
                        self.assertIn(font["hmtx"][codes[code]][0], (cell, 2 * cell), f"{name}: {script}")

    def test_every_filled_face_has_every_character_some_font_of_the_machine_has(self):
        """A face the program names never shows a box where the machine
        could draw the letter: the character map of every filled face holds
        the whole repertoire of the machine's fonts (every font fontconfig
        lists and Wine's own; collections too), Latin, IPA, symbols and
        every script alike."""
        sources = sorted(p for p in self.machine() | {os.path.join(WINE_FONTS, n) for n in (
            os.listdir(WINE_FONTS) if os.path.isdir(WINE_FONTS) else [])} if derive_fonts.is_sfnt(p))
        self.assertGreater(len(sources), 10)
        repertoire = set()
        for path in sources:
            for font in fonts_of(path):
                repertoire.update(c for c in (font.getBestCmap() or {})
                                  if unicodedata.category(chr(c)) not in NO_CHARACTER)
        self.assertGreater(len(repertoire), 40000)
        for name in FILLED_FACES:
            with self.subTest(face=name):
                copy = TTFont(os.path.join(self.first, "fonts", name), lazy=True)
                lacking = sorted(repertoire - set(copy.getBestCmap()))
                self.assertEqual([f"U+{c:04X}" for c in lacking[:40]], [], f"{name} lacks {len(lacking)}")

    def test_every_glyph_of_every_filled_face_reaches_its_line_at_every_size(self):
        """Wine corrupts its heap when it draws a glyph whose hinted box
        lies out of the face's line, apart from it (scripts/derive_fonts.py):
        every glyph, as FreeType hints it at every size Wine draws it at,
        reaches the line. The derivation's own judgement of the whole face, and
        every mark of the mark blocks and of the scripts' own measured
        here glyph by glyph, size by size, both ways Wine loads a glyph.
        The faces are judged side by side, each in a process of its own: a
        face takes up to twenty seconds, and the suite's other programs
        wait for none of them."""
        low, high = derive_fonts.LINE_PPEM
        self.assertLessEqual(low, 6)
        self.assertGreaterEqual(high, 96)
        paths = [os.path.join(self.first, "fonts", name) for name in FILLED_FACES]
        workers = max(1, min(len(paths), os.cpu_count() or 1, 4))
        with concurrent.futures.ProcessPoolExecutor(workers) as pool:
            judged = list(pool.map(judge_face_lines, paths))
        for name, (faults, marks, out) in zip(FILLED_FACES, judged):
            with self.subTest(face=name):
                self.assertEqual(faults, {}, name)
                self.assertGreater(marks, 150, name)
                self.assertEqual(out, [], name)

    def test_the_fixed_pitch_faces_marks_stand_over_the_cell_before_them(self):
        """A decomposed accent shows over its letter: in the fixed-pitch
        faces every combining mark takes no room and lies over the cell
        before it; the precomposed letters keep their own glyphs."""
        for name in ("DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"):
            font = TTFont(os.path.join(self.first, "fonts", name))
            original = TTFont(os.path.join("/usr/share/fonts/truetype/dejavu", name))
            codes, glyf = font.getBestCmap(), font["glyf"]
            cell = font["hmtx"][codes[0x30]][0]
            marks = [c for c in codes if unicodedata.category(chr(c)) in ("Mn", "Me")]
            self.assertGreater(len(marks), 150, name)
            own = original.getBestCmap()
            moved = 0
            for code in marks:
                glyph = glyf[codes[code]]
                self.assertEqual(font["hmtx"][codes[code]][0], 0, f"{name}: U+{code:04X}")
                # The face's own marks that took a cell of their own now
                # stand over the one before (those it drew without a cell,
                # Hebrew's points for text from right to left among them,
                # stay as they were drawn).
                if code in own and original["hmtx"][own[code]][0] and glyph.numberOfContours:
                    middle = (glyph.xMin + glyph.xMax) / 2
                    self.assertTrue(-cell <= middle <= 0, f"{name}: U+{code:04X} over the cell before")
                    moved += 1
            self.assertGreater(moved, 80, name)
            for code in (0x00E9, 0x00FC, 0x0161):
                self.assertEqual(glyf[codes[code]].compile(glyf),
                                 original["glyf"][original.getBestCmap()[code]].compile(original["glyf"]), name)

    def test_a_font_that_cannot_be_read_is_left_out_with_a_warning_that_names_it(self):
        # A font fontconfig lists (FreeType reads no positioning table)
        # whose positioning table fontTools cannot read: its offsets point
        # past its end.
        with open(MARKED, "rb") as f:
            data = bytearray(f.read())
        count = struct.unpack(">H", data[4:6])[0]
        records = {bytes(data[12 + 16 * i:16 + 16 * i]): 12 + 16 * i for i in range(count)}
        gpos = struct.unpack(">I", data[records[b"GPOS"] + 8:records[b"GPOS"] + 12])[0]
        data[gpos + 4:gpos + 10] = b"\xff" * 6
        broken = os.path.join(self.user_fonts, "KelnorBroken.ttf")
        with open(broken, "wb") as f:
            f.write(data)
        self.assertIn(os.path.realpath(broken), self.machine(), "fontconfig lists it")
        try:
            errors = []
            folder = self.start(errors)
            self.assertNotEqual(folder, self.first)
            self.assertIn(broken, errors[0])
            self.assertIn("warning", errors[0])
            self.assertEqual(self.ready_folder(), (folder, True), "the set is complete without it")
            fonts = set(os.listdir(os.path.join(folder, "fonts")))
            self.assertNotIn("KelnorBroken.ttf", fonts)
            self.assertEqual(fonts, set(os.listdir(os.path.join(self.first, "fonts"))))
            # The next start takes the set as it is, without a word.
            errors = []
            self.assertEqual(self.start(errors), folder)
            self.assertNotIn(broken, errors[0])
        finally:
            os.remove(broken)
        self.assertEqual(self.start(), self.first)

    def test_a_font_added_changed_or_removed_is_derived_at_the_next_start(self):
        self.assertEqual(self.ready_folder(), (self.first, True))
        self.assertTrue(mark_lookup_types(TTFont(MARKED)), "the added font attaches marks")
        probe = os.path.join(self.user_fonts, "KelnorProbe.ttf")
        shutil.copy(MARKED, probe)
        try:
            folder, ready = self.ready_folder()
            self.assertNotEqual(folder, self.first)
            self.assertFalse(ready, "a new font is not in the set yet")
            self.assertEqual(self.start(), folder)
            self.assertEqual(self.ready_folder(), (folder, True))
            self.assertIn(os.path.join(folder, "fonts", "KelnorProbe.ttf"), self.seen(folder))
            self.assertNoMarks(folder)
            # The fonts that did not change are the previous set's copies,
            # the face that took letters from others among them.
            for name in ("DejaVuSansMono.ttf", "DejaVuSans.ttf"):
                same = os.path.join("fonts", name)
                self.assertTrue(os.path.samefile(os.path.join(folder, same), os.path.join(self.first, same)), name)

            # The same file changed: another set again.
            os.utime(probe, ns=(os.stat(probe).st_atime_ns, os.stat(probe).st_mtime_ns + 10**9))
            changed = self.start()
            self.assertNotIn(changed, (folder, self.first))
            self.assertNoMarks(changed)
        finally:
            os.remove(probe)
        # Removed: the first set is complete already, and taken again.
        self.assertEqual(self.ready_folder(), (self.first, True))
        self.assertEqual(self.start(), self.first)
        self.assertNotIn(os.path.join(self.first, "fonts", "KelnorProbe.ttf"), self.seen(self.first))


if __name__ == "__main__":
    # "--except NAME...": every test but those named (the suite runs the
    # named ones in entries of their own beside it), so that a test added
    # later runs without being listed anywhere.
    if "--except" in sys.argv:
        at = sys.argv.index("--except")
        skipped = set(sys.argv[at + 1:])
        del sys.argv[at:]
        loader = unittest.TestLoader()
        names = [n for n in loader.getTestCaseNames(DerivedSetTest) if "DerivedSetTest." + n not in skipped]
        sys.argv += ["DerivedSetTest." + n for n in names]
    unittest.main()
