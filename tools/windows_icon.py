#!/usr/bin/env python3
"""Writes the executable's icon group from icons/icon.ico: the six sizes in the
order the program's resource lists them (32, 16, 24, 48, 64, 256 px), each a
32-bit PNG image. Bitmap entries are turned into PNG with their alpha kept.

usage: windows_icon.py SOURCE.ico OUTPUT.ico
"""
import struct
import sys
import zlib

ORDER = (32, 16, 24, 48, 64, 256)


def png_from_dib(dib: bytes) -> bytes:
    header_size, width, double_height, _planes, bits = struct.unpack_from("<IiiHH", dib)
    height = double_height // 2
    if bits != 32:
        raise SystemExit(f"a {width} px image has {bits} bits a pixel; 32 are needed")
    pixels = dib[header_size:header_size + width * height * 4]
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = pixels[y * width * 4:(y + 1) * width * 4]
        rgba = bytearray(len(row))
        rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4] = row[2::4], row[1::4], row[0::4], row[3::4]
        rows.append(b"\0" + bytes(rgba))

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + \
        chunk(b"IEND", b"")


def main():
    source, output = sys.argv[1], sys.argv[2]
    data = open(source, "rb").read()
    _reserved, _kind, count = struct.unpack_from("<HHH", data)
    images = {}
    for i in range(count):
        width, _h, _colours, _r, _planes, _bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        image = data[offset:offset + size]
        images[width or 256] = image if image.startswith(b"\x89PNG") else png_from_dib(image)
    missing = [size for size in ORDER if size not in images]
    if missing:
        raise SystemExit(f"{source} has no image of {missing} px")
    directory, body = b"", b""
    offset = 6 + 16 * len(ORDER)
    for size in ORDER:
        image = images[size]
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(body))
        body += image
    open(output, "wb").write(struct.pack("<HHH", 0, 1, len(ORDER)) + directory + body)


if __name__ == "__main__":
    main()
