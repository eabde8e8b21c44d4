#!/usr/bin/env python3
"""The text preview benchmark's second corpus: texts the preview's price
was not fitted to, made by rules of their own. Names are not taken from a
list but built from each script's own syllables (consonants, vowel signs,
conjuncts, stacks, points), so every script's shaping is exercised the way
its real names exercise it:

- exports of persons in every script: 5 to 12 tab-separated columns, 40
  to 5,000 rows, CR LF or LF;
- tab lists: short items in every script between tabs, at counts of tabs
  a line around and beyond what the price counts;
- lines of words made of letters each carrying combining marks, at word
  lengths around every place in a word where the price changes (200 and
  320 characters) and far beyond;
- runs of Thai and Lao vowels without consonants (SARA AM beside another
  vowel, stacked tone marks), and real Thai and Lao words full of them;
- long runs of ideographs beyond the first 65,536 characters (Extensions
  B and C) and of supplementary private-use characters;
- prose of Tibetan stacks and other unspaced scripts.

Each text is written as <name>.txt in UTF-8, UTF-8 with a byte-order mark,
UTF-16 of either byte order with or without one, or the code page where
its characters allow (the name ends in the encoding), of 128 KB at most
but for the exports of many persons, whose first 128 KB the preview reads;
"corpus.txt" lists "<name> <kind>", kind "real" or "pathological", as the
benchmark reads it. Same seed, same texts.

    make_held_out_texts.py <output folder>
"""
import os
import random
import shutil
import sys
import unicodedata

LIMIT = 128 << 10
rnd = random.Random(20261217)


def chars(lo, hi, *categories):
    """The assigned characters from lo to hi (inclusive) of the categories."""
    return [chr(c) for c in range(lo, hi + 1) if unicodedata.category(chr(c)) in categories]


# --- Names from syllables ------------------------------------------------

LATIN_ON = list("bcdfghjklmnprstvwzBCDFGHJKLMNPRSTVWZ") + list("ŁłŚśŽžČčŠšŘřĐđŞşĞğÇçÑñŹźŻżŇňĽľŤťĎď")
LATIN_V = list("aeiouy") + list("áàâäãåæéèêëíìîïóòôöõøœúùûüýÿăąęěőűůıə")
# Letters with marks written apart (as some programs export them).
LATIN_COMBINING = ["\u0301", "\u0300", "\u0308", "\u0302", "\u030C", "\u0303", "\u0328", "\u0327", "\u0306", "\u030A"]


def in_code_page(letters):
    return [c for c in letters if c.encode("cp1252", "ignore")]


def latin_name(decomposed=False, code_page=False):
    onsets, vowels = (in_code_page(LATIN_ON), in_code_page(LATIN_V)) if code_page else (LATIN_ON, LATIN_V)
    s = ""
    for i in range(rnd.randint(2, 4)):
        s += rnd.choice(onsets) + rnd.choice(vowels)
        if rnd.random() < 0.3:
            s += rnd.choice("nrlstk")
    s = s[0].upper() + s[1:].lower()
    if decomposed:
        s = unicodedata.normalize("NFD", s)
        if rnd.random() < 0.3:
            s += "e" + rnd.choice(LATIN_COMBINING)
    return s


CYR_C = list("бвгджзклмнпрстфхцчшщ") + list("ђћџґ")
CYR_V = list("аеёиоуыэюяйіїє")


def cyrillic_name():
    s = "".join(rnd.choice(CYR_C) + rnd.choice(CYR_V) + ("ь" if rnd.random() < 0.1 else "")
                for _ in range(rnd.randint(2, 4)))
    return s[0].upper() + s[1:] + rnd.choice(["", "ов", "ева", "ский", "енко", "ич"])


GREEK_C = list("βγδζθκλμνξπρστφχψ")
GREEK_V = list("αεηιουωάέήίόύώϊϋΐΰ")
GREEK_POLY = chars(0x1F00, 0x1FBC, "Ll")


def greek_name(polytonic=False):
    vowels = GREEK_POLY if polytonic else GREEK_V
    s = "".join(rnd.choice(GREEK_C) + rnd.choice(vowels) for _ in range(rnd.randint(2, 4)))
    s = s[0].upper() + s[1:]
    return s[:-1] + "ς" if s.endswith("σ") else s


