"""TIFF directories for the picture fixtures."""
import struct


def little_endian_ifd(entries, ifd_at):
    """A little-endian image file directory that starts at byte ifd_at of
    its file, with no next one: its entries (tag, type, values) in the order
    given (3 for shorts, any other for longs), then the values longer than
    four bytes, each where its entry points."""
    after = ifd_at + 2 + 12 * len(entries) + 4
    blob, ifd = bytearray(), struct.pack("<H", len(entries))
    for tag, kind, values in entries:
        packed = struct.pack(f"<{len(values)}{'H' if kind == 3 else 'I'}", *values)
        if len(packed) <= 4:
            ifd += struct.pack("<HHI", tag, kind, len(values)) + packed.ljust(4, b"\x00")
        else:
            ifd += struct.pack("<HHII", tag, kind, len(values), after + len(blob))
            blob += packed
    return bytes(ifd + struct.pack("<I", 0) + blob)
