#!/usr/bin/env python3
"""Draws the picture and the tone of the demo set's alarm filter (data/demo/media).

POPLACH.BMP: a 160 x 120 Windows bitmap, 8 bits per pixel with a 4-colour table (the form the
station's picture windows read): a red warning triangle with an exclamation mark on white.
POPLACH.WAV: 1.2 s of a two-tone siren, 8 kHz, 16-bit mono PCM.

Both are made here from nothing and are free to use for any purpose. The files are committed;
run this again only to change them:  scripts/make_demo_media.py data/demo/media
"""
import math
import os
import struct
import sys
import wave


def bitmap(path, width=160, height=120):
    white, red, black, yellow = 0, 1, 2, 3
    palette = [(255, 255, 255), (200, 20, 20), (0, 0, 0), (255, 220, 0)]
    rows = []
    apex_x, apex_y, base_y = width / 2, 10, height - 12
    for y in range(height):
        row = []
        for x in range(width):
            colour = white
            if apex_y <= y <= base_y:
                half = (y - apex_y) * (width * 0.42) / (base_y - apex_y)
                d = abs(x - apex_x)
                if d <= half:
                    inner = half - 9 * (1 + (y - apex_y) / (base_y - apex_y))
                    colour = yellow if d < inner and y < base_y - 7 and y > apex_y + 16 else red
                    # The exclamation mark: a bar and a dot.
                    if abs(x - apex_x) < 5 and apex_y + 34 <= y <= base_y - 30:
                        colour = black
                    if abs(x - apex_x) < 5 and base_y - 22 <= y <= base_y - 13:
                        colour = black
            row.append(colour)
        rows.append(row)
    stride = (width + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        pixels += bytes(row) + bytes(stride - width)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, len(palette), 0)
    with open(path, "wb") as f:
        f.write(header + info + table + pixels)


def tone(path, seconds=1.2, rate=8000):
    frames = bytearray()
    for i in range(int(seconds * rate)):
        t = i / rate
        freq = 880 if int(t / 0.3) % 2 == 0 else 660
        fade = min(1.0, (seconds - t) / 0.05, t / 0.01)
        frames += struct.pack("<h", int(12000 * fade * math.sin(2 * math.pi * freq * t)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "demo", "media")
    os.makedirs(out, exist_ok=True)
    bitmap(os.path.join(out, "POPLACH.BMP"))
    tone(os.path.join(out, "POPLACH.WAV"))
