// Readers of metadata block contents. Each consumes exactly the block's `length` bytes from a
// byte-aligned position, checks every length and count inside the block against the bytes left
// in it before it allocates, and grows its arrays only as bytes actually arrive, so a block
// header that claims more than the stream holds costs no more memory than the stream itself.
#pragma once

#include <cstdint>
#include <vector>

#include "format/bitbuffer.h"
#include "velk/format.h"

namespace velk {

enum class ContentsResult {
  OK,
  READ_FAILED,  // the input ended or the read source failed
  MALFORMED,    // a length or count inside the block does not fit in it
  NO_MEMORY,
};

ContentsResult read_stream_info_contents(BitBuffer& input, std::uint32_t length, StreamInfo& info);
// Clears the table's points first, keeping their storage.
ContentsResult read_seek_table_contents(BitBuffer& input, std::uint32_t length, SeekTable& table);
ContentsResult read_vorbis_comment_contents(BitBuffer& input, std::uint32_t length, VorbisComment& comment);
ContentsResult read_cue_sheet_contents(BitBuffer& input, std::uint32_t length, CueSheet& cue_sheet);
ContentsResult read_picture_contents(BitBuffer& input, std::uint32_t length, Picture& picture);
// Appends count bytes to bytes.
ContentsResult read_block_bytes(BitBuffer& input, std::uint32_t count, std::vector<std::uint8_t>& bytes);

}  // namespace velk
