#!/usr/bin/python3
"""Writes WAVE, RF64 and AIFF-C files byte by byte, with the chunks that recorders and
editors put around the samples: make_containers.py KIND FILE. Some kinds are damaged on
purpose (their sizes do not describe the file)."""
import struct
import sys


def samples(count, channels, width, seed=12345):
    """Deterministic noise with some shape, `count` frames of `width` bytes per sample."""
    out = bytearray()
    state = seed
    for n in range(count):
        for c in range(channels):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            out += (state >> 3).to_bytes(4, "little")[:width]
    return bytes(out)


def chunk(tag, body, big=False):
    size = struct.pack(">I" if big else "<I", len(body))
    return tag + size + body + (b"\0" if len(body) % 2 else b"")


def riff(chunks, tag=b"RIFF", size=None):
    body = b"WAVE" + b"".join(chunks)
    return tag + struct.pack("<I", len(body) if size is None else size) + body


def fmt_pcm(channels, rate, bits):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits))


def fmt_extensible(channels, rate, bits, valid, mask):
    align = channels * bits // 8
    guid = struct.pack("<IHH", 1, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    return chunk(b"fmt ", struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * align, align, bits, 22, valid,
                                      mask) + guid)


def info_list(pairs):
    body = b"INFO"
    for key, text in pairs:
        body += chunk(key, text)
    return chunk(b"LIST", body)


def bext():
    description = b"Interview, take 3".ljust(256, b"\0")
    originator = b"field recorder".ljust(32, b"\0")
    reference = b"REF0001".ljust(32, b"\0")
    fields = description + originator + reference + b"2026-11-03" + b"14:05:09"
    fields += struct.pack("<IIH", 441000, 0, 2) + bytes(64) + struct.pack("<hhhhh", 0, 0, 0, 0, 0) + bytes(180)
    return chunk(b"bext", fields + b"A=PCM,F=48000,W=16,M=stereo\r\n")  # coding history: odd length


def ixml():
    return chunk(b"iXML", b"<?xml version=\"1.0\"?><BWFXML><PROJECT>velk</PROJECT><SCENE>12A</SCENE></BWFXML>")


def broadcast():
    data = samples(1001, 2, 2)
    return riff([fmt_pcm(2, 48000, 16), bext(), ixml(), chunk(b"data", data)])


def info_both_sides():
    # 8-bit mono with an odd count: the data chunk has a pad byte; so have the odd text chunks.
    data = samples(777, 1, 1)
    return riff([info_list([(b"INAM", b"Before\0"), (b"IART", b"Someone\0\0")]), fmt_pcm(1, 22050, 8),
                 chunk(b"junk", bytes(13)), chunk(b"data", data), info_list([(b"ICMT", b"After the audio\0")]),
                 chunk(b"smpl", bytes(37))])


def last_pad_left_out():
    # Some writers end the file without the last chunk's pad byte, and count it so.
    whole = info_both_sides()[:-1]
    return whole[:4] + struct.pack("<I", len(whole) - 8) + whole[8:]


def extensible():
    data = samples(500, 3, 3)
    return riff([fmt_extensible(3, 96000, 24, 24, 0x7), chunk(b"fact", struct.pack("<I", 500)),
                 chunk(b"data", data), chunk(b"cue ", struct.pack("<I", 1) + bytes(24))])


def extensible_20_bits():
    # 20 valid bits left-justified in 24: the 4 bits below are zero.
    data = bytearray(samples(300, 2, 3, seed=7))
    for k in range(0, len(data), 3):
        data[k] &= 0xF0
    return riff([fmt_extensible(2, 44100, 24, 20, 0x3), chunk(b"data", bytes(data))])


def rf64():
    data = samples(1500, 2, 2)
    trailer = chunk(b"LIST", b"INFO" + chunk(b"ISFT", b"own script\0"))
    fmt = fmt_pcm(2, 44100, 16)
    data_chunk = b"data" + struct.pack("<I", 0xFFFFFFFF) + data
    body_size = 4 + (8 + 28) + len(fmt) + len(data_chunk) + len(trailer)
    ds64 = chunk(b"ds64", struct.pack("<QQQI", body_size, len(data), 1500, 0))
    body = b"WAVE" + ds64 + fmt + data_chunk + trailer
    return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + body


def pascal(text):
    raw = bytes([len(text)]) + text
    return raw + (b"\0" if len(raw) % 2 else b"")


def extended(rate):
    exponent = 16383 + rate.bit_length() - 1
    mantissa = rate << (64 - rate.bit_length())
    return struct.pack(">HQ", exponent, mantissa)


def form(kind, chunks):
    body = kind + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def aifc_sowt():
    frames = 999
    data = samples(frames, 2, 2)  # little-endian, as 'sowt' says
    common = struct.pack(">hIh", 2, frames, 16) + extended(44100) + b"sowt" + pascal(b"little-endian")
    ssnd = struct.pack(">II", 0, 0) + data
    return form(b"AIFC", [chunk(b"FVER", struct.pack(">I", 0xA2805140), True), chunk(b"COMM", common, True),
                          chunk(b"NAME", b"A name", True), chunk(b"ANNO", b"An odd note", True),
                          chunk(b"SSND", ssnd, True), chunk(b"ANNO", b"After the sound.", True)])


def aiff_offset():
    # 24-bit mono, an odd count of frames, and an SSND offset of 5 bytes before the samples.
    frames = 333
    data = bytes(reversed(samples(frames, 1, 3, seed=99)))
    common = struct.pack(">hIh", 1, frames, 24) + extended(32000)
    ssnd = struct.pack(">II", 5, 0) + b"\x01\x02\x03\x04\x05" + data
    return form(b"AIFF", [chunk(b"COMM", common, True), chunk(b"SSND", ssnd, True),
                          chunk(b"COMT", struct.pack(">H", 0), True)])


def big_chunk():
    # A chunk beyond what one metadata block holds.
    return riff([fmt_pcm(2, 44100, 16), chunk(b"JUNK", bytes(17 * 1024 * 1024 + 3)),
                 chunk(b"data", samples(200, 2, 2))])


def data_size_lies():
    whole = broadcast()
    at = whole.index(b"data") + 4
    return whole[:at] + struct.pack("<I", struct.unpack("<I", whole[at:at + 4])[0] + 400) + whole[at + 4:]


def ends_inside_chunk():
    whole = riff([fmt_pcm(1, 8000, 16), chunk(b"data", samples(100, 1, 2)), info_list([(b"INAM", b"cut\0")])])
    return whole[:-6]


def riff_size_wrong():
    whole = broadcast()
    return whole[:4] + struct.pack("<I", len(whole) - 8 + 2) + whole[8:]


KINDS = {
    "broadcast": broadcast, "info": info_both_sides, "nopad": last_pad_left_out,
    "extensible": extensible, "extensible20": extensible_20_bits,
    "rf64": rf64, "aifc": aifc_sowt, "aiff": aiff_offset, "big": big_chunk, "liar": data_size_lies,
    "cut": ends_inside_chunk, "riffsize": riff_size_wrong,
}

if __name__ == "__main__":
    with open(sys.argv[2], "wb") as out:
        out.write(KINDS[sys.argv[1]]())
