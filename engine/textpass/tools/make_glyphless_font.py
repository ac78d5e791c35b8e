#!/usr/bin/env python3
"""Builds the 572-byte glyph-less TrueType font built into textpass and prints
it as base64 (src/glyphless_font.cpp holds the result).

Two glyphs: glyph 0 empty with no advance, glyph 1 a filled rectangle half an
em wide and one em high with an advance of half an em. No character maps to a
glyph; the searchable-PDF writer addresses glyph 1 through its CID map.
"""
import base64
import struct


def checksum(data: bytes) -> int:
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def head(adjust: int) -> bytes:
    return struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, adjust, 0x5F0F3CF5, 0x0407,
                       2048, 0, 0, 0, 0, 1024, 2048, 0, 16, 2, 0, 0)


hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 2048, -1, 0, 1024, 0, 0, 1024, 1, 0, 0,
                   0, 0, 0, 0, 0, 2)
maxp = struct.pack(">I14H", 0x00010000, 2, 4, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)
os2 = (struct.pack(">HhHHH10hh", 3, 0, 400, 5, 0, *([0] * 10), 0)
       + bytes([5, 0, 1, 0, 1, 0, 0, 0, 0, 0])
       + struct.pack(">4I", 0, 0, 0, 0) + b"ORVT"
       + struct.pack(">HHHhhhHHIIhhHHH", 0x0040, 0, 0, 1, -1, 0, 1, 1, 0x80000000, 0, 0, 0, 0, 1, 0))
hmtx = struct.pack(">HhHh", 0, 0, 1024, 0)
cmap = struct.pack(">HHHHIHHI", 0, 2, 1, 0, 20, 3, 0, 20) + struct.pack(">HHHHH", 6, 10, 0, 0, 0)
loca = struct.pack(">HHH", 0, 0, 12)
glyf = (struct.pack(">hhhhhHH", 1, 0, 0, 1024, 2048, 3, 0) + bytes([0x31, 0x21, 0x11, 0x21])
        + struct.pack(">hhh", 1024, -1024, 2048))
text = "Version 1.0"
utf16 = text.encode("utf-16-be")
mac = text.encode("mac-roman")
name = (struct.pack(">HHH", 0, 3, 6 + 3 * 12)
        + struct.pack(">6H", 0, 3, 0, 5, len(utf16), 0)
        + struct.pack(">6H", 1, 0, 0, 5, len(mac), len(utf16))
        + struct.pack(">6H", 3, 1, 0x0409, 5, len(utf16), 0)
        + utf16 + mac)
post = struct.pack(">IIhhIIIII", 0x00010000, 0, 0, 0, 1, 0, 0, 0, 0)

order = [("head", head(0)), ("hhea", hhea), ("maxp", maxp), ("OS/2", os2), ("hmtx", hmtx),
         ("cmap", cmap), ("loca", loca), ("glyf", glyf), ("name", name), ("post", post)]


def build(tables):
    n = len(tables)
    offset = 12 + 16 * n
    placed = {}
    body = b""
    for tag, data in tables:
        body += b"\0" * (-len(body) % 4)
        placed[tag] = (offset + len(body), data)
        body += data
    directory = b""
    for tag in sorted(placed):
        off, data = placed[tag]
        directory += struct.pack(">4sIII", tag.encode(), checksum(data), off, len(data))
    return struct.pack(">IHHHH", 0x00010000, n, 128, 3, 32) + directory + body, placed


font, placed = build(order)
adjust = (0xB1B0AFBA - checksum(font)) & 0xFFFFFFFF
order[0] = ("head", head(adjust))
font2, placed2 = build(order)
# The head checksum is taken with the adjustment at 0, so the directory stays.
font = font2[:12] + font[12:12 + 160] + font2[172:]
assert len(font) == 572, len(font)
assert {t: p[0] for t, p in placed2.items()} == {
    "head": 172, "hhea": 228, "maxp": 264, "OS/2": 296, "hmtx": 392, "cmap": 400,
    "loca": 432, "glyf": 440, "name": 464, "post": 540}
assert checksum(font) == 0xB1B0AFBA
b64 = base64.b64encode(font).decode()
assert len(b64) == 764
print(b64)
