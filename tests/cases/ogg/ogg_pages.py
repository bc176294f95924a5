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
  ogg_pages.py parts FILE...                  what a metadata edit must keep, one line each,
      after the file's name:
      the audio packets of the VELK stream (the first whose first packet is the mapping's)
      with their granule positions, the pages of every other stream byte for byte, the
      order of all pages but the VELK stream's header pages, whether the VELK stream's pages
      are numbered in sequence and whether every checksum is right
  ogg_pages.py share FILE OUT                 FILE with the VELK stream's last header page and
      its first page of frames joined into one page, every page after renumbered
  ogg_pages.py seekcheck FILE                 that each seek point of the VELK stream names, by
      its offset from the first page after the header pages, a page of the stream on which
      the frame of the point's sample begins (frames of the point's length)
"""
import hashlib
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


def velk_layout(found):
    """The VELK stream's serial, the index of its last header page, and the page index and
    lacing index at which each of its packets begins, with the packets."""
    serial = next(page["serial"] for page in found
                  if page["flags"] & 2 and page["raw"][27 + len(page["lacing"]):][:5] == b"\x7fVELK")
    done, starts, current, start = [], [], b"", None
    last_header = None
    for index, page in enumerate(found):
        if page["serial"] != serial:
            continue
        at = 27 + len(page["lacing"])
        for lace, value in enumerate(page["lacing"]):
            if start is None:
                start = (index, lace)
            current += page["raw"][at:at + value]
            at += value
            if value < 255:
                done.append(current)
                starts.append(start)
                current, start = b"", None
                if last_header is None and len(done) > 1 and done[-1][0] & 0x80:
                    last_header = index
                elif last_header is None and len(done) == 1 and done[0][13] & 0x80:
                    last_header = index
    return serial, last_header, starts, done


def header_count(packets):
    return next(i for i, packet in enumerate(packets) if i > 0 and packet[0] & 0x80 or i == 0 and packet[13] & 0x80) + 1


def parts(path):
    print(path, end=" ")
    found = pages(path)
    serial, last_header, starts, done = velk_layout(found)
    audio = done[header_count(done):]
    digest = hashlib.sha256()
    for packet in audio:
        digest.update(struct.pack("<I", len(packet)) + packet)
    granules = [page["granule"] for i, page in enumerate(found) if page["serial"] == serial and i > last_header]
    print("audio: %d packets %s, granules %s" % (len(audio), digest.hexdigest()[:16],
                                                 hashlib.sha256(repr(granules).encode()).hexdigest()[:16]), end="")
    for other in sorted({page["serial"] for page in found} - {serial}):
        raw = b"".join(page["raw"] for page in found if page["serial"] == other)
        print("; stream %d: %d pages %s" % (other, sum(page["serial"] == other for page in found),
                                           hashlib.sha256(raw).hexdigest()[:16]), end="")
    order = [page["serial"] if page["serial"] != serial else "audio" for i, page in enumerate(found)
             if page["serial"] != serial or i > last_header]
    sequences = [page["sequence"] for page in found if page["serial"] == serial]
    in_sequence = sequences == list(range(sequences[0], sequences[0] + len(sequences)))
    print("; order %s; %s; %s" % (hashlib.sha256(repr(order).encode()).hexdigest()[:16],
                                  "in sequence" if in_sequence else "SEQUENCE NUMBERS BROKEN",
                                  "checksums right" if all(page["crc_ok"] for page in found) else "BAD CHECKSUM"))


def share(path, out):
    found = pages(path)
    serial, last_header, _, _ = velk_layout(found)
    first = next(i for i in range(last_header + 1, len(found)) if found[i]["serial"] == serial)
    head, audio = found[last_header], found[first]
    lacing = head["lacing"] + audio["lacing"]
    if len(lacing) > 255:
        sys.exit("the two pages hold too many segments")
    body = head["raw"][27 + len(head["lacing"]):] + audio["raw"][27 + len(audio["lacing"]):]
    raw = audio["raw"][:5] + bytes([head["flags"] & 2 | audio["flags"] & 4]) + audio["raw"][6:18] + \
        head["raw"][18:26] + bytes([len(lacing)]) + lacing + body
    joined = found[:last_header] + [dict(raw=seal(raw), serial=serial)] + \
        [page for i, page in enumerate(found) if i > last_header and i != first]
    with open(out, "wb") as output:
        for index, page in enumerate(joined):
            if index > last_header and page["serial"] == serial:
                page = dict(page, raw=renumbered(page["raw"], page["sequence"] - 1))
            output.write(page["raw"])


def seekcheck(path):
    found = pages(path)
    serial, last_header, starts, done = velk_layout(found)
    offsets, at = [], 0
    for page in found:
        offsets.append(at)
        at += len(page["raw"])
    count = header_count(done)
    table = next(packet for packet in done[1:count] if packet[0] & 0x7F == 3)
    base = offsets[last_header] + len(found[last_header]["raw"])
    audio_starts = starts[count:]
    good = True
    for at in range(4, len(table), 18):
        sample, offset, samples = struct.unpack(">QQH", table[at:at + 18])
        if sample == 2 ** 64 - 1:
            continue
        page_index = audio_starts[sample // samples][0]
        if offsets[page_index] != base + offset or found[page_index]["serial"] != serial:
            print("point at sample %d: offset %d, but its frame begins on the page at %d" %
                  (sample, offset, offsets[page_index] - base))
            good = False
    return good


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
    elif command == "parts":
        for path in sys.argv[2:]:
            parts(path)
    elif command == "share":
        share(sys.argv[2], sys.argv[3])
    elif command == "seekcheck":
        sys.exit(0 if seekcheck(sys.argv[2]) else 1)
    elif command == "drop":
        found = pages(sys.argv[2])
        del found[int(sys.argv[3])]
        open(sys.argv[4], "wb").write(b"".join(page["raw"] for page in found))


main()