HEB = [chr(c) for c in range(0x05D0, 0x05EB) if chr(c) not in "ךםןףץ"]
HEB_FINAL = {"כ": "ך", "מ": "ם", "נ": "ן", "פ": "ף", "צ": "ץ"}
HEB_POINTS = ["\u05B0", "\u05B1", "\u05B2", "\u05B3", "\u05B4", "\u05B5", "\u05B6", "\u05B7", "\u05B8", "\u05B9",
              "\u05BB"]


def hebrew_name(pointed):
    letters = [rnd.choice(HEB) for _ in range(rnd.randint(2, 6))]
    letters[-1] = HEB_FINAL.get(letters[-1], letters[-1])
    if not pointed:
        return "".join(letters)
    out = ""
    for i, ch in enumerate(letters):
        out += ch
        if rnd.random() < 0.25:
            out += "\u05BC"  # dagesh
        if ch == "ש":
            out += rnd.choice("\u05C1\u05C2")
        # The last letter carries a point too: a point right before a tab.
        if rnd.random() < 0.85:
            out += rnd.choice(HEB_POINTS)
    return out


ARABIC = chars(0x0628, 0x064A, "Lo") + list("پچژگ")
ARABIC_HARAKAT = ["\u064E", "\u064F", "\u0650", "\u0651", "\u0652", "\u064B"]


def arabic_name(vocalised=False):
    letters = [rnd.choice(ARABIC) for _ in range(rnd.randint(3, 7))]
    if vocalised:
        return "".join(ch + (rnd.choice(ARABIC_HARAKAT) if rnd.random() < 0.7 else "") for ch in letters)
    return ("ال" if rnd.random() < 0.3 else "") + "".join(letters)


# The Indic blocks share one layout: consonants from 0x15, vowel signs from
# 0x3E, the virama at 0x4D; Sinhala has its own.
INDIC_BLOCKS = {"devanagari": 0x0900, "bengaals": 0x0980, "gurmukhi": 0x0A00, "gujarati": 0x0A80, "oriya": 0x0B00,
                "tamil": 0x0B80, "telugu": 0x0C00, "kannada": 0x0C80, "malayalam": 0x0D00}


def indic_syllables(base):
    consonants = chars(base + 0x15, base + 0x39, "Lo")
    signs = chars(base + 0x3E, base + 0x4C, "Mn", "Mc")
    virama = chr(base + 0x4D)
    return consonants, signs, virama


# A name of two to four syllables: a consonant, now and then a second one
# joined below it, mostly a vowel sign.
def stacked_name(consonants, signs, joiner, stack_chance):
    s = ""
    for _ in range(rnd.randint(2, 4)):
        s += rnd.choice(consonants)
        if rnd.random() < stack_chance:
            s += joiner + rnd.choice(consonants)
        if rnd.random() < 0.7:
            s += rnd.choice(signs)
    return s


def indic_name(base):
    consonants, signs, virama = indic_syllables(base)
    return stacked_name(consonants, signs, virama, 0.25)


SINHALA_C = chars(0x0D9A, 0x0DC6, "Lo")
SINHALA_S = chars(0x0DCF, 0x0DDF, "Mn", "Mc")


def sinhala_name():
    return "".join(rnd.choice(SINHALA_C) + (rnd.choice(SINHALA_S) if rnd.random() < 0.7 else "")
                   + ("\u0DCA" if rnd.random() < 0.1 else "") for _ in range(rnd.randint(2, 4)))


# Thai and Lao build a syllable alike: a leading vowel now and then, a
# consonant, a vowel above or below it, a tone mark, a vowel after it (in
# Thai, else now and then a closing consonant).
THAI = {"consonants": chars(0x0E01, 0x0E2E, "Lo"), "lead": list("เแโใไ"),
        "above": ["\u0E31", "\u0E34", "\u0E35", "\u0E36", "\u0E37", "\u0E38", "\u0E39"],
        "tone": ["\u0E48", "\u0E49", "\u0E4A", "\u0E4B"], "after": ["\u0E30", "\u0E32", "\u0E33"], "closes": True}
