"""What the convention checks read: the C++ files below a tree's folders,
and the entries of their listings."""

import os


def cpp_sources(root, folders):
    """(path from root with "/", text) of every .cpp and .h file below each
    of the folders, each folder's files in name order."""
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as src:
                    yield os.path.relpath(path, root).replace(os.sep, "/"), src.read()


def listed_lines(path):
    """(line number, line) of a listing's entries: blank lines and lines
    that start with "#" are not entries."""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.strip() and not line.lstrip().startswith("#"):
                yield number, line
