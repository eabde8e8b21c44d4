#!/usr/bin/env python3
"""Makes a small demo Tavrine installation inside a Wine prefix and points
Kelnor's settings at it, so that Kelnor shows its lists at once.

    make_demo.py --prefix WINEPREFIX --local-appdata 'C:\\users\\me\\AppData\\Local'

The demo is made only when Kelnor has no Tavrine installation configured:
when its settings file (TavrineMateriaal\\Kelnor2.ini under the local
application-data folder) is missing or names no program folder (key
cTavrineMap empty or "[none]"). Otherwise nothing is touched. In the settings
file only cTavrineMap, MatMap and cbLoadatStart are written; every other line
stays as it was.

Everything lies below "C:\\Tavrine demo": the program folder with
Tavrine.iniprogram and the profile ini, the report folder with the export of
linked documents, the plug-in folder with the report template, an empty
backup folder, the family tree and the material folder (photos, scans,
texts, PDF and Word files; some linked, some not, some linked but missing).

Standard library only. JPEG and TIFF files are made with ImageMagick's
convert when it is there; without it those pictures become PNG files.
"""
import argparse
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

DEMO_ROOT = "C:\\Tavrine demo"
PROGRAM = DEMO_ROOT + "\\Programma"
REPORTS = DEMO_ROOT + "\\Rapporten\\"
PLUGINS = DEMO_ROOT + "\\Invoegtoepassingen\\"
BACKUPS = DEMO_ROOT + "\\Backups\\"
TREES = DEMO_ROOT + "\\Stambomen"
MATERIAL = DEMO_ROOT + "\\Materiaal"
DATABASE = "Jansen-Bakker"
PROFILE = "Demo.ini"
NONE = "[none]"


# ---------------------------------------------------------------- ini files
# Kelnor's own rules: lines, sections and keys compared with only the ASCII
# letters folded, a missing key inserted before the next section header, a
# missing section appended; values trimmed and stripped of one pair of quotes.

def _fold(s):
    return s.strip().upper()


def _header(t):
    close = t.find("]")
    return t[1:close].strip() if close >= 0 else ""


def ini_read(lines, section, key):
    inside = False
    for line in lines:
        t = line.strip()
        if not t:
            continue
        if t.startswith("["):
            inside = _fold(_header(t)) == _fold(section)
        elif inside and "=" in t and _fold(t.split("=", 1)[0]) == _fold(key):
            v = t.split("=", 1)[1].strip()
            if v.startswith('"'):
                v = v[1:]
            if v.endswith('"'):
                v = v[:-1]
            return v
    return None


def ini_write(lines, section, key, value):
    inside = False
    for i, line in enumerate(lines):
        t = line.strip()
        if not t:
            continue
        if t.startswith("["):
            same = _fold(_header(t)) == _fold(section)
            if not same and inside:
                lines.insert(i, key + "=" + value)
                return
            inside = inside or same
        elif inside and "=" in t and _fold(t.split("=", 1)[0]) == _fold(key):
            lines[i] = t.split("=", 1)[0].strip() + "=" + value
            return
    if not inside:
        lines.append("[" + section + "]")
    lines.append(key + "=" + value)


def load_lines(path):
    if not os.path.isfile(path):
        return []
    with open(path, "rb") as f:
        # Kelnor writes the settings in the system code page.
        return f.read().decode("cp1252", errors="surrogateescape").splitlines()


def save_lines(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("cp1252", errors="surrogateescape"))


# ------------------------------------------------------------------ pictures

FONT = {  # 5x7 capitals and digits, rows top to bottom
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110", "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110", "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 10001 11001 10101 10011 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101", "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110", "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110", "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010", "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 10001 01010 00100 00100 00100", "Z": "11111 00001 00010 00100 01000 10000 11111",
    "0": "01110 10001 10011 10101 11001 10001 01110", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "3": "11111 00010 00100 00010 00001 10001 01110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110", "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110", "9": "01110 10001 10001 01111 00001 00010 01100",
    "-": "00000 00000 00000 11111 00000 00000 00000", ".": "00000 00000 00000 00000 00000 01100 01100",
}