LAO = {"consonants": chars(0x0E81, 0x0EAE, "Lo"), "lead": list("ເແໂໃໄ"),
       "above": ["\u0EB1", "\u0EB4", "\u0EB5", "\u0EB6", "\u0EB7", "\u0EB8", "\u0EB9", "\u0EBB"],
       "tone": ["\u0EC8", "\u0EC9", "\u0ECA", "\u0ECB"], "after": ["\u0EB0", "\u0EB2", "\u0EB3"], "closes": False}


def syllable_of(script):
    s = (rnd.choice(script["lead"]) if rnd.random() < 0.25 else "") + rnd.choice(script["consonants"])
    if rnd.random() < 0.5:
        s += rnd.choice(script["above"])
    if rnd.random() < 0.35:
        s += rnd.choice(script["tone"])
    if rnd.random() < 0.4:
        s += rnd.choice(script["after"])
    elif script["closes"] and rnd.random() < 0.5:
        s += rnd.choice(script["consonants"])
    return s


def thai_syllable():
    return syllable_of(THAI)


def lao_syllable():
    return syllable_of(LAO)


def thai_name():
    return "".join(thai_syllable() for _ in range(rnd.randint(2, 4)))


def lao_name():
    return "".join(lao_syllable() for _ in range(rnd.randint(2, 4)))


TIB_C = chars(0x0F40, 0x0F6A, "Lo")
TIB_SUB = chars(0x0F90, 0x0FB8, "Mn")
TIB_V = ["\u0F72", "\u0F74", "\u0F7A", "\u0F7C", "\u0F71", "\u0F80"]


def tibetan_syllable():
    s = rnd.choice(TIB_C)
    for _ in range(rnd.choice((0, 0, 1, 1, 2))):
        s += rnd.choice(TIB_SUB)
    if rnd.random() < 0.6:
        s += rnd.choice(TIB_V)
    if rnd.random() < 0.3:
        s += rnd.choice(TIB_C)
    return s


def tibetan_name():
    return "\u0F0B".join(tibetan_syllable() for _ in range(rnd.randint(2, 4)))


KHMER_C = chars(0x1780, 0x17A2, "Lo")
KHMER_V = chars(0x17B6, 0x17C5, "Mn", "Mc")


def khmer_name():
    return stacked_name(KHMER_C, KHMER_V, "\u17D2", 0.3)


MYANMAR_C = chars(0x1000, 0x1020, "Lo")
MYANMAR_S = chars(0x102B, 0x103E, "Mn", "Mc")


def myanmar_name():
    return "".join(rnd.choice(MYANMAR_C) + (rnd.choice(MYANMAR_S) if rnd.random() < 0.7 else "")
                   for _ in range(rnd.randint(2, 4)))


def block_name(lo, hi, n=(2, 6), categories=("Lo", "Ll", "Lu")):
    pool = chars(lo, hi, *categories)
    return lambda: "".join(rnd.choice(pool) for _ in range(rnd.randint(*n)))


def cjk_name(lo=0x4E00, hi=0x9FEF):
    # Family name and given name apart by an ideographic space, as
    # Japanese and Chinese registers write them.
    pick = lambda: chr(rnd.randint(lo, hi))
    return pick() + (pick() if rnd.random() < 0.2 else "") + "\u3000" + pick() + (pick() if rnd.random() < 0.6 else "")


def cjk_plane2_name():
    lo, hi = rnd.choice(((0x20000, 0x2A6DF), (0x2A700, 0x2B739)))
    return cjk_name(lo, hi)


def kana_name():
    kana = chars(0x3041, 0x3096, "Lo") if rnd.random() < 0.5 else chars(0x30A1, 0x30FA, "Lo")
    return cjk_name(0x4E00, 0x9FEF).split("\u3000")[0] + "\u3000" + "".join(rnd.choice(kana) for _ in range(3))


def hangul_name():
    return "".join(chr(rnd.randint(0xAC00, 0xD7A3)) for _ in range(rnd.randint(2, 3)))


def old_hangul_name():
    # Conjoining jamo: leading, vowel and trailing letters built into
    # syllables by the shaper.
    return "".join(chr(rnd.randint(0x1100, 0x1112)) + chr(rnd.randint(0x1161, 0x1175))
                   + (chr(rnd.randint(0x11A8, 0x11C2)) if rnd.random() < 0.5 else "") for _ in range(2))


