"""Checks velk-tag's JSON against the file's bytes, read here apart from the library.

  json_check.py FILE...   reads one JSON document a line from standard input, one a FILE in
                          order, and prints one line a file: agreeing, or what differs
"""
import json
import struct
import sys

NAMES = {0: "STREAMINFO", 1: "PADDING", 2: "APPLICATION", 3: "SEEKTABLE", 4: "VORBIS_COMMENT", 5: "CUESHEET"}


def blocks_of(path):
    data = open(path, "rb").read()
    assert data[:4] == b"vElK", "no stream marker"
    at, out = 4, []
    while True:
        header = data[at]
        length = int.from_bytes(data[at + 1:at + 4], "big")
        out.append((header & 0x7F, data[at + 4:at + 4 + length]))
        at += 4 + length
        if header & 0x80:
            return out


def text(raw):
    return raw.split(b"\0")[0].decode("utf-8", "replace")


def expected(kind, data):
    """The fields velk-tag's JSON gives the block."""
    fields = {"type": NAMES.get(kind, "UNKNOWN"), "code": kind, "length": len(data)}
    if kind == 0:
        sizes = struct.unpack(">HH", data[0:4])
        packed, = struct.unpack(">Q", data[10:18])
        fields.update(min_blocksize=sizes[0], max_blocksize=sizes[1],
                      min_framesize=int.from_bytes(data[4:7], "big"), max_framesize=int.from_bytes(data[7:10], "big"),
                      sample_rate=packed >> 44, channels=(packed >> 41 & 7) + 1, bits_per_sample=(packed >> 36 & 31) + 1,
                      total_samples=packed & 0xFFFFFFFFF, md5=data[18:34].hex())
    elif kind == 2:
        fields["id"] = data[:4].hex()
        if all(0x20 <= b < 0x7F for b in data[:4]):
            fields["id_text"] = data[:4].decode()
        fields["data_length"] = len(data) - 4
    elif kind == 3:
        points = []
        for at in range(0, len(data), 18):
            sample, offset, samples = struct.unpack(">QQH", data[at:at + 18])
            points.append({"placeholder": True} if sample == 2**64 - 1 else
                          {"sample": sample, "offset": offset, "samples": samples})
        fields["points"] = points
    elif kind == 4:
        length, = struct.unpack_from("<I", data, 0)
        fields["vendor"] = data[4:4 + length].decode("utf-8", "replace")
        at = 4 + length
        count, = struct.unpack_from("<I", data, at)
        at += 4
        comments = []
        for _ in range(count):
            length, = struct.unpack_from("<I", data, at)
            comments.append(data[at + 4:at + 4 + length].decode("utf-8", "replace"))
            at += 4 + length
        fields["comments"] = comments
    elif kind == 5:
        fields.update(catalog=text(data[0:128]), lead_in=struct.unpack(">Q", data[128:136])[0],
                      is_cd=data[136] >> 7 == 1)
        tracks, at = [], 396
        count = data[395]
        for t in range(count):
            offset, number = struct.unpack(">QB", data[at:at + 9])
            flags, indices_count = data[at + 21], data[at + 35]
            track = {"number": number, "offset": offset, "lead_out": t == count - 1, "audio": flags & 0x80 == 0,
                     "pre_emphasis": flags & 0x40 != 0, "isrc": text(data[at + 9:at + 21]), "indices": []}
            at += 36
            for _ in range(indices_count):
                index_offset, index_number = struct.unpack(">QB", data[at:at + 9])
                track["indices"].append({"number": index_number, "offset": index_offset})
                at += 12
            tracks.append(track)
        fields["tracks"] = tracks
    return fields


def main():
    lines = sys.stdin.read().splitlines()
    if len(lines) != len(sys.argv) - 1:
        print("%d documents for %d files" % (len(lines), len(sys.argv) - 1))
    for path, line in zip(sys.argv[1:], lines):
        document = json.loads(line)
        blocks = [expected(kind, data) for kind, data in blocks_of(path)]
        comments = next((b["comments"] for b in blocks if b["type"] == "VORBIS_COMMENT"), [])
        tags = [{"name": c.split("=", 1)[0], "value": c.split("=", 1)[1] if "=" in c else None} for c in comments]
        problems = []
        if document.get("file") != path:
            problems.append("file %r" % document.get("file"))
        if document.get("tags") != tags:
            problems.append("tags %r, not %r" % (document.get("tags"), tags))
        if len(document.get("blocks", [])) != len(blocks):
            problems.append("%d blocks, not %d" % (len(document.get("blocks", [])), len(blocks)))
        for i, (got, want) in enumerate(zip(document.get("blocks", []), blocks)):
            if got != want:
                problems.append("block %d: %r, not %r" % (i, got, want))
        print("%s: %s" % (path, "; ".join(problems) if problems else "the JSON agrees with the file's bytes, %d blocks"
                          % len(blocks)))


main()
