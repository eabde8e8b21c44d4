#!/usr/bin/env python3
"""Draws the program's 16x16 icon set: one PNG per action and menu entry of
the main window, written to resources/icons/ with a manifest (name -> file)
and an .rc script that embeds them as RCDATA. Standard library only."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "icons")

# Colours (r, g, b).
BLUE, GREEN, RED, YELLOW = (40, 100, 200), (40, 150, 60), (200, 50, 40), (230, 180, 40)
GREY, DARK, ORANGE, PURPLE, TEAL = (140, 140, 140), (60, 60, 60), (230, 120, 30), (130, 70, 170), (30, 140, 140)


class Icon:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * 16 for _ in range(16)]

    def put(self, x, y, c, a=255):
        if 0 <= x < 16 and 0 <= y < 16:
            self.px[y][x] = (c[0], c[1], c[2], a)

    def rect(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.put(x, y, c)
                elif fill:
                    self.put(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c, fill=None):
        for y in range(16):
            for x in range(16):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if abs(d - r) < 0.6:
                    self.put(x, y, c)
                elif fill and d < r:
                    self.put(x, y, fill)

    def png(self):
        raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in self.px)
        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Base pictograms; each icon is a base plus an optional badge.
def doc(i, c=(250, 250, 250)):
    i.rect(3, 1, 12, 14, DARK, c)
    for y in (5, 8, 11):
        i.line(5, y, 10, y, GREY)

def folder(i, c=YELLOW):
    i.rect(1, 4, 14, 13, DARK, c)
    i.rect(1, 2, 6, 4, DARK, c)

def archive(i):
    i.rect(2, 3, 13, 13, DARK, (200, 160, 100))
    i.line(7, 3, 7, 13, DARK)
    i.line(8, 3, 8, 13, (250, 230, 120))

def lens(i):
    i.disc(6, 6, 4, DARK, (200, 230, 250))
    i.line(9, 9, 14, 14, DARK)
    i.line(10, 9, 14, 13, DARK)

def listing(i):
    for y in (3, 7, 11):
        i.rect(2, y, 3, y + 1, BLUE, BLUE)
        i.line(6, y, 13, y, DARK)
        i.line(6, y + 1, 13, y + 1, GREY)

def disk(i):
    i.rect(2, 2, 13, 13, DARK, BLUE)
    i.rect(5, 2, 10, 6, DARK, (240, 240, 240))
    i.rect(4, 9, 11, 13, DARK, (220, 220, 220))

def funnel(i):
    for y in range(2, 8):
        i.line(2 + y - 2, y, 13 - (y - 2), y, TEAL)
    i.rect(7, 8, 8, 14, TEAL, TEAL)

def gear(i):
    i.disc(8, 8, 5, DARK, GREY)
    i.disc(8, 8, 2, DARK, (250, 250, 250))
    for x, y in ((8, 1), (8, 14), (1, 8), (14, 8)):
        i.rect(x - 1, y - 1, x, y, DARK, DARK)

def help_(i):
    i.disc(8, 8, 6, BLUE, BLUE)
    for x, y in ((6, 5), (7, 4), (8, 4), (9, 4), (10, 5), (10, 6), (9, 7), (8, 8), (8, 9), (8, 12)):
        i.put(x, y, (255, 255, 255))

def info(i):
    i.disc(8, 8, 6, BLUE, BLUE)
    i.line(8, 7, 8, 12, (255, 255, 255))
    i.put(8, 4, (255, 255, 255))

def window(i):
    i.rect(1, 2, 14, 13, DARK, (250, 250, 250))
    i.rect(1, 2, 14, 4, DARK, BLUE)

def log(i):
    doc(i, (250, 250, 220))
    i.line(5, 3, 10, 3, ORANGE)

def text_edit(i):
    i.rect(1, 5, 14, 10, DARK, (250, 250, 250))
    i.line(3, 7, 3, 8, DARK)

def globe(i):
    i.disc(8, 8, 6, BLUE, (120, 180, 240))
    i.line(2, 8, 14, 8, BLUE)
    i.line(8, 2, 8, 14, BLUE)

def clipboard(i):
    i.rect(3, 2, 12, 14, DARK, (200, 160, 100))
    i.rect(5, 4, 10, 12, GREY, (250, 250, 250))
    i.rect(6, 1, 9, 3, DARK, GREY)

def duplicate(i):
    i.rect(1, 1, 9, 10, DARK, (250, 250, 250))
    i.rect(6, 5, 14, 14, DARK, (230, 240, 250))

def badge_plus(i, c=GREEN):
    i.rect(10, 12, 15, 13, c, c); i.rect(12, 10, 13, 15, c, c)

def badge_minus(i, c=RED):
    i.rect(10, 12, 15, 13, c, c)

def badge_x(i, c=RED):
    for d in range(5):
        i.put(10 + d, 10 + d, c); i.put(11 + d, 10 + d, c)
        i.put(14 - d, 10 + d, c); i.put(15 - d, 10 + d, c)

def badge_arrow(i, c=GREEN):
    i.line(9, 12, 15, 12, c); i.line(13, 10, 15, 12, c); i.line(13, 14, 15, 12, c)

def badge_back(i, c=BLUE):
    i.line(9, 12, 15, 12, c); i.line(9, 12, 11, 10, c); i.line(9, 12, 11, 14, c)

def badge_check(i, c=GREEN):
    i.line(9, 12, 11, 14, c); i.line(11, 14, 15, 9, c)

def badge_refresh(i, c=GREEN):
    i.disc(12, 12, 3, c); i.put(15, 9, c); i.put(14, 9, c)

def badge_star(i, c=ORANGE):
    i.rect(11, 10, 14, 14, c, c)

def badge_lens(i):
    i.disc(11, 11, 2.5, DARK, (200, 230, 250)); i.line(13, 13, 15, 15, DARK)

def badge_pencil(i):
    i.line(9, 15, 15, 9, ORANGE); i.line(10, 15, 15, 10, ORANGE); i.put(9, 15, DARK)

def badge_text(i, c=PURPLE):
    i.line(10, 9, 15, 9, c); i.line(12, 9, 12, 15, c); i.line(13, 9, 13, 15, c)

def icon(base, badge=None):
    i = Icon()
    base(i)
    if badge:
        badge(i)
    return i


def zoom(sign):
    def draw(i):
        lens(i)
        i.line(4, 6, 8, 6, DARK)
        if sign:
            i.line(6, 4, 6, 8, DARK)
    return draw


# Name -> (base, badge): the main window's actions, menu entries and
# toolbar buttons.
ICONS = {
    "Act_VindBestanden": (lens, None),
    "Act_OpenDocsFile": (doc, badge_arrow),
    "Act_Close_Docs": (doc, badge_x),
    "Act_Close_VK": (doc, badge_minus),
    "Act_OpenGekoppeldeBestanden": (listing, badge_arrow),
    "Act_HerlaadMat": (folder, badge_refresh),
    "Act_SluitMateriaal": (folder, badge_x),
    "Act_OpenMateriaalMap": (folder, badge_arrow),
    "Act_OpenContainingFolder": (folder, badge_lens),
    "Act_OpenUitvoerMap": (folder, badge_star),
    "Act_DeleteSelectedFile": (doc, badge_x),
    "Act_SluitProgramma": (window, badge_x),
    "Act_Info": (info, None),
    "Act_SetMode": (gear, None),
    "Act_Zoeken": (lens, badge_arrow),
    "Act_Edit_filtertext": (funnel, badge_pencil),
    "Act_Edit_zoektekst": (lens, badge_pencil),
    "Act_AddPreSuffix": (text_edit, badge_plus),
    "Act_BewaarVerschil": (disk, badge_text),
    "Act_OutPut": (listing, badge_star),
    "Act_Extract": (archive, badge_arrow),
    "Act_ShowLogFile": (log, None),
    "Act_OpenBackupBestand": (archive, badge_lens),
    "MaakBackup": (archive, badge_plus),
    "SluitBackup": (archive, badge_x),
    "BackupSorteer": (archive, badge_refresh),
    "BackupDatabase": (archive, badge_star),
    "ZoomIn": (zoom(True), None),
    "ZoomUit": (zoom(False), None),
    "BeeldVullend": (window, badge_arrow),
    "GrooteViewer": (window, badge_lens),
    "Terug": (window, badge_back),
    "Opslaan": (disk, None),
    "OpslaanAls": (disk, badge_pencil),
    "OpslaanTekst": (disk, badge_text),
    "OpslaanCSV": (disk, badge_star),
    "OpslaanHTML": (globe, badge_check),
    "OpslaanXML": (disk, badge_check),
    "OpslaanExcel": (listing, badge_check),
    "SlaLogbestandOp": (log, badge_check),
    "Help": (help_, None),
    "HelpOnline": (globe, None),
    "ShowPath": (folder, badge_text),
    "FrisseStart": (gear, badge_refresh),
    "HerstelVensters": (window, badge_refresh),
    "TakenInstellingen": (gear, badge_check),
    "BackupTab": (archive, None),
    "InformatieEtc": (info, badge_star),
    "InstalleerSjabloon": (doc, badge_plus),
    "SluitInfo": (info, badge_x),
    "EenvoudigeMode": (gear, badge_minus),
    "ExpertMode": (gear, badge_plus),
    "FilterAan": (funnel, badge_check),
    "FilterUit": (funnel, badge_x),
    "Hernoem": (doc, badge_pencil),
    "HerstelNaam": (doc, badge_back),
    "VoegToevoegingToe": (text_edit, badge_check),
    "VerwijderToevoeging": (text_edit, badge_minus),
    "MaakLijstLeeg": (listing, badge_x),
    "VerzamelBestanden": (listing, badge_plus),
    "VindSpaties": (lens, badge_text),
    "VindHoofdletters": (lens, badge_star),
    "VindDiakrieten": (lens, badge_pencil),
    "VindKleineLetters": (lens, badge_minus),
    "VindExtensies": (lens, badge_check),
    "VindDubbeleBestanden": (duplicate, badge_lens),
    "HernoemDubbel": (duplicate, badge_pencil),
    "OpenDubbel": (duplicate, badge_arrow),
    "GevondenBestanden": (listing, badge_lens),
    "OpenGevonden": (listing, badge_arrow),
    "KopieerNaar": (duplicate, badge_arrow),
    "KopieerLink": (clipboard, None),
    "KopieerNaam": (clipboard, badge_text),
    "KopieerPad": (clipboard, badge_arrow),
    "VerwerkWijziging": (clipboard, badge_check),
    "Selecteer": (listing, badge_check),
    "SelecteerAlles": (listing, badge_plus),
    "DeselecteerAlles": (listing, badge_minus),
    "OpenBestand": (doc, badge_star),
    "OpenMetProgramma": (window, badge_star),
    "Afbreken": (window, badge_minus),
    "Vervang": (text_edit, badge_refresh),
    "Voegsamen": (funnel, badge_plus),
    "VerwijderAlles": (listing, badge_x),
    "Ok": (window, badge_check),
    "Skin": (window, badge_pencil),
    "Uitpakken": (archive, badge_back),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    manifest, rc = [], ["// Made by scripts/make_icons.py: the icon set as RCDATA."]
    for name, (base, badge) in ICONS.items():
        file = name.lower() + ".png"
        with open(os.path.join(OUT, file), "wb") as f:
            f.write(icon(base, badge).png())
        manifest.append(f"{name}={file}")
        rc.append(f'ICON_{name.upper()} RCDATA "{file}"')
    with open(os.path.join(OUT, "manifest.txt"), "w", newline="\r\n") as f:
        f.write("\n".join(manifest) + "\n")
    with open(os.path.join(OUT, "icons.rc"), "w") as f:
        f.write("\n".join(rc) + "\n")
    print(f"{len(ICONS)} icons written to {os.path.normpath(OUT)}")


if __name__ == "__main__":
    main()