def private_name():
    lo, hi = rnd.choice(((0xF0000, 0xFFFFD), (0x100000, 0x10FFFD)))
    return "".join(chr(rnd.randint(lo, hi)) for _ in range(rnd.randint(2, 5)))


# Every script's names; "cp" marks those the code page holds.
SCRIPTS = {
    "latijn": (latin_name, ""),
    "latijn-codepagina": (lambda: latin_name(code_page=True), "cp"),
    "latijn-los": (lambda: latin_name(decomposed=True), ""),
    "cyrillisch": (cyrillic_name, ""),
    "grieks": (greek_name, ""),
    "grieks-polytonisch": (lambda: greek_name(polytonic=True), ""),
    "hebreeuws": (lambda: hebrew_name(False), ""),
    "hebreeuws-punctuatie": (lambda: hebrew_name(True), ""),
    "arabisch": (arabic_name, ""),
    "arabisch-vocalen": (lambda: arabic_name(vocalised=True), ""),
    **{name: ((lambda base: lambda: indic_name(base))(base), "") for name, base in INDIC_BLOCKS.items()},
    "sinhala": (sinhala_name, ""),
    "thai": (thai_name, ""),
    "lao": (lao_name, ""),
    "tibetaans": (tibetan_name, ""),
    "khmer": (khmer_name, ""),
    "myanmar": (myanmar_name, ""),
    "armeens": (block_name(0x0561, 0x0586), ""),
    "georgisch": (block_name(0x10D0, 0x10FA), ""),
    "ethiopisch": (block_name(0x1200, 0x135A), ""),
    "syrisch": (block_name(0x0710, 0x072F), ""),
    "mongools": (block_name(0x1820, 0x1877), ""),
    "cjk": (cjk_name, ""),
    "cjk-ext-a": (lambda: cjk_name(0x3400, 0x4DB5), ""),
    "cjk-ext-bc": (cjk_plane2_name, ""),
    "japans-kana": (kana_name, ""),
    "hangul": (hangul_name, ""),
    "hangul-jamo": (old_hangul_name, ""),
    "prive-vlak15": (private_name, ""),
}

OCCUPATIONS = ["landbouwer", "dienstbode", "smid", "koopman", "wever", "schipper", "arbeider", "onderwijzer", ""]


def date():
    y, m, d = rnd.randint(1650, 2005), rnd.randint(1, 12), rnd.randint(1, 28)
    return rnd.choice((f"{d:02d}-{m:02d}-{y}", f"{y}-{m:02d}-{d:02d}", f"{d} {m} {y}", f"ca. {y}", f"{y}", ""))


def export(make_name, rows, columns, eol):
    """Rows of persons: an ID first, then `columns - 1` other fields."""
    fields = [
        ("Achternaam", make_name), ("Voornamen", lambda: make_name() + " " + make_name()),
        ("Geslacht", lambda: rnd.choice("MVO")), ("Geboren", date), ("Geboorteplaats", make_name),
        ("Overleden", date), ("Overlijdensplaats", make_name), ("Beroep", lambda: rnd.choice(OCCUPATIONS)),
        ("Vader", lambda: str(rnd.randint(1, rows))), ("Moeder", lambda: str(rnd.randint(1, rows))),
        ("Partner", make_name), ("Notitie", lambda: " ".join(make_name() for _ in range(rnd.randint(0, 6)))),
        ("Bron", lambda: f"akte {rnd.randint(1, 999)}/{rnd.randint(1800, 1950)}"),
    ]
    chosen = [fields[0], fields[1]] + rnd.sample(fields[2:], columns - 3)
    lines = ["\t".join(["Nr"] + [f[0] for f in chosen])]
    for i in range(rows):
        lines.append("\t".join([str(i + 1)] + [f[1]() for f in chosen]))
    return eol.join(lines) + eol


# --- Encodings -----------------------------------------------------------

ENCODINGS = {
    "utf8": lambda t: t.encode("utf-8"),
    "utf8bom": lambda t: b"\xef\xbb\xbf" + t.encode("utf-8"),
    "utf16le": lambda t: t.encode("utf-16-le"),
    "utf16be": lambda t: t.encode("utf-16-be"),
    "utf16lebom": lambda t: b"\xff\xfe" + t.encode("utf-16-le"),
    "utf16bebom": lambda t: b"\xfe\xff" + t.encode("utf-16-be"),
    "cp": lambda t: t.encode("cp1252"),
}


