#!/usr/bin/env python3
"""Texts in every encoding the preview reads, with and without a byte-order
mark, with NULs and of odd lengths, and what each must show, decoded by
Python's codecs: the encoding named on a text's line is the one its bytes
leave no doubt about (the code page, Windows-1252 here, where they do).
The shown text has each NUL as a blank, each other control character but
the tab as the replacement mark and every line end as CR LF, as the
preview's memo holds it; it is written in UTF-16 little-endian beside the
text (<name>.shown). "manifest.txt" lists "<name> <encoding>".

    make_texts.py <output folder>
"""
import codecs
import os
import shutil
import sys

out = os.path.join(sys.argv[1], "texts")
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)

LATIN = "Akte van M\u00fcller, gr\u00fc\u00df\r\nna\u00efve caf\u00e9 cr\u00e8me\n"
WIDE = "\u0141\u00f3d\u017a \u0396\u03c9\u03ae \u0418\u0432\u0430\u043d\u043e\u0432 \u65e5\u672c\u8a9e\r\n"
ASTRAL = "noot \U0001D11E en \U0001F600, klaar"

cases = []


def case(name, data, encoding):
    cases.append((name, data, encoding))


for label, codec, mark in [("utf-8", "utf-8", codecs.BOM_UTF8), ("utf-16-le", "utf-16-le", codecs.BOM_UTF16_LE),
                           ("utf-16-be", "utf-16-be", codecs.BOM_UTF16_BE),
                           ("utf-32-le", "utf-32-le", codecs.BOM_UTF32_LE),
                           ("utf-32-be", "utf-32-be", codecs.BOM_UTF32_BE)]:
    for part, text in [("latin", LATIN), ("wide", LATIN + WIDE), ("astral", ASTRAL), ("short", "Hi")]:
        # With its mark: always by the mark.
        case(f"{label}-mark-{part}", mark + text.encode(codec), label)
        # Without: by the bytes. UTF-8 of ASCII alone is the code page's
        # ASCII; a text of two characters in UTF-16 holds its zero bytes.
        case(f"{label}-bare-{part}", text.encode(codec), label if (label != "utf-8" or not text.isascii()) else "cp1252")

# The text a NUL at an odd place once passed for UTF-16, and others like it:
# valid UTF-8 beyond ASCII stays UTF-8, NULs and all.
case("utf-8-nuls-odd", "na\u00efve!\0caf\u00e9\0".encode("utf-8"), "utf-8")
case("utf-8-nuls-even", "\u00e9\0\u00e9\0\u00e9\0\u00e9\0".encode("utf-8"), "utf-8")
case("utf-8-nul-pairs", "Jan\0\0Jans\u00e9n\0\0".encode("utf-8"), "utf-8")
# The code page with NULs: stray ones, at odd and at even places, in pairs.
case("cp-nul-stray", b"Jan\0Jansen\r\n", "cp1252")
case("cp-nuls-odd", b"M\xfcl\0ler \xe9\xe9n\0", "cp1252")
case("cp-nuls-padding", b"Naam\0\0\0\0Jansen\0\0\0\0\0\0", "cp1252")
case("cp-trailing-nuls", b"Hello world\0\0\0\0\0", "cp1252")
case("cp-plain", b"Ca\xf1ada \xe0 la cr\xe8me, M\xfcller", "cp1252")
case("cp-ascii-even", b"Bush hid the facts", "cp1252")
# UTF-16 and UTF-32 without a mark whose bytes leave doubt: an odd length,
# a NUL character among the letters, an unpaired surrogate, a value beyond
# U+10FFFF; each is read in the code page.
case("utf-16-le-odd-length", "Akte van Jansen".encode("utf-16-le") + b"!", "cp1252")
case("utf-16-be-odd-length", "Akte van Jansen".encode("utf-16-be") + b"!", "cp1252")
case("utf-16-le-nul-character", "Akte\0van Jansen".encode("utf-16-le"), "cp1252")
case("utf-16-be-lone-surrogate", "Akte van ".encode("utf-16-be") + b"\xd8\x34" + "Jansen".encode("utf-16-be"),
     "cp1252")
case("utf-32-le-nul-character", "Akte\0van".encode("utf-32-le"), "cp1252")
case("utf-32-be-beyond", "Akte".encode("utf-32-be") + b"\x00\x11\x00\x00", "cp1252")
case("utf-32-le-odd-length", "Akte van".encode("utf-32-le")[:-1], "cp1252")
# A unit of UTF-16 whose low byte is zero (U+0100, U+4E00) among letters.
case("utf-16-le-zero-low", "\u0100kte \u4e00 van Jansen".encode("utf-16-le"), "utf-16-le")
case("utf-16-be-zero-low", "\u0100kte \u4e00 van Jansen".encode("utf-16-be"), "utf-16-be")
case("empty", b"", "cp1252")