class Picture:
    """A grey picture; toned (sepia or neutral) when it is written."""

    def __init__(self, w, h, grey=200, tone="sepia"):
        self.w, self.h, self.tone = w, h, tone
        self.px = bytearray([grey]) * (w * h)

    def put(self, x, y, v):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = max(0, min(255, int(v)))

    def rect(self, x0, y0, x1, y1, v):
        x0, x1 = max(0, x0), min(self.w, x1)
        for y in range(max(0, y0), min(self.h, y1)):
            self.px[y * self.w + x0:y * self.w + x1] = bytes([v]) * max(0, x1 - x0)

    def vgradient(self, top, bottom, y0=0, y1=None):
        y1 = self.h if y1 is None else y1
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            self.rect(0, y, self.w, y + 1, int(top + (bottom - top) * t))

    def ellipse(self, cx, cy, rx, ry, v):
        for y in range(max(0, cy - ry), min(self.h, cy + ry + 1)):
            d = 1 - ((y - cy) / ry) ** 2
            if d < 0:
                continue
            half = int(rx * d ** 0.5)
            self.rect(cx - half, y, cx + half + 1, y + 1, v)

    def ring(self, cx, cy, r, width, v):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if r - width <= ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 <= r:
                    self.put(x, y, v)

    def text(self, x, y, s, v, scale=1):
        for ch in s.upper():
            glyph = FONT.get({"Ë": "E", "É": "E", "Ö": "O"}.get(ch, ch))
            if glyph:
                for row, bits in enumerate(glyph.split()):
                    for col, bit in enumerate(bits):
                        if bit == "1":
                            self.rect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, v)
            x += 6 * scale

    def noise(self, rng, amount):
        px = self.px
        for i in range(len(px)):
            px[i] = max(0, min(255, px[i] + rng.randint(-amount, amount)))

    def vignette(self, strength=0.45):
        cx, cy = self.w / 2, self.h / 2
        for y in range(self.h):
            for x in range(0, self.w):
                d = ((x - cx) / cx) ** 2 + ((y - cy) / cy) ** 2
                if d > 0.5:
                    i = y * self.w + x
                    self.px[i] = int(self.px[i] * max(0.0, 1 - strength * (d - 0.5)))

    def rgb(self):
        if self.tone == "grey":
            return bytes(v for p in self.px for v in (p, p, p))
        table = [bytes((min(255, int(p * 0.95 + 30)), min(255, int(p * 0.83 + 18)), int(p * 0.62 + 8)))
                 for p in range(256)]
        return b"".join(table[p] for p in self.px)

    def png(self):
        rgb = self.rgb()
        stride = self.w * 3
        raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(self.h))

        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

    def ppm(self):
        return b"P6\n%d %d\n255\n" % (self.w, self.h) + self.rgb()


def figure(p, cx, base, scale, suit=60, dress=False):
    """A standing person seen from the front, feet at base."""
    head = int(14 * scale)
    body = int(60 * scale)
    if dress:
        for i in range(body):
            half = int((12 + i * 0.45) * scale)
            p.rect(cx - half, base - body + i, cx + half, base - body + i + 1, 235)
    else:
        p.rect(cx - int(16 * scale), base - body, cx + int(16 * scale), base, suit)
        p.rect(cx - int(3 * scale), base - body, cx + int(3 * scale), base - body + int(20 * scale), 220)
    p.ellipse(cx, base - body - head, int(11 * scale), head, 175)
    p.ellipse(cx, base - body - int(head * 1.6), int(11 * scale), int(head * 0.55), 70)


def photo(scene, seed):
    rng = random.Random(seed)
    if scene == "portrait":
        p = Picture(180, 240)
        p.vgradient(185, 120)
        p.ellipse(90, 260, 85, 90, 55)
        p.rect(84, 160, 96, 175, 210)
        p.ellipse(90, 105, 38, 50, 175)
        p.ellipse(90, 68, 40, 22, 60)
        p.rect(74, 98, 82, 102, 60)
        p.rect(98, 98, 106, 102, 60)
        p.rect(82, 130, 98, 133, 120)
    elif scene == "beach":
        p = Picture(240, 180)
        p.vgradient(225, 170, 0, 80)
        p.vgradient(120, 95, 80, 110)
        p.vgradient(205, 180, 110, 180)
        figure(p, 150, 160, 0.9, suit=85, dress=True)
        p.ellipse(60, 30, 18, 18, 245)
    else:
        p = Picture(240, 180)
        p.vgradient(170, 120, 0, 120)
        p.vgradient(110, 80, 120, 180)
        people = {"couple": 2, "wedding": 2, "group": 5, "uniform": 1}[scene]
        for i in range(people):
            cx = int(240 * (i + 1) / (people + 1))
            scale = 1.0 if scene != "group" else rng.choice([0.75, 0.9, 1.0, 1.05])
            dress = scene == "wedding" and i == 1 or scene == "group" and i % 2 == 1
            figure(p, cx, 170, scale, suit=45 + 10 * i, dress=dress)
        if scene == "uniform":
            p.rect(108, 74, 132, 80, 30)
    p.noise(rng, 10)
    p.vignette()
    return p