def fill(make_line, encoding, limit=LIMIT):
    """Lines from make_line (each with its own line end) while the text's
    bytes in the encoding stay within the limit."""
    out, size = [], len(ENCODINGS[encoding](""))
    while True:
        line = make_line()
        n = len(ENCODINGS[encoding](line)) - len(ENCODINGS[encoding](""))
        if size + n > limit:
            return "".join(out)
        out.append(line)
        size += n


def clip(text, encoding, limit=LIMIT):
    """The longest beginning of the text (whole characters, no half CR LF)
    whose bytes stay within the limit."""
    lo, hi = 0, len(text)
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if len(ENCODINGS[encoding](text[:mid])) <= limit:
            lo = mid
        else:
            hi = mid - 1
    return text[:lo - 1] if lo and lo < len(text) and text[lo - 1] == "\r" else text[:lo]


# --- The texts -----------------------------------------------------------

UNICODE_ENCODINGS = ["utf8", "utf16le", "utf8bom", "utf16bebom", "utf16be", "utf16lebom"]
ROW_COUNTS = [40, 75, 150, 400, 900, 2000, 3000, 5000]


def exports():
    for k, (script, (make_name, cp)) in enumerate(SCRIPTS.items()):
        encoding = "cp" if cp and k % 2 == 0 else UNICODE_ENCODINGS[k % len(UNICODE_ENCODINGS)]
        rows = ROW_COUNTS[k % len(ROW_COUNTS)]
        columns = 5 + k % 8
        eol = "\r\n" if k % 3 else "\n"
        yield f"export-{script}-{rows}", encoding, "real", export(make_name, rows, columns, eol)
    # The large ones in the scripts a genealogist meets most, in both
    # line ends and every column count at the largest.
    for script, rows, columns, encoding in (("latijn-codepagina", 5000, 12, "cp"), ("latijn", 2000, 5, "utf8"),
                                            ("cyrillisch", 5000, 9, "utf8"), ("cyrillisch", 2000, 12, "utf16le"),
                                            ("grieks", 3000, 7, "utf8bom"), ("hebreeuws-punctuatie", 2000, 8, "utf8"),
                                            ("arabisch", 5000, 6, "utf16lebom"), ("devanagari", 2000, 10, "utf8"),
                                            ("thai", 3000, 8, "utf8"), ("cjk", 5000, 11, "utf16be"),
                                            ("hangul", 2000, 6, "utf8"), ("tibetaans", 1000, 7, "utf8")):
        eol = "\n" if rows == 3000 else "\r\n"
        yield (f"export-{script}-{rows}x{columns}", encoding, "real",
               export(SCRIPTS[script][0], rows, columns, eol))
    # A family spread over the world: every row in a script of its own.
    makers = [m for m, _ in SCRIPTS.values()]
    yield "export-gemengd-2000", "utf8", "real", export(lambda: rnd.choice(makers)(), 2000, 9, "\r\n")


def tab_lists():
    makers = {name: m for name, (m, _) in SCRIPTS.items()}
    # Short items between tabs, at counts a line around the sixty the price
    # counts up to and beyond.
    for tabs in (1, 4, 12, 30, 58, 60, 62, 90, 200):
        script = ["latijn", "cyrillisch", "hebreeuws-punctuatie", "arabisch", "devanagari", "thai", "cjk",
                  "hangul", "tibetaans"][tabs % 9]
        encoding = "utf16le" if tabs in (12, 62) else "utf8"
        yield (f"tablijst-{tabs}-{script}", encoding, "real",
               fill(lambda: "\t".join(makers[script]() for _ in range(tabs + 1)) + "\r\n", encoding))
    # Numbered lists, one item a line, in every script.
    n = [0]

    def numbered(make):
        n[0] += 1
        return f"{n[0]}\t{make()}\t{rnd.choice('JN')}\r\n"

    for script in ("hebreeuws-punctuatie", "arabisch-vocalen", "thai", "khmer", "cjk-ext-bc", "latijn-los"):
        n[0] = 0
        yield f"genummerd-{script}", "utf8", "real", fill(lambda: numbered(makers[script]), "utf8")
    # Empty fields: lines of tabs with a name now and then.
    yield ("lege-velden", "utf8", "real",
           fill(lambda: "".join((latin_name() if rnd.random() < 0.2 else "") + "\t" for _ in range(40)) + "\n", "utf8"))