# Texts without a mark in many scripts, as a genealogist gets them: UTF-16
# of either byte order, bare, ended by one NUL, padded with NULs, or with
# one zero byte after the last unit; each read as UTF-16 (the NULs of the
# end are characters too, shown as blanks; a part of a unit is none).
SCRIPTS = {
    "russisch": "Метрическая книга церкви Святого Николая, 1898 год.\r\nРодился Иван Петрович Смирнов, сын крестьянина.\r\n",
    "oekraiens": "Метрична книга, село Горохів. Народився Петро, син Івана і Марії Ковальчук.\r\n",
    "grieks": "Ληξιαρχική πράξη γέννησης: Γεώργιος Παπαδόπουλος, γιος του Νικολάου, Αθήνα 1902.\r\n",
    "hebreeuws": "תעודת לידה: משה בן אברהם כהן, נולד בירושלים בשנת 1910.\r\n",
    "arabisch": "شهادة ميلاد: أحمد بن محمد الحسيني، ولد في القاهرة سنة ١٩٠٥.\r\n",
    "thai": "สูติบัตร: นายสมชาย ใจดี เกิดที่กรุงเทพมหานคร พ.ศ. ๒๔๗๐\r\n",
    "chinees": "族谱：张氏家族第十八代，张德明，生于一九零五年，卒于一九七八年。\r\n",
    "japans": "戸籍謄本：山田太郎、明治三十八年五月十日生まれ、東京府にて出生。\r\n",
    "koreaans": "족보: 김해 김씨 삼십오대손 김철수, 천구백오년 출생.\r\n",
    "pools": "Akt urodzenia: Józef Wiśniewski, syn Stanisława i Zofii z Łodzi, ur. 1899 r.\r\n",
    "nederlands": "Akte van geboorte: Jan Hendrik Müller, zoon van Pieter en Geertruida, Zwolle 1898.\r\n",
    "hindi": "जन्म प्रमाण पत्र: राम प्रसाद शर्मा, पुत्र श्री मोहन लाल शर्मा, जन्म १९०५।\r\n",
    "georgisch": "დაბადების მოწმობა: გიორგი ბერიძე, დაიბადა თბილისში 1903 წელს.\r\n",
    "vietnamees": "Giấy khai sinh: Nguyễn Văn Minh, con của ông Nguyễn Văn Hùng, sinh năm 1907.\r\n",
    "armeens": "Ծննդյան վկայական՝ Հովհաննես Պետրոսյան, ծնվել է Երևանում 1901 թվականին։\r\n",
    "turks": "Doğum belgesi: Mehmet Yılmaz, Ahmet oğlu, İstanbul'da 1904 yılında doğdu.\r\n",
}
for script, text in SCRIPTS.items():
    for order in ("le", "be"):
        data = text.encode("utf-16-" + order)
        for ending, tail in (("", b""), ("-nul", b"\0\0"), ("-opgevuld", b"\0" * 64), ("-oneven", b"\0")):
            case(f"utf-16-{order}-{script}{ending}", data + tail, "utf-16-" + order)
    # UTF-8 whose last character the end of the file cuts: UTF-8 without it.
    data = text.rstrip("\r\n").encode("utf-8")
    last = len(text.rstrip("\r\n")[-1].encode("utf-8"))
    if last > 1:
        case(f"utf-8-{script}-afgebroken", data[:-1], "utf-8")
case("utf-8-afgebroken-vier", "Łódź \U0001D11E".encode("utf-8")[:-2], "utf-8")
# Cut after other letters beyond ASCII it stays UTF-8; a cut character
# alone beyond ASCII at the end of the file is what a code page text ending
# in a letter and a dash or quote looks like, so that is read in the code
# page (cut by the preview's own limit it is UTF-8: its bytes after the
# limit tell).
case("utf-8-afgebroken-drie-na-letters", "Łódź 5 €".encode("utf-8")[:-1], "utf-8")
case("utf-8-afgebroken-drie", "prijs 5 €".encode("utf-8")[:-1], "cp1252")
for i, text in enumerate(["Getuige: Zoë…", "Pieter Zoë”", "né’", "Geboren: ô–", "1 maart 1898, Chloé—", "café½",
                          "Inès €", "Renée°"]):
    case(f"cp-letter-en-teken-aan-het-eind-{i}", text.encode("cp1252"), "cp1252")
# Short texts in the code page that chance shapes as UTF-16 without a zero
# byte: accents beside tabs, punctuation and single letters.
for i, text in enumerate(["Åsa\tâgé\tFrédéric", "…; zoon • é ca. 1751", "ca. 1931, ñ ö  :", ")\t\tç\tû ý",
                          "í ó – å\n"]):
    case(f"cp-kort-{i}", text.encode("cp1252"), "cp1252")
case("cp1250-kort", "Čapek; š ź\nvan Małgorzata”".encode("cp1250"), "cp1252")
# CJK without a mark, with the ideographic space and the ideograph one
# (zero low bytes), kana, Japanese of many lengths in both byte orders, a
# family register, names of alphabets without a zero byte.
JAPANESE = ("戸籍謄本によれば、山田太郎は明治三十八年五月十日に東京府で生まれた。父は山田一郎、母ははなである。"
            "太郎は大正十年に佐藤花子と結婚し、三人の子をもうけた。長男の次郎は昭和二年に生まれ、のちに大阪へ移った。")