def scan(title, lines, seed, register=False):
    rng = random.Random(seed)
    p = Picture(300, 420, 232, tone="grey")
    p.rect(12, 12, 288, 14, 90)
    p.rect(12, 406, 288, 408, 90)
    p.rect(12, 12, 14, 408, 90)
    p.rect(286, 12, 288, 408, 90)
    p.text(150 - len(title) * 6, 28, title, 40, scale=2)
    y = 56
    for line in lines:
        p.text(28, y, line, 55)
        y += 13
    y += 6
    if register:
        columns = (24, 100, 152, 234, 276)
        for row in range(12):
            p.rect(24, y + row * 22, 276, y + row * 22 + 1, 120)
            for left, right in zip(columns, columns[1:]):
                p.rect(left + 5, y + row * 22 + 8, left + 5 + rng.randint((right - left) // 3, right - left - 10),
                       y + row * 22 + 12, 70)
        for x in columns:
            p.rect(x, y, x + 1, y + 12 * 22, 120)
    else:
        while y < 330:
            x = 28
            while x < 260:
                w = rng.randint(10, 42)
                p.rect(x, y, min(x + w, 272), y + 4, rng.randint(50, 90))
                x += w + 6
            y += 14
        for x in range(180, 260):
            p.put(x, int(360 + 6 * math.sin(x / 6.0)), 30)
        p.ring(70, 360, 26, 3, 110)
    p.noise(rng, 8)
    return p


class PictureWriter:
    """Writes PNG itself; JPEG and TIFF through convert when it is there."""

    def __init__(self):
        self.convert = shutil.which("convert")
        self.tmp = tempfile.mkdtemp(prefix="kelnor_demo_")

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def write(self, pic, path):
        """Writes pic to path and returns the path used: a .png one when the
        asked format cannot be made here."""
        ext = os.path.splitext(path)[1].lower()
        if ext in (".jpg", ".jpeg", ".tif", ".tiff") and self.convert:
            src = os.path.join(self.tmp, "in.ppm")
            with open(src, "wb") as f:
                f.write(pic.ppm())
            if ext in (".jpg", ".jpeg"):
                opts = ["-quality", "85"]
            else:
                opts = ["-colorspace", "Gray", "-compress", "LZW"]
            done = subprocess.run([self.convert, src] + opts + [path], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0
            if done and os.path.isfile(path):
                return path
        if ext != ".png":
            path = os.path.splitext(path)[0] + ".png"
        with open(path, "wb") as f:
            f.write(pic.png())
        return path


# ----------------------------------------------------------- other documents

def pdf(lines):
    """A one-page PDF with the lines in Helvetica."""
    def esc(s):
        return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    ops = ["BT", "/F1 16 Tf", "50 520 Td", "(%s) Tj" % esc(lines[0]), "/F1 11 Tf"]
    for line in lines[1:]:
        ops += ["0 -20 Td", "(%s) Tj" % esc(line)]
    ops.append("ET")
    stream = "\n".join(ops).encode("cp1252")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 4 0 R >> >> "
        b"/Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def word(lines):
    """A Word document stand-in: rich text, which Word opens under a .doc name."""
    def esc(s):
        out = ""
        for ch in s:
            if ch in "\\{}":
                out += "\\" + ch
            elif ord(ch) > 127:
                out += "\\'%02x" % ch.encode("cp1252")[0]
            else:
                out += ch
        return out
    body = "{\\b\\fs32 %s}\\par\\par\n" % esc(lines[0]) + "".join(esc(l) + "\\par\n" for l in lines[1:])
    return ("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24\n" + body + "}\n").encode(
        "cp1252")


def text(lines):
    return "".join(l + "\r\n" for l in lines).encode("cp1252")


def html(title, rows):
    cells = "".join("<tr><td>%s</td><td>%s</td><td>%s</td></tr>\n" % r for r in rows)
    return ("<!DOCTYPE html>\n<html lang=\"nl\"><head><meta charset=\"utf-8\"><title>%s</title></head>\n"
            "<body><h1>%s</h1>\n<table border=\"1\" cellpadding=\"4\">\n"
            "<tr><th>Nr</th><th>Naam</th><th>Geboren</th></tr>\n%s</table></body></html>\n"
            % (title, title, cells)).encode("utf-8")


# -------------------------------------------------------------- the material
# (path in the material folder, linked by the family tree, how it is made)

MATERIAL_FILES = [
    ("Akten\\1862-01-08_doopinschrijving_Hendrik_Visser.jpg", False,
     ("scan", "DOOPBOEK", ["GEREFORMEERDE KERK ZAANDAM", "8 JANUARI 1862", "HENDRIK VISSER"])),
    ("Akten\\1887-03-12_geboorteakte_Pieter_Jansen.tif", True,
     ("scan", "GEBOORTEAKTE", ["GEMEENTE AMSTERDAM", "NR 1187  12-03-1887", "PIETER JANSEN"])),
    ("Akten\\1890-07-15_geboorteakte_Johanna_Smit.tif", True,
     ("scan", "GEBOORTEAKTE", ["GEMEENTE HAARLEM", "NR 412  15-07-1890", "JOHANNA SMIT"])),
    ("Akten\\1912-05-04_huwelijksakte_Jansen_de_Vries.jpg", True,
     ("scan", "HUWELIJKSAKTE", ["GEMEENTE AMSTERDAM", "4 MEI 1912", "JANSEN - DE VRIES"])),
    ("Akten\\1919-09-30_huwelijksakte_Meijer_de_Boer.jpg", False,
     ("scan", "HUWELIJKSAKTE", ["GEMEENTE UTRECHT", "30 SEPTEMBER 1919", "MEIJER - DE BOER"])),
    ("Akten\\1935-11-20_overlijdensakte_Grietje_Bakker.jpg", True,
     ("scan", "OVERLIJDENSAKTE", ["GEMEENTE HAARLEM", "20-11-1935", "GRIETJE BAKKER"])),
    ("Akten\\1944-02-11_overlijdensakte_Willem_Mulder_ntv.jpg", False,
     ("scan", "OVERLIJDENSAKTE", ["GEMEENTE LEIDEN", "11-02-1944", "WILLEM MULDER"])),
    ("Bevolkingsregister\\1900_Amsterdam_blad_112_Jansen.jpg", True,
     ("register", "BEVOLKINGSREGISTER", ["AMSTERDAM 1900", "BLAD 112  JANSEN"])),
    ("Bevolkingsregister\\1910_Haarlem_blad_45_Bakker.png", False,
     ("register", "BEVOLKINGSREGISTER", ["HAARLEM 1910", "BLAD 45  BAKKER"])),
    ("Bevolkingsregister\\1920_Utrecht_blad_7_de_Groot.tif", False,
     ("register", "BEVOLKINGSREGISTER", ["UTRECHT 1920", "BLAD 7  DE GROOT"])),
    ("Fotos\\1910_Grietje_Bakker.png", True, ("photo", "portrait")),
    ("Fotos\\1912_bruiloft_Jansen_de_Vries.jpg", True, ("photo", "wedding")),
    ("Fotos\\1925_familie_Jansen.jpg", True, ("photo", "group")),
    ("Fotos\\1930_Pieter_Jansen.jpg", True, ("photo", "portrait")),
    ("Fotos\\1938 Anna Meijer op het strand.JPG", False, ("photo", "beach")),
    ("Fotos\\1948_Kees_de_Boer_en_Zoë_Daniëls.jpg", False, ("photo", "couple")),
    ("Fotos\\1952_Maria_Daniëls.jpg", True, ("photo", "portrait")),
    ("Fotos\\Hendrik_Visser_1880.png", False, ("photo", "portrait")),
    ("Fotos\\onbekend_1920_ntv.jpg", False, ("photo", "group")),
    ("Fotos\\portret_Johanna_Smit_1915.jpg", False, ("photo", "portrait")),
    ("Fotos\\Album Smit\\1933_Jan_Smit_in_uniform.png", False, ("photo", "uniform")),
    ("Fotos\\Album Smit\\1950_gouden_bruiloft_Smit_Bos.jpg", True, ("photo", "couple")),
    ("Fotos\\Album Smit\\portret_Johanna_Smit_1915.jpg", True, ("photo", "portrait")),
    ("Documenten\\1901-04-18_testament_Gerrit_de_Boer.pdf", True,
     ("pdf", ["Testament van Gerrit de Boer", "Verleden voor notaris Mr. A. Hendriks te Utrecht",
              "op achttien april negentienhonderd een.", "Erfgenamen: zijn kinderen Kees en Anna de Boer."])),
    ("Documenten\\1948-06-02_bidprentje_Johanna_Smit.pdf", True,
     ("pdf", ["Bidprentje", "Johanna Smit", "geboren te Haarlem 15 juli 1890,", "overleden 2 juni 1948."])),
    ("Documenten\\1953_krantenknipsel_watersnood_Peters.pdf", False,
     ("pdf", ["Watersnood 1953", "Familie Peters uit Zierikzee gered", "na twee dagen op het dak."])),
    ("Documenten\\1944_brief_van_Dijk_aan_Dekker.doc", False,
     ("doc", ["Brief van Jan van Dijk aan Klaas Dekker", "Amsterdam, 3 maart 1944",
              "Beste Klaas,", "Wij maken het goed, al is het eten schaars."])),
    ("Documenten\\1975_stamboomonderzoek_Mulder.doc", True,
     ("doc", ["Stamboomonderzoek familie Mulder", "Aantekeningen van Willem Mulder (1975)",
              "Bronnen: doopboeken Leiden, bevolkingsregister 1900-1920."])),
    ("Teksten\\bronnen_Jansen.txt", True,
     ("txt", ["Bronnen familie Jansen", "", "- Geboorteakte Pieter Jansen, Amsterdam 1887, nr. 1187",
              "- Huwelijksakte Jansen - de Vries, Amsterdam 1912",
              "- Bevolkingsregister Amsterdam 1900, blad 112"])),
    ("Teksten\\kwartierstaat_Jansen.htm", True,
     ("html", "Kwartierstaat Jansen", [("1", "Pieter Jansen", "12-03-1887"), ("2", "Cornelis Jansen", "1858"),
                                       ("3", "Maria de Vries", "1861"), ("4", "Hendrik Jansen", "1830")])),
    ("Teksten\\LEESMIJ.TXT", False,
     ("txt", ["Materiaalmap van de stamboom Jansen-Bakker.", "Scans in Akten en Bevolkingsregister,",
              "foto's in Fotos, overige stukken in Documenten en Teksten."])),
    ("Teksten\\levensloop_Anna_Meijer.txt", True,
     ("txt", ["Levensloop van Anna Meijer (1916-1999)", "",
              "Anna werd geboren in Utrecht als dochter van Jacob Meijer en Geertruida de Boer.",
              "In 1938 ging zij met haar zusters een week naar Zandvoort; de foto aan zee is van die zomer.",
              "Zij trouwde in 1941 met Hendrik Bos en kreeg drie kinderen."])),
    ("Teksten\\notities_familie_Hendriks.txt", False,
     ("txt", ["Notities familie Hendriks", "", "Nog zoeken: doopinschrijving Johannes Hendriks, ca. 1850, Gouda."])),
    ("Teksten\\transcriptie_testament_de_Boer.txt", False,
     ("txt", ["Transcriptie testament Gerrit de Boer (1901)", "",
              "Heden, den achttienden april negentienhonderd een, verscheen voor mij ..."])),
]

# Linked by records of the family tree, but not in the material folder.
MISSING_LINKS = [
    "Akten\\1899-12-01_geboorteakte_Klaas_de_Vries.tif",
    "Documenten\\1960_bidprentje_Grietje_Bakker.pdf",
    "Fotos\\1955_Pieter_Jansen_85_jaar.jpg",
    "Teksten\\oud\\bronnen_Bakker.txt",
]
# A document linked from two records appears twice in the export.
LINKED_TWICE = "Fotos\\1925_familie_Jansen.jpg"


# ---------------------------------------------------------------- the demo

class Demo:
    def __init__(self, drive_c):
        self.drive_c = drive_c

    def unix(self, win):
        assert win[:3].upper() == "C:\\", win
        return os.path.join(self.drive_c, *[p for p in win[3:].split("\\") if p])

    def write(self, win, data):
        path = self.unix(win)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def make(self):
        self.write(PROGRAM + "\\Tavrine.iniprogram", text([
            "[Main]", "Recent=" + TREES + "\\" + DATABASE + ".tvrf", "[Profile]", "Ini=" + PROFILE]))
        self.write(PROGRAM + "\\" + PROFILE, text([
            "[PreferencesBackup]", "BackupFolder=" + BACKUPS,
            "[PreferencesReportPath]", "ReportAndPlugin=" + PLUGINS, "Report=" + REPORTS]))
        os.makedirs(self.unix(BACKUPS), exist_ok=True)
        self.write(TREES + "\\" + DATABASE + ".tvrf", text(["Stamboom " + DATABASE + " (demo)"]))
        self.write(PLUGINS + "gekoppelde_bestanden_a\\gekoppelde_bestanden.asj", text([
            "// gekoppelde_bestanden_a",
            "// Rapport dat alle gekoppelde bestanden van de actuele stamboom opsomt",
            "// in rapportuitvoer\\gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt (UTF-8, zonder BOM)."]))

        pictures = PictureWriter()
        linked = []
        try:
            for rel, is_linked, how in MATERIAL_FILES:
                path = self.unix(MATERIAL + "\\" + rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                kind = how[0]
                if kind == "photo":
                    path = pictures.write(photo(how[1], rel), path)
                elif kind in ("scan", "register"):
                    path = pictures.write(scan(how[1], how[2], rel, register=kind == "register"), path)
                else:
                    data = {"pdf": lambda: pdf(how[1]), "doc": lambda: word(how[1]), "txt": lambda: text(how[1]),
                            "html": lambda: html(how[1], how[2])}[kind]()
                    with open(path, "wb") as f:
                        f.write(data)
                # A picture written as PNG instead keeps its link.
                rel = rel[:len(rel) - len(os.path.splitext(rel)[1])] + os.path.splitext(path)[1]
                if is_linked:
                    linked.append(rel)
        finally:
            pictures.close()

        # The export as the report template writes it: a comment line, the
        # family tree, its database file and the material folder, then one
        # linked path per line; UTF-8 without byte-order mark.
        entries = linked[:6] + [MISSING_LINKS[0], LINKED_TWICE] + linked[6:12] + MISSING_LINKS[1:3] + linked[12:]
        entries.append(MISSING_LINKS[3])
        lines = ["/* Alle gekoppelde bestanden van de stamboom",
                 "/* " + DATABASE,
                 "/* " + TREES + "\\" + DATABASE + ".tvrf",
                 "/* " + MATERIAL] + [MATERIAL + "\\" + e for e in entries]
        self.write(REPORTS + "gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt",
                   "".join(l + "\r\n" for l in lines).encode("utf-8"))
        return len(MATERIAL_FILES), len(set(linked)), len(MISSING_LINKS)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--prefix", required=True, help="the Wine prefix")
    ap.add_argument("--local-appdata", required=True, help="Windows path of the local application-data folder")
    args = ap.parse_args()

    appdata = args.local_appdata.strip()
    if appdata[:3].upper() != "C:\\":
        print("demo: local application-data folder %r is not on drive C:, no demo made" % appdata)
        return 0
    demo = Demo(os.path.join(args.prefix, "drive_c"))
    settings = os.path.join(demo.unix(appdata), "TavrineMateriaal", "Kelnor2.ini")
    lines = load_lines(settings)
    configured = ini_read(lines, "Options", "cTavrineMap")
    if configured not in (None, "", NONE):
        print("demo: Kelnor is set up for Tavrine in %s; no demo made" % configured)
        return 0

    files, linked, missing = demo.make()
    ini_write(lines, "Options", "cTavrineMap", PROGRAM)
    ini_write(lines, "Options", "MatMap", MATERIAL)
    ini_write(lines, "options", "cbLoadatStart", "1")
    save_lines(settings, lines)
    print("demo: Tavrine demo in %s: %d material files, %d linked, %d linked but missing; Kelnor's settings point at it"
          % (DEMO_ROOT, files, linked, missing))
    return 0


if __name__ == "__main__":
    sys.exit(main())