# Letters and the marks they carry in the marked words: each word is one
# run of letters, every one with one to three marks.
MARKED = {
    "accent": (list("aeiounrsAEIOU"), ["\u0301", "\u0300", "\u0308", "\u0302", "\u0304", "\u0323", "\u0331"]),
    "klemtoon": (CYR_V + CYR_C, ["\u0301"]),
    "uitgebreid": (list("abcdefghijklmnopqrstuvwxyz"), chars(0x1DC0, 0x1DFF, "Mn") + chars(0x20D0, 0x20DC, "Mn")),
    "polytonisch": (list("αεηιουω"), ["\u0313", "\u0314", "\u0342", "\u0345", "\u0301"]),
    "punctuatie": (HEB, HEB_POINTS + ["\u05BC"]),
    "devanagari": (indic_syllables(0x0900)[0], indic_syllables(0x0900)[1] + ["\u0902", "\u093C"]),
}
# Word lengths in characters around the places where the price changes
# (200 and 320 characters into a word) and far beyond them.
WORD_LENGTHS = [196, 198, 200, 202, 204, 300, 310, 314, 316, 318, 320, 322, 324, 330, 360, 480, 640, 1000, 2400]


def marked_word(letters, marks, length, per_letter):
    out = ""
    while len(out) < length:
        out += rnd.choice(letters) + "".join(rnd.choice(marks) for _ in range(per_letter))
    return out[:length]


