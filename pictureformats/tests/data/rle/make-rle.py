#!/usr/bin/env python3
# Writes the run-length coded BMP pictures of this folder over a colour table
# whose first colour is not black: streams that skip every pixel (moves out of
# the picture, then the end of the bitmap), and one that writes every pixel. Beside each, ImageMagick's
# reading as a binary PPM: convert NAME.bmp -depth 8 NAME.ppm. Run in this folder.
import struct

def bmp(name, w, h, bpp, compression, colours, data):
    table = b''.join(bytes([b, g, r, 0]) for r, g, b in colours)
    offset = 14 + 40 + len(table)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bpp, compression, len(data), 2835, 2835, len(colours), 0)
    head = b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset)
    with open(name, 'wb') as f:
        f.write(head + info + table + data)

colours = [(40, 90, 160)] + [(i * 16, 255 - i * 16, (i * 53) & 255) for i in range(1, 16)]
# Nothing but moves out of the picture, then its end: no pixel is written.
bmp('rle8-moves.bmp', 64, 48, 8, 1, colours, bytes([0, 2, 255, 255, 0, 2, 200, 3, 0, 1]))
bmp('rle4-moves.bmp', 64, 48, 4, 2, colours, bytes([0, 2, 255, 255, 0, 2, 200, 3, 0, 1]))
# Every row coded: a run of two colours in turn, five pixels one by one (an odd
# count, padded), a run to the row's end; the end of each row, then of the picture.
data = b''
for y in range(48):
    first = 3 + y % 20
    data += bytes([first, (y % 16) << 4 | (15 - y % 16)])
    data += bytes([0, 5, 0x12, 0x34, 0x50 | y % 16, 0])
    data += bytes([64 - first - 5, 0x9A if y % 2 else 0xA9])
    data += bytes([0, 1 if y == 47 else 0])
bmp('rle4-whole.bmp', 64, 48, 4, 2, colours, data)
