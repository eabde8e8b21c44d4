#!/usr/bin/env python3
"""Makes the folder of mixed files that the zip benchmarks pack and unpack.

    make_mixed_folder.py FOLDER TOTAL_MB

About 45% of the bytes are a few large text-like files, 35% a few large
random (incompressible) files, and the rest thousands of small files of
both kinds, log-uniformly between 200 bytes and 64 KB, spread over nested
folders, with a couple of empty files. The same arguments always give the
same bytes, so sizes compare between runs.
"""
import math
import os
import random
import sys


def make_pool(rng, size):
    """Text-like bytes: lines of words from a skewed vocabulary."""
    syllables = ["ka", "ri", "mo", "ten", "las", "vo", "den", "ber", "ge", "lin", "sta", "ho", "mer", "ut", "ne",
                 "an", "ver", "zo", "pel", "tij", "aar", "kel", "dor", "wi", "nus", "bo", "ek", "sch", "ijn"]
    words = ["".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(6000)]
    weights = [1.0 / (i + 1) for i in range(len(words))]  # a few words are common, most are rare
    out = []
    n = 0
    while n < size:
        line = " ".join(rng.choices(words, weights, k=rng.randint(4, 16)))
        if rng.random() < 0.2:
            line = "%d;%s;%d-%d-%d" % (rng.randint(1, 99999), line, rng.randint(1, 28), rng.randint(1, 12),
                                      rng.randint(1800, 2024))
        line = line.capitalize() + ".\r\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode("ascii")


def text_bytes(rng, pool, size):
    """size bytes of slices of the pool; slices are far apart, so the
    compressor sees fresh text rather than repeats."""
    parts = []
    left = size
    while left > 0:
        take = min(left, rng.randint(4096, 65536))
        at = rng.randint(0, len(pool) - take)
        parts.append(pool[at:at + take])
        left -= take
    return b"".join(parts)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    folder, total_mb = sys.argv[1], float(sys.argv[2])
    total = int(total_mb * 1024 * 1024)
    rng = random.Random(20240601)
    pool = make_pool(rng, 4 * 1024 * 1024)

    for i, size in enumerate([int(total * 0.45 / 3)] * 3):
        write(os.path.join(folder, "groot", "verslag_%d.txt" % i), text_bytes(rng, pool, size))
    for i, size in enumerate([int(total * 0.35 / 2)] * 2):
        write(os.path.join(folder, "groot", "opname_%d.bin" % i), rng.randbytes(size))

    def small_size():
        return int(math.exp(rng.uniform(math.log(200), math.log(65536))))

    files = 0
    for kind, share in (("tekst", 0.15), ("data", 0.05)):
        budget = int(total * share)
        while budget > 0:
            size = min(small_size(), budget)
            sub = "map%02d" % rng.randrange(30)
            if rng.random() < 0.3:
                sub = os.path.join(sub, "sub%d" % rng.randrange(4))
            if kind == "tekst":
                path = os.path.join(folder, kind, sub, "doc_%05d.txt" % files)
                data = text_bytes(rng, pool, size)
            else:
                path = os.path.join(folder, kind, sub, "blok_%05d.dat" % files)
                data = rng.randbytes(size)
            write(path, data)
            budget -= size
            files += 1
    write(os.path.join(folder, "leeg", "leeg_1.txt"), b"")
    write(os.path.join(folder, "leeg", "leeg_2.txt"), b"")
    print("%s: %d small files, 5 large, %.0f MB" % (folder, files, total / 1048576))


if __name__ == "__main__":
    main()