def marked_words():
    # Accents at every length; the other kinds of marks (Cyrillic stress,
    # the extended blocks, polytonic Greek, Hebrew points, Devanagari's
    # signs) just under the longer place and far beyond it.
    words = [("accent", length) for length in WORD_LENGTHS]
    words += [(style, length) for style in list(MARKED)[1:] for length in (318, 640)]
    for k, (style, length) in enumerate(words):
        letters, marks = MARKED[style]
        per_letter = 2 if k % 5 == 3 else 1
        encoding = "utf16be" if k % 4 == 3 else "utf8"
        # One line of such words, as a text pasted without line ends.
        text = " ".join(marked_word(letters, marks, length, per_letter) for _ in range(LIMIT // length + 1))
        yield f"tekens-{style}-{length}-{per_letter}", encoding, "pathological", clip(text, encoding)
    # The same words in lines of a few words, and words of two lengths
    # taking turns.
    for length in (200, 318, 322, 700):
        letters, marks = MARKED["accent"]
        yield (f"tekens-regels-{length}", "utf8", "pathological",
               fill(lambda: " ".join(marked_word(letters, marks, length, 1) for _ in range(3)) + "\r\n", "utf8"))
    letters, marks = MARKED["klemtoon"]
    text = " ".join(marked_word(letters, marks, rnd.choice((150, 318, 321, 900)), 1) for _ in range(2000))
    yield "tekens-afwisselend", "utf8", "pathological", clip(text, "utf8")


def vowel_runs():
    # Vowels with no consonant to carry them: SARA AM beside SARA AA or
    # SARA I, tone marks stacked, leading vowels in a row; in Lao alike.
    runs = {
        "thai-am-aa": "\u0E33\u0E32", "thai-am-i": "\u0E33\u0E34", "thai-mai-han-am": "\u0E31\u0E33",
        "thai-toon": "\u0E48\u0E49", "thai-voor": "\u0E40\u0E41",
        "lao-am-aa": "\u0EB3\u0EB2", "lao-am-i": "\u0EB3\u0EB4", "lao-toon": "\u0EC8\u0EB3",
    }
    for k, (name, pair) in enumerate(runs.items()):
        # SARA AM beside SARA AA at every length, the others at the length
        # that took longest; and in lines of 60 pairs.
        for pairs in (300, 3000, 20000) if name.endswith("am-aa") else (3000,):
            encoding = "utf16le" if (k + pairs) % 3 == 0 else "utf8"
            yield f"{name}-{pairs}", encoding, "pathological", clip(pair * pairs, encoding)
        if name.endswith(("am-aa", "toon")):
            yield f"{name}-regels", "utf8", "pathological", fill(lambda: pair * 60 + "\r\n", "utf8")
    # Real words full of SARA AM (water, do, remember, black ...), written
    # without blanks as Thai and Lao are.
    thai = ["น้ำ", "ทำ", "จำ", "ดำ", "คำ", "กำนัน", "ลำปาง", "สำนัก", "อำเภอ", "ตำบล", "ชำระ", "นำ"]
    lao = ["ນ້ຳ", "ທຳ", "ຈຳ", "ດຳ", "ຄຳ", "ກຳ", "ລຳ", "ສຳ", "ນຳ"]
    yield ("thai-am-woorden", "utf8", "real",
           fill(lambda: "".join(rnd.choice(thai) for _ in range(rnd.randint(20, 400))) + " " + thai_name() + "\r\n",
                "utf8"))
    yield ("lao-am-woorden", "utf16lebom", "real",
           fill(lambda: "".join(rnd.choice(lao) for _ in range(rnd.randint(20, 400))) + " " + lao_name() + "\r\n",
                "utf16lebom"))


def supplementary_runs():
    blocks = {"ext-b": (0x20000, 0x2A6DF), "ext-c": (0x2A700, 0x2B739), "prive": (0xF0000, 0xFFFFD),
              "prive-16": (0x100000, 0x10FFFD)}
    for name, (lo, hi) in blocks.items():
        for count in (3000, 30000):
            encoding = "utf16be" if count == 3000 else "utf8"
            yield (f"{name}-{count}", encoding, "pathological",
                   clip("".join(chr(rnd.randint(lo, hi)) for _ in range(count)), encoding))
        # In lines of 20 to 40, as a list of names.
        yield (f"{name}-regels", "utf8", "real",
               fill(lambda: "".join(chr(rnd.randint(lo, hi)) for _ in range(rnd.randint(20, 40))) + "\r\n", "utf8"))


def prose():
    # Sentences of names and syllables; for Tibetan, Khmer, Thai, Lao and
    # Myanmar without blanks between words (Tibetan parts its syllables by
    # the tsheg, its sentences by the shad).
    yield ("tibetaans-proza", "utf8", "real",
           fill(lambda: "\u0F0B".join(tibetan_syllable() for _ in range(rnd.randint(40, 600))) + "\u0F0D ", "utf8"))
    yield ("tibetaans-proza-regels", "utf16le", "real",
           fill(lambda: "\u0F0B".join(tibetan_syllable() for _ in range(rnd.randint(5, 30))) + "\u0F0D\r\n",
                "utf16le"))
    yield ("khmer-proza", "utf8", "real", fill(lambda: "".join(khmer_name() for _ in range(rnd.randint(20, 200)))
                                              + "\u17D4 ", "utf8"))
    yield ("thai-proza", "utf8", "real",
           fill(lambda: "".join(thai_syllable() for _ in range(rnd.randint(30, 300))) + " ", "utf8"))
    yield ("lao-proza", "utf16be", "real",
           fill(lambda: "".join(lao_syllable() for _ in range(rnd.randint(30, 300))) + " ", "utf16be"))
    yield ("myanmar-proza", "utf8", "real",
           fill(lambda: "".join(myanmar_name() for _ in range(rnd.randint(10, 80))) + "\u104B ", "utf8"))
    for script in ("hebreeuws-punctuatie", "arabisch-vocalen", "malayalam", "sinhala", "cjk-ext-a", "hangul-jamo"):
        make = SCRIPTS[script][0]
        yield (f"proza-{script}", "utf8", "real",
               fill(lambda: " ".join(make() for _ in range(rnd.randint(6, 30))) + ".\r\n", "utf8"))


def texts():
    yield from exports()
    yield from tab_lists()
    yield from marked_words()
    yield from vowel_runs()
    yield from supplementary_runs()
    yield from prose()


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    seen = set()
    with open(os.path.join(out, "corpus.txt"), "w") as listing:
        for name, encoding, kind, text in texts():
            name = f"{name}-{encoding}"
            assert name not in seen, name
            seen.add(name)
            data = ENCODINGS[encoding](text)
            assert len(data) <= LIMIT or name.startswith("export"), name
            with open(os.path.join(out, name + ".txt"), "wb") as f:
                f.write(data)
            listing.write(f"{name} {kind}\n")


main()
