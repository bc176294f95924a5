"""Checks streams' STREAMINFO against the frames they hold, on its own: the block sizes and
the byte sizes of the frames are read from their headers and boundaries, not from the decoder.

  stream_info_check.py [--exact] FILE... [--bounds FILE...]

A native FILE.velk comes with FILE.velk.offsets, what frame_offsets printed for it (where each
frame starts, then where the last one ends); in FILE.ogg each audio packet is one frame.

Every field must hold for every frame: the minimum block size for all frames but the last, the
maximum for all; the frame sizes 0 (unknown) or bounds of every frame's bytes; the sample total
0 (unknown) or the frames' sum; equal block sizes exactly when the frames are numbered by frame.
After --exact (streams rewritten at the end) the frame sizes and the sample total are the
frames' own, and so are the block sizes whenever the frames differ; after --bounds (streams
written forward only) bounds are enough. Prints each problem, then how many streams were
checked and in how many the last frame was the longest; exits 1 on a problem.
"""
import struct
import sys

SAMPLE_RATE_TAIL = {12: 1, 13: 2, 14: 2}


def stream_info(block):
    sizes = struct.unpack(">HH", block[0:4])
    frame_sizes = (int.from_bytes(block[4:7], "big"), int.from_bytes(block[7:10], "big"))
    total = int.from_bytes(block[13:18], "big") & 0xFFFFFFFFF
    return dict(min_block=sizes[0], max_block=sizes[1], min_frame=frame_sizes[0],
                max_frame=frame_sizes[1], total=total)


def coded_number(frame, at):
    """The frame or sample number coded from byte `at` in the UTF-8 manner, and its length."""
    first, ones = frame[at], 0
    while ones < 8 and first & (0x80 >> ones):
        ones += 1
    if ones == 0:
        return first, 1
    value = first & (0x7F >> ones)
    for byte in frame[at + 1:at + ones]:
        value = value << 6 | byte & 0x3F
    return value, ones


def frame_header(frame, info_block_size):
    """The frame's block size, its number, and whether the size is in the tail."""
    if frame[0] != 0xFF or frame[1] != 0xF8:
        raise ValueError("no frame sync")
    code = frame[2] >> 4
    number, length = coded_number(frame, 4)
    at = 4 + length
    if code == 0:
        size = info_block_size
    elif code == 1:
        size = 192
    elif code <= 5:
        size = 576 << (code - 2)
    elif code == 6:
        size = frame[at] + 1
    elif code == 7:
        size = int.from_bytes(frame[at:at + 2], "big") + 1
    else:
        size = 256 << (code - 8)
    return size, number, code in (6, 7)


def native(path):
    data = open(path, "rb").read()
    at, info = 4, None
    while True:
        kind, length = data[at] & 0x7F, int.from_bytes(data[at + 1:at + 4], "big")
        if kind == 0:
            info = stream_info(data[at + 4:at + 4 + length])
        last = data[at] & 0x80
        at += 4 + length
        if last:
            break
    offsets = [int(line) for line in open(path + ".offsets")]
    frames = [data[start:end] for start, end in zip(offsets, offsets[1:])]
    return info, frames


def ogg_packets(data):
    packets, current, at = [], b"", 0
    while at < len(data):
        if data[at:at + 4] != b"OggS":
            raise ValueError("no page at %d" % at)
        segments = data[at + 26]
        lacing = data[at + 27:at + 27 + segments]
        body = at + 27 + segments
        for value in lacing:
            current += data[body:body + value]
            body += value
            if value < 255:
                packets.append(current)
                current = b""
        at = body
    return packets


def ogg(path):
    packets = ogg_packets(open(path, "rb").read())
    # The first packet: 9 mapping bytes and the 4-byte marker before the STREAMINFO block.
    info = stream_info(packets[0][9 + 4 + 4:])
    return info, [packet for packet in packets[1:] if packet[:1] == b"\xff"]


def check(info, frames, exact):
    problems = []
    if not frames:
        return ["no frames"]
    headers = [frame_header(frame, info["min_block"]) for frame in frames]
    sizes = [size for size, _, _ in headers]
    lengths = [len(frame) for frame in frames]
    # Differing block sizes make a stream whose frames give their first sample and their size;
    # equal ones, a stream numbered by frame.
    variable = info["min_block"] != info["max_block"]
    first = 0
    for index, (size, number, in_tail) in enumerate(headers):
        if number != (first if variable else index) or (variable and not in_tail):
            problems.append("frame %d reads wrong in a stream whose block sizes are %d to %d" %
                            (index, info["min_block"], info["max_block"]))
            break
        first += size
    for index, size in enumerate(sizes):
        if size > info["max_block"]:
            problems.append("frame %d of %d samples, above the maximum block size %d" %
                            (index, size, info["max_block"]))
        if index + 1 < len(sizes) and size < info["min_block"]:
            problems.append("frame %d of %d samples, below the minimum block size %d" %
                            (index, size, info["min_block"]))
    if info["min_frame"] != 0 and min(lengths) < info["min_frame"]:
        problems.append("a frame of %d bytes, below the minimum frame size %d" % (min(lengths), info["min_frame"]))
    if info["max_frame"] != 0 and max(lengths) > info["max_frame"]:
        problems.append("a frame of %d bytes, above the maximum frame size %d" % (max(lengths), info["max_frame"]))
    if info["total"] != 0 and info["total"] != sum(sizes):
        problems.append("sample total %d, frames %d" % (info["total"], sum(sizes)))
    if exact:
        if (info["min_frame"], info["max_frame"]) != (min(lengths), max(lengths)):
            problems.append("frame sizes %d to %d, frames %d to %d" %
                            (info["min_frame"], info["max_frame"], min(lengths), max(lengths)))
        if info["total"] == 0:
            problems.append("sample total unknown, frames %d" % sum(sizes))
        smallest = min(sizes[:-1]) if len(sizes) > 1 else None
        differ = smallest is not None and smallest < max(sizes)
        if differ and (info["min_block"], info["max_block"]) != (smallest, max(sizes)):
            problems.append("block sizes %d to %d, frames %d to %d" %
                            (info["min_block"], info["max_block"], smallest, max(sizes)))
    return problems


def main():
    exact, failed, checked, last_longest = True, False, 0, 0
    for arg in sys.argv[1:]:
        if arg in ("--exact", "--bounds"):
            exact = arg == "--exact"
            continue
        info, frames = ogg(arg) if arg.endswith(".ogg") else native(arg)
        problems = check(info, frames, exact)
        for problem in problems:
            print("%s: %s" % (arg, problem))
        failed = failed or bool(problems)
        checked += 1
        sizes = [frame_header(frame, info["min_block"])[0] for frame in frames]
        last_longest += len(sizes) > 1 and sizes[-1] > max(sizes[:-1])
    print("%d streams checked; in %d the last frame is the longest" % (checked, last_longest))
    sys.exit(1 if failed else 0)


main()