EAST = {"register": "佐藤　太郎\r\n鈴木　花子\r\n高橋　一郎\r\n", "datum": "王　秀英　一九〇一年", "kana": "やまだ　たろう",
        "sinhala-regel": "සුනිලා පෙරේරා\r\n", "russisch-naam": "Иван", "arabisch-naam": "أحمد", "een-twee-drie": "一二三"}
for n in (12, 40, 150, 600, 2500, 5000):
    EAST[f"japans-{n}"] = (JAPANESE * (n // len(JAPANESE) + 1))[:n]
    EAST[f"japans-{n}-regels"] = "\r\n".join((JAPANESE * 50)[i:i + 30] for i in range(0, n, 30)) + "\r\n"
for name, text in EAST.items():
    for order in ("le", "be"):
        case(f"utf-16-{order}-{name}", text.encode("utf-16-" + order), "utf-16-" + order)
# A Sinhala name alone, without a blank or a line end, has the bytes of
# single characters of the code page on lines ended by CR (as old
# Macintosh programs write them): it reads as that list.
for order in ("le", "be"):
    case(f"utf-16-{order}-sinhala", "සුනිලා".encode("utf-16-" + order), "cp1252")
# Texts in the code page with NULs, as they come from old programs: each
# stays in the code page, its NULs blanks.
DUTCH = "Akte van geboorte: Jan Hendrik Müller, zoon van Pieter en Geertruida, Zwolle 1898.\r\n".encode("cp1252")
case("cp-nul-na-elk-woord", DUTCH.replace(b" ", b"\0"), "cp1252")
case("cp-nul-paren", DUTCH.replace(b" ", b"\0\0"), "cp1252")
case("cp-nul-voor-elke-regel", b"\0" + DUTCH + b"\0" + DUTCH, "cp1252")
case("cp-nul-velden", b"Jansen\0\0\0\0Jan\0\0\0\0\0\0\0Zwolle\0\0\0\0\01898\0\0\0\0", "cp1252")
case("cp-nul-opgevuld", DUTCH + b"\0" * 300, "cp1252")
case("cp-nul-oneven-opgevuld", DUTCH[:-1] + b"\0" * 301, "cp1252")
case("cp-nul-een", DUTCH[:20] + b"\0" + DUTCH[20:], "cp1252")
case("cp-nul-om-de-andere", b"".join(bytes([c]) + (b"\0" if i % 2 else b"") for i, c in enumerate(DUTCH)), "cp1252")
case("cp-accenten-nul", "Café Crème à la Hôtel, één Ëvert\0 Çedille\r\n".encode("cp1252"), "cp1252")
# Control characters, which the memo shows as the replacement mark.
case("cp-stuurtekens", b"Akte\x04van\x1bJan\x7fJansen\x01\x02\x03\tZwolle\x0b\x0c1898\x1a\r\n", "cp1252")
case("utf-8-stuurtekens", "Łódź\x04\x05 \x85Grüß\x7f\t\x1f.\r\n".encode("utf-8"), "utf-8")
# An old text's page end and end-of-file mark, and a stray escape.
case("utf-16-le-stuurtekens", ("Иван Петрович Смирнов, 1898\tМосква\r\n\x0c" * 3 + "\x1b[0m конец\r\n\x1a").encode("utf-16-le"), "utf-16-le")
case("utf-16-be-stuurtekens", ("Γεώργιος Παπαδόπουλος\r\n\x0c" * 3 + "τέλος\x1a").encode("utf-16-be"), "utf-16-be")
case("cp1251-nul", "Метрическая книга\0церкви\0\0".encode("cp1251"), "cp1252")
case("cp1253-nul", "Ληξιαρχική πράξη\0γέννησης".encode("cp1253") + b"\0" * 10, "cp1252")


def shown(text):
    text = text.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "\r\n")
    text = text.replace("\0", " ")
    # Every other control character but the tab shows as the replacement mark.
    return "".join("\ufffd" if (ord(c) < 0x20 and c not in "\t\r\n") or 0x7F <= ord(c) < 0xA0 else c for c in text)


lines = []
for name, data, encoding in cases:
    with open(os.path.join(out, name + ".txt"), "wb") as f:
        f.write(data)
    body = data
    for mark in (codecs.BOM_UTF32_LE, codecs.BOM_UTF32_BE, codecs.BOM_UTF8, codecs.BOM_UTF16_LE,
                 codecs.BOM_UTF16_BE):
        if encoding != "cp1252" and body.startswith(mark) and (
                (mark in (codecs.BOM_UTF32_LE, codecs.BOM_UTF32_BE)) == encoding.startswith("utf-32")):
            body = body[len(mark):]
            break
    # A character the end of the file cuts is none (an incremental decoder
    # keeps it back).
    text = codecs.getincrementaldecoder(encoding)().decode(body, final=False)
    with open(os.path.join(out, name + ".shown"), "wb") as f:
        f.write(shown(text).encode("utf-16-le"))
    lines.append(f"{name} {encoding}")
with open(os.path.join(out, "manifest.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
