"""Reads Ogg files page by page, on its own (checksums included), for the Ogg cases.

  ogg_pages.py check FILE SAMPLES BLOCKSIZE   the pages of one logical stream: checksums,
      sequence numbers, first and last page flags, header pages with granule 0, and granule
      positions that count the samples (a multiple of the block size or the total, growing;
      the last page's the total). Prints each problem and fails if there is one.
  ogg_pages.py serial FILE                    the serial number of the first page
  ogg_pages.py interleave A B OUT             A's and B's first pages, then their pages in turn
  ogg_pages.py drop FILE INDEX OUT            FILE without its page INDEX
  ogg_pages.py flip FILE INDEX AT OUT [seal]   FILE with the low bit of byte AT of page INDEX's
      body flipped; with "seal" the page's checksum is made right again
  ogg_pages.py headers FILE                   the block type of each header packet after the
      first, and the sample numbers of the SEEKTABLE packet's points
  ogg_pages.py endless FILE MB OUT            FILE with MB megabytes of pages of one packet
      that never ends before its first page of frames, every page after renumbered
"""
import struct
import sys
import zlib


def crc_table():
    table = []
    for index in range(256):
        value = index << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7) if value & 0x80000000 else value << 1
        table.append(value & 0xFFFFFFFF)
    return table


TABLE = crc_table()


def crc(data):
    """The page checksum: CRC-32, polynomial 0x04C11DB7, not reflected, starting at 0."""
    value = 0
    for byte in data:
        value = ((value << 8) & 0xFFFFFFFF) ^ TABLE[(value >> 24) ^ byte]
    return value


REVERSED = bytes(int("{:08b}".format(byte)[::-1], 2) for byte in range(256))


def fast_crc(data):
    """crc(data) through zlib's CRC-32, which is the same code with every bit reflected and
    the register inverted at both ends."""
    value = zlib.crc32(data.translate(REVERSED), 0xFFFFFFFF) ^ 0xFFFFFFFF
    return int("{:032b}".format(value)[::-1], 2)


def renumbered(raw, sequence):
    """The page with another sequence number, its checksum made right."""
    raw = raw[:18] + struct.pack("<II", sequence, 0) + raw[26:]
    return raw[:22] + struct.pack("<I", fast_crc(raw)) + raw[26:]


def endless(path, megabytes, out):
    """Pages of 255 segments of 255 bytes each, all of one packet (each after the first marked
    as continuing it, no granule position), where the frames begin."""
    found = pages(path)
    first = next(i for i, page in enumerate(found) if page["granule"] != 0)
    segments = b"\xff" + bytes([255] * 255) + bytes(255 * 255)  # count, lacing values, body
    run = [b"OggS\0" + struct.pack("<BqIII", 0 if i == 0 else 1, -1, found[0]["serial"], 0, 0) + segments
           for i in range(megabytes * 1000000 // len(segments))]
    raws = [page["raw"] for page in found[:first]] + run + [page["raw"] for page in found[first:]]
    with open(out, "wb") as output:
        for sequence, raw in enumerate(raws):
            output.write(renumbered(raw, sequence) if sequence >= first else raw)


def pages(path):
    data = open(path, "rb").read()
    at, found = 0, []
    while at < len(data):
        if data[at:at + 4] != b"OggS":
            sys.exit("%s: no page at %d" % (path, at))
        segments = data[at + 26]
        length = 27 + segments + sum(data[at + 27:at + 27 + segments])
        raw = data[at:at + length]
        flags, granule, serial, sequence, stored = struct.unpack("<BqIII", raw[5:26])
        sealed = raw[:22] + b"\0\0\0\0" + raw[26:]
        found.append(dict(raw=raw, flags=flags, granule=granule, serial=serial, sequence=sequence,
                          crc_ok=crc(sealed) == stored, lacing=raw[27:27 + segments]))
        at += length
    return found


def check(path, samples, blocksize):
    found = pages(path)
    problems = []
    serial = found[0]["serial"]
    headers = True
    last_granule = 0
    for index, page in enumerate(found):
        where = "page %d" % index
        if not page["crc_ok"]:
            problems.append(where + ": bad checksum")
        if page["serial"] != serial or page["sequence"] != index:
            problems.append(where + ": serial or sequence number")
        if bool(page["flags"] & 2) != (index == 0) or bool(page["flags"] & 4) != (index == len(found) - 1):
            problems.append(where + ": first or last page flag")
        body = page["raw"][27 + len(page["lacing"]):]
        # Header pages begin with a metadata block (type code below 127) or the first packet.
        if headers and index > 0 and not page["flags"] & 1 and body[:1] == b"\xff":
            headers = False
        granule = page["granule"]
        if headers:
            if granule != 0:
                problems.append(where + ": header page granule %d" % granule)
        elif granule != -1:
            if granule < last_granule or (granule % blocksize != 0 and granule != samples):
                problems.append(where + ": granule %d" % granule)
            last_granule = granule
    if found[-1]["granule"] != samples:
        problems.append("last page granule %d, not %d" % (found[-1]["granule"], samples))
    for problem in problems:
        print("%s: %s" % (path, problem))
    return not problems


def packets(found):
    done, current = [], b""
    for page in found:
        at = 27 + len(page["lacing"])
        for value in page["lacing"]:
            current += page["raw"][at:at + value]
            at += value
            if value < 255:
                done.append(current)
                current = b""
    return done


def headers(path):
    for packet in packets(pages(path))[1:]:
        if packet[:1] == b"\xff":
            break
        kind = packet[0] & 0x7F
        line = "block type %d" % kind
        if kind == 3:
            points = [struct.unpack(">Q", packet[at:at + 8])[0] for at in range(4, len(packet) - 17, 18)]
            line += ": points " + " ".join("-" if p == 2 ** 64 - 1 else str(p) for p in points)
        print(line)


def seal(raw):
    page = bytearray(raw)
    page[22:26] = b"\0\0\0\0"
    page[22:26] = crc(page).to_bytes(4, "little")
    return bytes(page)


def main():
    command = sys.argv[1]
    if command == "check":
        sys.exit(0 if check(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])) else 1)
    elif command == "serial":
        print(pages(sys.argv[2])[0]["serial"])
    elif command == "interleave":
        a, b = pages(sys.argv[2]), pages(sys.argv[3])
        out = [a[0], b[0]]
        for i in range(1, max(len(a), len(b))):
            out += a[i:i + 1] + b[i:i + 1]
        open(sys.argv[4], "wb").write(b"".join(page["raw"] for page in out))
    elif command == "flip":
        found = pages(sys.argv[2])
        page = found[int(sys.argv[3])]
        raw = bytearray(page["raw"])
        raw[27 + len(page["lacing"]) + int(sys.argv[4])] ^= 1
        page["raw"] = seal(raw) if sys.argv[6:] == ["seal"] else bytes(raw)
        open(sys.argv[5], "wb").write(b"".join(page["raw"] for page in found))
    elif command == "headers":
        headers(sys.argv[2])
    elif command == "endless":
        endless(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    elif command == "drop":
        found = pages(sys.argv[2])
        del found[int(sys.argv[3])]
        open(sys.argv[4], "wb").write(b"".join(page["raw"] for page in found))


main()
