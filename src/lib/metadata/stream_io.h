// Byte-level I/O shared by the chain and the simple iterator: whole reads over the client's
// callbacks, the callbacks over a C library file, and copying a stretch of a stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "velk/metadata_callbacks.h"
#include "velk/metadata_simple_iterator.h"

namespace velk::metadata_detail {

// The file routines report the simple iterator's statuses; the chain takes them over.
using IoStatus = MetadataSimpleIteratorStatus;

enum class ReadResult { complete, ended, failed };

// Fills the buffer, calling read as often as it takes.
ReadResult read_fully(const MetadataIoCallbacks::ReadCallback& read, std::span<std::uint8_t> buffer);

// Read, write, seek, tell and eof over a C library file (64-bit offsets).
MetadataIoCallbacks file_callbacks(std::FILE* file);

// Copies count bytes from the source's position to the sink, in pieces of 8192 bytes. A source
// that ends or fails first is READ_ERROR; a sink that refuses bytes WRITE_ERROR.
IoStatus copy_bytes(const MetadataIoCallbacks::ReadCallback& read, const MetadataIoCallbacks::WriteCallback& write,
                    std::uint64_t count);

// Copies from the source's position to its end. A read that returns nothing before eof says
// the end was reached is READ_ERROR.
IoStatus copy_to_end(const MetadataIoCallbacks& source, const MetadataIoCallbacks::WriteCallback& write);

}  // namespace velk::metadata_detail
