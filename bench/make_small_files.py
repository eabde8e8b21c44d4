#!/usr/bin/env python3
"""Makes a folder of many small files, as a material folder of scans'
descriptions and notes looks to the restore benchmark.

    make_small_files.py FOLDER COUNT

Files of 300 bytes to 4 KB of text, 100 to a folder; the same arguments
always give the same bytes.
"""
import os
import random
import sys


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(count)
    words = ["akte", "doop", "huwelijk", "overlijden", "geboren", "Jansen", "de Vries", "Bakker", "Visser",
             "Smit", "Meijer", "kerk", "gemeente", "getuige", "vader", "moeder", "zoon", "dochter"]
    for i in range(count):
        d = os.path.join(folder, "map%03d" % (i // 10000), "sub%02d" % (i // 100 % 100))
        if i % 100 == 0:
            os.makedirs(d, exist_ok=True)
        size = rng.randint(300, 4096)
        text = []
        n = 0
        while n < size:
            line = " ".join(rng.choice(words) for _ in range(rng.randint(3, 12))) + " %d\r\n" % rng.randint(1700, 1950)
            text.append(line)
            n += len(line)
        with open(os.path.join(d, "document_%06d%s" % (i, ".txt" if i % 3 else ".htm")), "w", newline="") as f:
            f.write("".join(text)[:size])


if __name__ == "__main__":
    main()
