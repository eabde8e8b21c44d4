"""JPEG files taken apart and put together again, for the picture fixtures:
the segments of a file, and one file of several components spliced from
grey JPEGs of one size (ImageMagick writes CMYK only as YCCK, and RGB not
at all)."""
import struct


def segments(data):
    """The file's segments up to its end, as (marker, bytes of the whole
    segment); a scan's segment holds its coded data too."""
    assert data[:2] == b"\xff\xd8", "no JPEG"
    pos, out = 2, []
    while pos < len(data):
        assert data[pos] == 0xFF, f"no marker at {pos}"
        marker = data[pos + 1]
        if marker == 0xD9:
            break
        end = pos + 2 + struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if marker == 0xDA:
            while not (data[end] == 0xFF and data[end + 1] not in (0, *range(0xD0, 0xD8))):
                end += 1
        out.append((marker, data[pos:end]))
        pos = end
    return out


def splice(planes, ids, transform):
    """One JPEG of len(planes) components from grey JPEGs of one size, made
    alike (baseline or progressive): component i is planes[i] under id
    ids[i] with quantisation table i, in scans of its own; the Adobe marker
    gives the colour transform (0: RGB or CMYK as stored)."""
    parts = [segments(p) for p in planes]
    sof = next(s for m, s in parts[0] if m in (0xC0, 0xC1, 0xC2))
    comps = b"".join(struct.pack(">BBB", ids[i], 0x11, i) for i in range(len(planes)))
    frame = sof[:2] + struct.pack(">H", 8 + 3 * len(planes)) + sof[4:9] + bytes([len(planes)]) + comps
    adobe = b"Adobe" + struct.pack(">HHHB", 100, 0, 0, transform)
    out = bytearray(b"\xff\xd8\xff\xee" + struct.pack(">H", 2 + len(adobe)) + adobe)
    for i, segs in enumerate(parts):
        for m, s in segs:
            if m == 0xDB:
                body = bytearray(s[4:])
                assert body[0] & 0x0F == 0 and len(body) == 65, "one 8-bit table a plane"
                body[0] = (body[0] & 0xF0) | i
                out += s[:4] + body
    out += frame
    for i, segs in enumerate(parts):
        for m, s in segs:
            if m == 0xC4:
                out += s
            elif m == 0xDA:
                assert s[4] == 1, "a grey scan has one component"
                out += s[:5] + bytes([ids[i]]) + s[6:]
            elif m == 0xDD:
                raise ValueError("restart intervals are not spliced")
    return bytes(out + b"\xff\xd9")
