#!/usr/bin/env python3
"""Writes the small seed corpus of each fuzz target into corpus/<target>/ (run from anywhere)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def placed(parts):
    s = b""
    for pos, text in parts:
        if len(s) < pos + len(text):
            s = s.ljust(pos + len(text))
        s = s[:pos] + text + s[pos + len(text):]
    return s


def packet(first, data):
    p = bytes([first, len(data)]) + data
    return p + bytes([sum(p) % 256])


# Panel decoders: panel type, flags (1 ATIS, 2 hardware buffer, 4 names, 8 old start date), bytes.
pc4020 = placed([(0, b"Access Granted "), (15, b"03.15.24"), (24, b"10:15am"), (32, b"Door 01")])
lines = {
    0: [b"Alarm zona 3"],
    1: [b"PO 15 BRE 2024 10:00 ZAPNUTO", b"12:00 PRISTUP UZ. 007 VSTUP M11", b"12:00 UZ. 123 A UZ. 007 B"],
    2: [b"15.03.24 Alarm zona 3", b"ab.cd.ef Alarm"],
    3: [b"Alarm Melder 12/3"],
    4: [pc4020, b"System Trouble AC Fail"],
    5: [pc4020, b"Zone Alarm     03.1"],
    6: [b"BRE 15 2024 Alarm zona 3", b"UNO 30 2024 Alarm"],
    7: [b"AL 15.03  10:15 Pozar zona 1", b"AL 15.03  10:"],
    8: [b"0001 Bre15 10:15 Alarm", b"0001 Bre15 10:1"],
    9: [placed([(0, b"10:15"), (30, b"01"), (39, b"1"), (42, b" DVERE "), (52, b"PRICHOD"), (76, b"0012 PRISTUP POVOLEN")])],
    10: [b"2024/03/15 10:15 Alarm zona 3", b"2024/02/30 10:15 Alarm"],
    11: [b"Sch\x84rfung Melder 1", b"\x84\x84\x94"],
    12: [b"Cokoli"],
}
for panel, ls in lines.items():
    body = b"\r\n".join(ls) + b"\r\n"
    put("decoders_fuzz", "panel%02d" % panel, bytes([panel, 4]) + body)
    # The same lines from the hardware buffer: accepted, then one record per line, then no data.
    buf = packet(17, b"\x06") + b"".join(packet(17, l + b"\r\n") for l in ls) + packet(17, b"\x00")
    put("decoders_fuzz", "panel%02d_buffer" % panel, bytes([panel, 6]) + buf)
put("decoders_fuzz", "galaxy_atis", bytes([1, 1]) + b"PO 15 BRE 2024 10:00 ZAPNUTO\r\n")
put("decoders_fuzz", "long_line", bytes([4, 0]) + b"x" * 450 + b"\r\n")

# Hardware buffer: end character, two ignored bytes and their count, then steps
# (op % 8: 0-2 feed op/8 bytes and poll, 3 time passes, 4 manual operation, 5-7 switches).
def feed(data):
    out = b""
    while data:
        piece, data = data[:31], data[31:]
        out += bytes([len(piece) * 8]) + piece
    return out

hdr = bytes([10, 13, 0, 1])
put("hw_buffer_fuzz", "records", hdr + feed(packet(17, b"\x06") + packet(17, b"Alarm zona 3\r\n") + packet(17, b"\x00")))
put("hw_buffer_fuzz", "expired", hdr + feed(packet(17, b"\x01")) + bytes([3 + 8 * 20]) + feed(packet(17, b"\x06")))
put("hw_buffer_fuzz", "timeout", hdr + feed(packet(17, b"\x06")) + bytes([3 + 8 * 20, 3 + 8 * 20]) + feed(b"\x11\x05ab"))
put("hw_buffer_fuzz", "erase", hdr + bytes([4 + 8 * 12 + 0x80]) + packet(17, b"\x06") * 3)
put("hw_buffer_fuzz", "from_start", hdr + bytes([4 + 8 * 8]) + packet(17, b"\x06") * 2 + bytes([5, 6]) + feed(packet(17, b"\x00")))
put("hw_buffer_fuzz", "damaged", hdr + feed(b"\x11\x03abc\x01" + packet(17, b"\x06")))

# Masks: mode (0 plain, 1 wildcard, 2 regular expression), mask, then texts, zero-separated.
for i, (mode, mask, texts) in enumerate([
        (0, b"Alarm", [b"10:15 Alarm zona 3", b"Porucha"]),
        (1, b"*Alarm*zona ?", [b"10:15 Alarm zona 3", b"Alarm zona 12"]),
        (2, b"^[0-9][0-9]:[0-5][0-9] Al.*m$", [b"10:15 Alarm", b"Alarm"]),
        (2, b"[^a-z]+\\x41\\101\\^a\\s[]a-]?", [b"ABA\x01 a", b"zzz"]),
        (2, b"UZ\\. 0*12[3-5]", [b"PRISTUP UZ. 0125", b"UZ. 12"]),
        (2, b"a*b*c*d*e*f*g*h*i*j*k*", [b"abcdefghijk" * 3, b""]),
]):
    put("mask_fuzz", "mask%d" % i, bytes([mode]) + mask + b"\0" + b"\0".join(texts))

# Settings: which key to write, the value, then the file.
ini = (b"; Vorax\r\n[SYSTEM]\r\nDatum = 15.03.2024\r\nVkladaniJmen=1\r\n\r\n[PORT]\r\nPort=COM1\r\n"
       b"Rychlost=9600\r\nBufferTimeout=15000\r\n[ADRESARE]\r\nSpolTabulky=/var/lib/vorax/spol\r\n")
put("settings_fuzz", "station", b"\x04" + b"COM2\0" + ini)
put("settings_fuzz", "bom", b"\x01" + b"1\0" + b"\xef\xbb\xbf[system]\nDATUM=1.1.2000\nKlic = hodnota s mezerami \n")
put("settings_fuzz", "numbers", b"\x05" + b"-12\0" + b"[A]\r\nN=  -0042 \r\nR=3,25\r\nL=99999999999\r\nE=\r\n[B]\r\nN=1")

# Program arguments: program, parameters, event text.
for i, (prog, params, text) in enumerate([
        (b"/usr/bin/notify-send", b"Vorax \"$$$\"", b"10:15 Alarm \"zona\" 3"),
        (b"echo", b"-n $$$ a$$$b \"\" x", b"; rm -rf ~"),
        (b"\"/opt/my tool/run\"", b"--text=\"$$$ $$$\" --", b"a\tb  c"),
        (b"prog", b"$$$" * 40, b"T" * 120),
]):
    put("program_args_fuzz", "args%d" % i, prog + b"\0" + params + b"\0" + text)

# Attendance: variant and settings, fragmentation, then (step byte, line) pairs; step 0xFF moves a day.
def v30(time, reader, word, user):
    return placed([(0, time), (7, b"Pristup povolen"), (29, reader[0:1]), (30, reader[1:2]), (32, b"Dvere"),
                   (38, reader[2:3]), (40, word), (55, user + b" Jan Novak PRISTUP POVOLEN")])

def v33(time, reader, word, user):
    return placed([(0, time), (29, reader[0:1]), (30, reader[1:2]), (32, b"CTECKA"), (39, reader[2:3]),
                   (41, word), (56, user + b" PRISTUP POVOLEN")])

def p6010(time, reader, word, user):
    return placed([(0, time), (30, reader[0:1]), (31, reader[1:2]), (39, reader[2:3]), (42, b" DVERE "),
                   (52, word), (76, user + b" PRISTUP POVOLEN")])

def gt(time, user, reader):
    return placed([(0, time), (6, b"Plat. UZ. "), (22, user), (26, b"Jan Novak")]) + b" M" + reader + b" -A"

def steps(ls):
    return b"".join(b"\x01" + l + b"\0" for l in ls)

put("attendance_fuzz", "pc4020v30", bytes([1, 0]) + steps([v30(b"07:58", b"011", b"PRICHOD", b"00012"),
                                                          v30(b"16:02", b"012", b"ODCHOD", b"00012")]))
put("attendance_fuzz", "pc4020v33_resort", bytes([2 | 4 | 8, 1]) + steps([v33(b"07:58", b"011", b"PRICHOD", b"00007")]))
put("attendance_fuzz", "pc6010_online", bytes([3 | 128 | 16, 0]) + steps([p6010(b"07:58", b"011", b"PRICHOD", b"00012")])
    + b"\xff" + steps([p6010(b"16:02", b"012", b"ODCHOD", b"00012")]))
put("attendance_fuzz", "galaxy_two", bytes([0 | 32, 0]) + steps([gt(b"07:58", b"012", b"11"), gt(b"16:02", b"012", b"12")]))
put("attendance_fuzz", "galaxy_one_lt125", bytes([0 | 64, 0]) + steps([
    placed([(0, b"07:58"), (5, b" CTECKA MAX "), (17, b"11")]),
    placed([(0, b"07:58"), (6, b"012"), (10, b"UZ. Plat. Novak")]),
    placed([(0, b"07:59"), (6, b"040"), (10, b"UZ. Plat. Lekar")])]))
put("attendance_fuzz", "galaxy_one_gt125", bytes([0, 0]) + steps([gt(b"07:58", b"012", b"11"), gt(b"07:59", b"040", b"11")]))

# Pictures: a 12-byte-header 1-bit picture, 40-byte-header 4-bit and 8-bit ones with palettes, a 24-bit one.
def bmp(width, height, bits, core=False, used=0, topdown=False):
    row = ((width * bits + 31) // 32) * 4
    pixels = bytes((i * 37) % 256 for i in range(row * height))
    colours = (1 << bits) if bits <= 8 else 0
    if core:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
        palette = b"".join(struct.pack("<BBB", i, 255 - i, i // 2) for i in range(colours))
    else:
        info = struct.pack("<IiiHHIIiiII", 40, width, -height if topdown else height, 1, bits, 0, len(pixels),
                           2835, 2835, used, 0)
        n = used or colours
        palette = b"".join(struct.pack("<BBBB", i % 256, 255 - i % 256, 0, 0) for i in range(n))
    offset = 14 + len(info) + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return header + info + palette + pixels

put("bitmap_fuzz", "core_1bit.bmp", bmp(8, 4, 1, core=True))
put("bitmap_fuzz", "info_4bit.bmp", bmp(5, 3, 4))
put("bitmap_fuzz", "info_8bit_used.bmp", bmp(4, 4, 8, used=3))
put("bitmap_fuzz", "info_24bit_topdown.bmp", bmp(3, 2, 24, topdown=True))
put("bitmap_fuzz", "short", b"BM" + b"\0" * 12)
