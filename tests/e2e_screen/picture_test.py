#!/usr/bin/python3
"""Cases for the screen test's judging of pictures (drive_kelnor.py): each
a small picture or two and what the judgement must answer. They hold the
integer arithmetic the judgements are written in (the bytes' differences
in full, never wrapped around; "more than" at each threshold; the first
met of equally frequent colours as the background) and the crops of a
screen grab, which are turned into colours only for the part cropped."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive_kelnor as dk  # noqa: E402


def picture(w, h, *colours):
    """A picture of the colours given one by one, row after row."""
    return dk.Picture(w, h, b"".join(bytes(c) for c in colours))


def xwd(w, h, colours, order=0):
    """An xwd dump of a true-colour screen of 32 bits a pixel, blue in the
    lowest byte of each (the Xvfb frame buffer's form), in that byte order."""
    header = [100, 7, 2, 24, w, h, 0, order, 32, 0, 32, 32, w * 4, 4, 0xFF0000, 0xFF00, 0xFF, 8, 256, 0, 0, 0, 0,
              0, 0]
    pixels = b"".join(bytes((b, g, r, 0x5A)) if order == 0 else bytes((0x5A, r, g, b)) for r, g, b in colours)
    return struct.pack(">25I", *header) + pixels


BLACK, WHITE = (0, 0, 0), (255, 255, 255)
# 3 x 2, for the crops: each pixel of its own colour.
SIX = [(10 * n, 100 + n, 200 - n) for n in range(6)]

CASES = [
    # The differences of bytes taken whole: 0 against 255 differs by 255.
    ("black against white in one colour differs",
     lambda: dk.differing(picture(1, 1, (0, 0, 0)), picture(1, 1, (255, 0, 0))), 1),
    ("a difference of the tolerance is no difference, one more is",
     lambda: dk.differing(picture(2, 1, (0, 0, 0), (0, 0, 0)), picture(2, 1, (16, 16, 16), (16, 16, 17))), 1),
    ("differences upwards and downwards both count",
     lambda: dk.differing(picture(2, 1, (200, 10, 10), (10, 10, 10)), picture(2, 1, (10, 10, 10), (200, 10, 10))),
     2),
    ("equally frequent colours: the background is the first met",
     lambda: picture(4, 1, (9, 9, 9), (200, 0, 0), (200, 0, 0), (9, 9, 9)).background(), (9, 9, 9)),
    ("the same, the other colour first",
     lambda: picture(4, 1, (200, 0, 0), (9, 9, 9), (200, 0, 0), (9, 9, 9)).background(), (200, 0, 0)),
    ("an empty picture's background is black", lambda: dk.Picture(0, 0, b"").background(), (0, 0, 0)),
    ("ink is more than the threshold away from the background",
     lambda: picture(4, 1, WHITE, WHITE, (185, 255, 255), (184, 255, 255)).ink(), 1),
    ("ink against a white background, the bytes not wrapped",
     lambda: picture(3, 1, WHITE, WHITE, BLACK).ink(), 1),
    # Luminance (30 r + 59 g + 11 b) / 100, rounded down: 110 above the
    # black ground is no glyph, 111 is.
    ("text columns: a glyph is more than 110 off the ground's luminance",
     lambda: picture(3, 2, BLACK, (110, 110, 110), (111, 111, 111), BLACK, BLACK, BLACK).text_columns(),
     [False, False, True]),
    ("text columns: darker than a light ground counts too",
     lambda: picture(3, 1, WHITE, (144, 144, 144), WHITE).text_columns(), [False, True, False]),
    ("black share: darker than 24 in every colour",
     lambda: picture(4, 1, (23, 23, 23), (24, 0, 0), BLACK, WHITE).black_share(), 0.5),
    ("info text kept: text, kept, grey, grey kept",
     lambda: dk.info_text_kept(picture(5, 1, WHITE, WHITE, BLACK, (128, 136, 120), (128, 137, 128)),
                               picture(5, 1, WHITE, BLACK, (6, 6, 0), (128, 136, 120), WHITE)), (3, 2, 1, 1)),
    # Crops, of a picture and of a screen grab alike.
    ("a crop inside", lambda: picture(3, 2, *SIX).crop((1, 0, 2, 2)).data,
     b"".join(bytes(SIX[i]) for i in (1, 2, 4, 5))),
    ("a crop over the edges keeps the part inside", lambda: picture(3, 2, *SIX).crop((-1, 1, 3, 5)).data,
     bytes(SIX[3] + SIX[4])),
    ("a region wholly left of the picture is empty",
     lambda: (lambda c: (c.w, c.h, c.data))(picture(3, 2, *SIX).crop((-5, 0, 2, 2))), (0, 2, b"")),
    ("a region wholly left of a screen grab is empty",
     lambda: (lambda c: (c.w, c.h, c.data))(dk.picture_of_xwd(xwd(3, 2, SIX)).crop((-5, 0, 2, 2))), (0, 2, b"")),
    ("a screen grab's colours, either byte order",
     lambda: [dk.picture_of_xwd(xwd(3, 2, SIX, order)).data for order in (0, 1)],
     [b"".join(bytes(c) for c in SIX)] * 2),
    ("a screen grab's crop is the crop of its colours",
     lambda: dk.picture_of_xwd(xwd(3, 2, SIX)).crop((1, 0, 2, 2)).data,
     b"".join(bytes(SIX[i]) for i in (1, 2, 4, 5))),
    ("a screen grab cropped after its colours were made",
     lambda: (lambda p: (p.data, p.crop((0, 1, 2, 1)).data)[1])(dk.picture_of_xwd(xwd(3, 2, SIX))),
     bytes(SIX[3] + SIX[4])),
    ("a truncated screen grab is no picture", lambda: dk.picture_of_xwd(xwd(3, 2, SIX)[:-1]), None),
]


def main():
    failed = 0
    for title, run, expected in CASES:
        got = run()
        if got != expected or type(got) is not type(expected):
            failed += 1
            print("FAIL: %s: %r, not %r" % (title, got, expected))
    print("%d of %d cases pass" % (len(CASES) - failed, len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
