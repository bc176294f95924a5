// Reading one metadata block: STREAMINFO and SEEKTABLE are kept by the decoder, every other
// block is delivered through the filter or skipped without being buffered.
#include <algorithm>

#include "decoder/metadata_contents_reader.h"
#include "decoder/stream_decoder_core.h"

namespace velk {

namespace {
// Gives the number by which metadata_filter_ is tested for a block type.
constexpr unsigned code_of(MetadataType type) { return static_cast<unsigned>(type); }

// Turns a contents reader's failure into the decoder's state; true when there was none. A read
// failure has already set its state through the read callback.
bool accepted(ContentsResult result, StreamDecoderState& state) {
  if (result == ContentsResult::MALFORMED) state = StreamDecoderState::UNPARSEABLE_STREAM;
  if (result == ContentsResult::NO_MEMORY) state = StreamDecoderState::MEMORY_ALLOCATION_ERROR;
  return result == ContentsResult::OK;
}
}  // namespace

// Reads the block's header, then hands the contents to the branch for its type. A false return
// means that the block was not fully read, so has_stream_info_, has_seek_table_ and the move to
// frame search are set only after a branch succeeds.
bool StreamDecoderCore::read_metadata_block() {
  std::uint32_t is_last = 0;
  std::uint32_t type = 0;
  std::uint32_t length = 0;
  if (!input_.read_bits(is_last, kMetadataIsLastBits) || !input_.read_bits(type, kMetadataTypeBits) ||
      !input_.read_bits(length, kMetadataLengthBits))
    return false;

  StreamMetadata header;
  header.type = static_cast<MetadataType>(type);
  header.is_last = is_last != 0;
  header.length = length;

  if (header.type == MetadataType::STREAMINFO) {
    StreamInfo info;
    // Parsed into a local first, so a block that fails midway leaves the earlier stream_info_
    // untouched.
    if (!accepted(read_stream_info_contents(input_, length, info), state_)) return false;
    stream_info_ = header;
    stream_info_.data = info;
    has_stream_info_ = true;
    if (metadata_filter_.test(type)) metadata_callback_(stream_info_);
  } else if (header.type == MetadataType::SEEKTABLE) {
    // The fields are set one by one because assigning the whole header would replace data too, and
    // with it the table whose point storage is reused here.
    seek_table_.type = header.type;
    seek_table_.is_last = header.is_last;
    seek_table_.length = length;
    if (!std::holds_alternative<SeekTable>(seek_table_.data)) seek_table_.data = SeekTable{};
    // The table is overwritten in place, so it must not count as present until the read has
    // succeeded.
    has_seek_table_ = false;
    if (!accepted(read_seek_table_contents(input_, length, std::get<SeekTable>(seek_table_.data)), state_))
      return false;
    has_seek_table_ = true;
    // The member itself is passed, not a local copy: SeekableDecoding's metadata_bridge keeps a
    // pointer to the table inside it.
    if (metadata_filter_.test(type)) metadata_callback_(seek_table_);
  } else if (!deliver_other_block(header, length)) {
    return false;
  }

  if (header.is_last) state_ = StreamDecoderState::SEARCH_FOR_FRAME_SYNC;
  return true;
}

// On entry remaining is the whole block length. Each successful path consumes exactly that many
// bytes, delivered or not, so that the next read starts at the following block.
bool StreamDecoderCore::deliver_other_block(const StreamMetadata& header, std::uint32_t remaining) {
  const unsigned type = code_of(header.type);
  bool deliver = metadata_filter_.test(type);

  Application application;
  if (header.type == MetadataType::APPLICATION) {
    // Without this check the unsigned subtraction below would wrap for a block shorter than its
    // id.
    if (remaining < application.id.size()) {
      state_ = StreamDecoderState::UNPARSEABLE_STREAM;
      return false;
    }
    if (!input_.read_aligned_bytes(application.id)) return false;
    remaining -= static_cast<std::uint32_t>(application.id.size());
    // A listed id is an exception to the filter for its type: it is skipped when APPLICATION
    // blocks are delivered, and delivered when they are ignored.
    if (std::find(application_ids_.begin(), application_ids_.end(), application.id) != application_ids_.end())
      deliver = !deliver;
  }
  if (!deliver) return input_.skip_aligned_bytes(remaining);

  StreamMetadata block;
  block.type = header.type;
  block.is_last = header.is_last;
  // The full length from the header, id included, whereas remaining has already shrunk by the id:
  // a 12-byte block with a 4-byte id has 8 left.
  block.length = header.length;
  switch (header.type) {
    case MetadataType::PADDING:
      if (!input_.skip_aligned_bytes(remaining)) return false;
      block.data = Padding{};
      break;
    case MetadataType::APPLICATION:
      if (!accepted(read_block_bytes(input_, remaining, application.data), state_)) return false;
      block.data = std::move(application);
      break;
    case MetadataType::VORBIS_COMMENT: {
      VorbisComment comment;
      if (!accepted(read_vorbis_comment_contents(input_, remaining, comment), state_)) return false;
      block.data = std::move(comment);
      break;
    }
    case MetadataType::CUESHEET: {
      CueSheet cue_sheet;
      if (!accepted(read_cue_sheet_contents(input_, remaining, cue_sheet), state_)) return false;
      block.data = std::move(cue_sheet);
      break;
    }
    case MetadataType::PICTURE: {
      Picture picture;
      if (!accepted(read_picture_contents(input_, remaining, picture), state_)) return false;
      block.data = std::move(picture);
      break;
    }
    // A type without a case here is still delivered, as raw bytes under its own type number.
    default: {
      UnknownBlock unknown;
      if (!accepted(read_block_bytes(input_, remaining, unknown.data), state_)) return false;
      block.data = std::move(unknown);
      break;
    }
  }
  // The block is a local, so a receiver must copy whatever it wants to keep after the call.
  metadata_callback_(block);
  return true;
}

}  // namespace velk
