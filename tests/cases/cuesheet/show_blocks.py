#!/usr/bin/python3
"""Prints the metadata blocks of a VELK file, read straight from its bytes: a reader of our own,
apart from the library's, for the cases to compare the program's blocks against.

usage: show_blocks.py FILE [FRAME_OFFSETS]
FRAME_OFFSETS is what frame_offsets printed for FILE; with it a seek point names the frame it
points at (by its number) instead of its byte offset.
"""
import struct
import sys

NAMES = {0: "STREAMINFO", 1: "PADDING", 2: "APPLICATION", 3: "SEEKTABLE", 4: "VORBIS_COMMENT", 5: "CUESHEET"}


def text(raw):
    return raw.rstrip(b"\0").decode("ascii", "replace")


def show_seek_table(data, frames):
    print("  %d points" % (len(data) // 18))
    for at in range(0, len(data) - len(data) % 18, 18):
        sample, offset, samples = struct.unpack(">QQH", data[at:at + 18])
        if sample == 0xFFFFFFFFFFFFFFFF:
            print("  placeholder")
        elif frames is not None:
            where = "frame %d" % frames.index(offset) if offset in frames else "offset %d (no frame starts there)" % offset
            print("  sample %d: %s, %d samples" % (sample, where, samples))
        else:
            print("  sample %d: offset %d, %d samples" % (sample, offset, samples))


def show_cue_sheet(data):
    catalog = text(data[0:128])
    lead_in, = struct.unpack(">Q", data[128:136])
    is_cd = data[136] >> 7
    reserved_zero = data[136] & 0x7F == 0 and not any(data[137:395])
    count = data[395]
    print("  catalog \"%s\", lead-in %d, CD %s, %d tracks" % (catalog, lead_in, "yes" if is_cd else "no", count))
    at = 396
    for _ in range(count):
        offset, number = struct.unpack(">QB", data[at:at + 9])
        isrc = text(data[at + 9:at + 21])
        flags = data[at + 21]
        reserved_zero = reserved_zero and flags & 0x3F == 0 and not any(data[at + 22:at + 35])
        indices = data[at + 35]
        print("  track %d at %d: %s%s%s" % (number, offset, "non-audio" if flags & 0x80 else "audio",
                                             ", pre-emphasis" if flags & 0x40 else "",
                                             ", ISRC " + isrc if isrc else ""))
        at += 36
        for _ in range(indices):
            index_offset, index_number = struct.unpack(">QB", data[at:at + 9])
            reserved_zero = reserved_zero and not any(data[at + 9:at + 12])
            print("    index %d at +%d" % (index_number, index_offset))
            at += 12
    if at != len(data):
        print("  %d bytes beyond the tracks" % (len(data) - at))
    if not reserved_zero:
        print("  reserved bits are not zero")


def main():
    with open(sys.argv[1], "rb") as f:
        stream = f.read()
    frames = None
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as f:
            starts = [int(line) for line in f]
        frames = [start - starts[0] for start in starts]
    if stream[:4] != b"vElK":
        sys.exit("not a VELK stream")
    at = 4
    last = False
    while not last:
        header, = struct.unpack(">I", stream[at:at + 4])
        last = header >> 31 == 1
        kind = (header >> 24) & 0x7F
        length = header & 0xFFFFFF
        data = stream[at + 4:at + 4 + length]
        at += 4 + length
        print("%s, %d bytes%s" % (NAMES.get(kind, "type %d" % kind), length, ", last" if last else ""))
        if kind == 0:
            packed, = struct.unpack(">Q", data[10:18])
            print("  %d Hz, %d channels, %d bits, %d samples" % (packed >> 44, (packed >> 41 & 7) + 1,
                                                               (packed >> 36 & 31) + 1, packed & 0xFFFFFFFFF))
        elif kind == 3:
            show_seek_table(data, frames)
        elif kind == 5:
            show_cue_sheet(data)


main()
