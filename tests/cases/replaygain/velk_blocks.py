"""Reads a VELK file's metadata on its own, without velk, for the ReplayGain cases.

  velk_blocks.py blocks FILE      one line per block: its type and length; the comments
                                  of a VORBIS_COMMENT block follow it, indented
  velk_blocks.py tag FILE NAME    the value of the first comment NAME (any case)
  velk_blocks.py md5 FILE         the STREAMINFO MD5 signature in hex
  velk_blocks.py audio FILE       the bytes after the metadata, to standard output
  velk_blocks.py drop FILE TYPE   the file without its blocks of type code TYPE, to standard
                                  output
"""
import struct
import sys

TYPES = {0: "STREAMINFO", 1: "PADDING", 2: "APPLICATION", 3: "SEEKTABLE", 4: "VORBIS_COMMENT", 5: "CUESHEET"}


def read_blocks(path):
    data = open(path, "rb").read()
    if data[:4] != b"vElK":
        sys.exit(f"{path}: no stream marker")
    at, blocks = 4, []
    while True:
        header = data[at]
        length = int.from_bytes(data[at + 1:at + 4], "big")
        blocks.append((header & 0x7F, data[at + 4:at + 4 + length]))
        at += 4 + length
        if header & 0x80:
            return blocks, data[at:]


def comments(contents):
    vendor_length, = struct.unpack_from("<I", contents, 0)
    at = 4 + vendor_length
    count, = struct.unpack_from("<I", contents, at)
    at += 4
    entries = []
    for _ in range(count):
        length, = struct.unpack_from("<I", contents, at)
        entries.append(contents[at + 4:at + 4 + length].decode())
        at += 4 + length
    return contents[4:4 + vendor_length].decode(), entries


def tag(blocks, name):
    """The value of the first comment `name` (any case), or None."""
    name = name.upper() + "="
    for kind, contents in blocks:
        if kind == 4:
            for entry in comments(contents)[1]:
                if entry.upper().startswith(name):
                    return entry[len(name):]
    return None


def main():
    command, path = sys.argv[1], sys.argv[2]
    blocks, audio = read_blocks(path)
    if command == "blocks":
        for kind, contents in blocks:
            print(TYPES.get(kind, str(kind)), len(contents))
            if kind == 4:
                vendor, entries = comments(contents)
                print("  vendor:", vendor)
                for entry in entries:
                    print(" ", entry)
    elif command == "tag":
        value = tag(blocks, sys.argv[3])
        if value is None:
            sys.exit(f"{path}: no {sys.argv[3]}")
        print(value)
    elif command == "md5":
        print(blocks[0][1][18:34].hex())
    elif command == "audio":
        sys.stdout.buffer.write(audio)
    elif command == "drop":
        kept = [(kind, contents) for kind, contents in blocks if kind != int(sys.argv[3])]
        out = bytearray(b"vElK")
        for i, (kind, contents) in enumerate(kept):
            out.append(kind | (0x80 if i == len(kept) - 1 else 0))
            out += len(contents).to_bytes(3, "big") + contents
        sys.stdout.buffer.write(bytes(out) + audio)


if __name__ == "__main__":
    main()
