#!/usr/bin/env python3
"""Draws the program's cursors as monochrome 32x32 .cur files in
resources/cursors/ with an .rc script that embeds them under their numbers.
Standard library only.

Picture legend: '#' black outline, 'o' white fill, '.' transparent."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "cursors")

# The hand over a link: a pointing index finger; the hot spot is its tip.
HAND = """
.....##.........................
....#oo#........................
....#oo#........................
....#oo#........................
....#oo#........................
....#oo###......................
....#oo#oo###...................
....#oo#oo#oo##.................
....#oo#oo#oo#o#................
.##.#oo#oo#oo#oo#...............
#oo##ooooooooooo#...............
#ooo#ooooooooooo#...............
.#oo#ooooooooooo#...............
..#ooooooooooooo#...............
..#ooooooooooooo#...............
...#oooooooooooo#...............
...#ooooooooooo#................
....#oooooooooo#................
....#oooooooooo#................
.....#oooooooo#.................
.....#oooooooo#.................
.....##########.................
"""

CURSORS = {
    8019: ("hand.cur", HAND, (5, 0)),
}


def cur(picture, hotspot):
    rows = [r for r in picture.strip("\n").split("\n")]
    rows += ["." * 32] * (32 - len(rows))
    xor, mask = bytearray(), bytearray()
    for row in reversed(rows):  # bottom-up
        row = row.ljust(32, ".")
        for byte in range(4):
            x_bits = a_bits = 0
            for bit in range(8):
                ch = row[byte * 8 + bit]
                x_bits = (x_bits << 1) | (ch == "o")
                a_bits = (a_bits << 1) | (ch == ".")
            xor.append(x_bits)
            mask.append(a_bits)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    colours = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + colours + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, hotspot[0], hotspot[1], len(image), 6 + 16)
    return directory + entry + image


def main():
    os.makedirs(OUT, exist_ok=True)
    rc = ["// Made by scripts/make_cursors.py: the program's cursors."]
    for number, (file, picture, hotspot) in CURSORS.items():
        with open(os.path.join(OUT, file), "wb") as f:
            f.write(cur(picture, hotspot))
        rc.append(f'{number} CURSOR "{file}"')
    with open(os.path.join(OUT, "cursors.rc"), "w") as f:
        f.write("\n".join(rc) + "\n")
    print(f"{len(CURSORS)} cursors written to {os.path.normpath(OUT)}")


if __name__ == "__main__":
    main()
