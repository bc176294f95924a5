// The StreamDecoder's life cycle, settings, metadata filter and driver loops.
#include "decoder/stream_decoder_core.h"
#include "format/allocation.h"

#include <algorithm>
#include <new>

namespace velk {

namespace {
constexpr std::size_t kApplicationIdInitialCapacity = 16;
constexpr std::size_t kRawHeaderCapacity = 16;  // the longest frame header is 15 bytes

// The type's code is also its bit number in metadata_filter_.
constexpr unsigned code_of(MetadataType type) { return static_cast<unsigned>(type); }
}  // namespace

StreamDecoderCore::StreamDecoderCore() { restore_default_settings(); }

StreamDecoderCore::~StreamDecoderCore() { finish(); }

void StreamDecoderCore::restore_default_settings() {
  read_callback_ = nullptr;
  ahead_lookup_ = nullptr;
  write_callback_ = nullptr;
  metadata_callback_ = nullptr;
  error_callback_ = nullptr;
  // The filter is emptied before STREAMINFO is set, so that nothing a former user allowed carries
  // over into the next init().
  metadata_filter_.reset();
  metadata_filter_.set(code_of(MetadataType::STREAMINFO));
  application_ids_.clear();
}

// Any state but UNINITIALIZED is overwritten here, so a second init() also stops a decoder at
// work: the driver loops return false for ALREADY_INITIALIZED.
StreamDecoderState StreamDecoderCore::init() {
  if (state_ != StreamDecoderState::UNINITIALIZED) return state_ = StreamDecoderState::ALREADY_INITIALIZED;
  missing_callback_ = first_missing_callback({{"read callback", bool(read_callback_)},
                                              {"write callback", bool(write_callback_)},
                                              {"metadata callback", bool(metadata_callback_)},
                                              {"error callback", bool(error_callback_)}});
  // The state is no longer UNINITIALIZED after this failure, so the setters refuse. The client has
  // to call finish(), which drops the callbacks that were set, and then set all four again.
  if (missing_callback_ != nullptr) return state_ = StreamDecoderState::INVALID_CALLBACK;

  // The source holds a bare `this`. That works because the core cannot be copied and finish()
  // takes the source away again.
  input_.set_read_source(
      [this](std::span<std::uint8_t> room, std::size_t& stored) { return read_from_client(room, stored); });
  if (!allocating([&] { raw_header_.reserve(kRawHeaderCapacity); })) {
    return state_ = StreamDecoderState::MEMORY_ALLOCATION_ERROR;
  }
  if (!input_.init()) return state_ = StreamDecoderState::MEMORY_ALLOCATION_ERROR;

  // finish() leaves these values alone, so they can still be queried after it; what the last
  // stream left is cleared only here.
  last_block_size_ = 0;
  samples_decoded_ = 0;
  bytes_from_client_ = 0;
  has_stream_info_ = false;
  lookahead_held_ = false;
  channels_ = 0;
  channel_assignment_ = ChannelAssignment::INDEPENDENT;
  bits_per_sample_ = 0;
  sample_rate_ = 0;
  blocksize_ = 0;
  // The state must be set before reset(), whose flush() refuses an UNINITIALIZED decoder.
  state_ = StreamDecoderState::SEARCH_FOR_METADATA;
  if (!reset()) return state_ = StreamDecoderState::MEMORY_ALLOCATION_ERROR;
  return state_;
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. The
// recorded capacity and channel count go to 0 with the vectors they describe.
void StreamDecoderCore::release_working_storage() {
  for (auto& channel : output_) std::vector<std::int32_t>().swap(channel);
  for (auto& channel : residual_) std::vector<std::int32_t>().swap(channel);
  for (auto& contents : partition_parameters_) rice_contents_clear(contents);
  output_capacity_ = 0;
  output_channels_ = 0;
  frame_ = Frame{};
}

bool StreamDecoderCore::finish() {
  // Makes a second finish(), or the destructor's after the client's own, do nothing.
  if (state_ == StreamDecoderState::UNINITIALIZED) return true;
  seek_table_ = StreamMetadata{};
  has_seek_table_ = false;
  input_.free();
  input_.set_read_source(nullptr);
  std::vector<std::uint8_t>().swap(raw_header_);
  release_working_storage();
  restore_default_settings();
  // Comes last and opens the settings again. They are back at their defaults by now, so each
  // init() needs its callbacks set anew.
  state_ = StreamDecoderState::UNINITIALIZED;
  return true;
}

// ---- settings ----

bool StreamDecoderCore::set_read_callback(ReadCallback callback) {
  if (!settable()) return false;
  read_callback_ = std::move(callback);
  return true;
}

bool StreamDecoderCore::set_write_callback(WriteCallback callback) {
  if (!settable()) return false;
  write_callback_ = std::move(callback);
  return true;
}

bool StreamDecoderCore::set_metadata_callback(MetadataCallback callback) {
  if (!settable()) return false;
  metadata_callback_ = std::move(callback);
  return true;
}

bool StreamDecoderCore::set_error_callback(ErrorCallback callback) {
  if (!settable()) return false;
  error_callback_ = std::move(callback);
  return true;
}

bool StreamDecoderCore::respond_to_type(MetadataType type) {
  // The code is checked before it is used as a bit number: bitset::set() throws for a position
  // outside its 128 bits.
  if (!settable() || code_of(type) > kMaxMetadataTypeCode) return false;
  metadata_filter_.set(code_of(type));
  // A listed ID means the opposite of the filter bit. One listed for delivery while APPLICATION
  // was ignored would be held back once the bit is set, so the list is emptied whenever the bit is
  // chosen.
  if (type == MetadataType::APPLICATION) application_ids_.clear();
  return true;
}

bool StreamDecoderCore::ignore_type(MetadataType type) {
  if (!settable() || code_of(type) > kMaxMetadataTypeCode) return false;
  metadata_filter_.reset(code_of(type));
  if (type == MetadataType::APPLICATION) application_ids_.clear();
  return true;
}

bool StreamDecoderCore::respond_to_all() {
  if (!settable()) return false;
  metadata_filter_.set();
  application_ids_.clear();
  return true;
}

bool StreamDecoderCore::ignore_all() {
  if (!settable()) return false;
  metadata_filter_.reset();
  application_ids_.clear();
  return true;
}

namespace {
// Appends an exception to the APPLICATION filter; false when memory runs out.
bool append_application_id(std::vector<std::array<std::uint8_t, 4>>& ids, std::span<const std::uint8_t, 4> id) {
  if (!allocating([&] {
        if (ids.capacity() == 0) ids.reserve(kApplicationIdInitialCapacity);
        ids.push_back({id[0], id[1], id[2], id[3]});
      })) {
    return false;
  }
  return true;
}
}  // namespace

bool StreamDecoderCore::respond_to_application(std::span<const std::uint8_t, 4> id) {
  if (!settable()) return false;
  // With the bit set, listing the ID would hold the block back, so nothing is added. Example:
  // after ignore_all(), respond_to_application() lists its ID and that one kind of APPLICATION
  // block becomes the exception.
  if (metadata_filter_.test(code_of(MetadataType::APPLICATION))) return true;
  if (!append_application_id(application_ids_, id)) {
    // This state closes the settings too, so after a failed append only finish() makes the decoder
    // configurable again.
    state_ = StreamDecoderState::MEMORY_ALLOCATION_ERROR;
    return false;
  }
  return true;
}

bool StreamDecoderCore::ignore_application(std::span<const std::uint8_t, 4> id) {
  if (!settable()) return false;
  if (!metadata_filter_.test(code_of(MetadataType::APPLICATION))) return true;
  if (!append_application_id(application_ids_, id)) {
    state_ = StreamDecoderState::MEMORY_ALLOCATION_ERROR;
    return false;
  }
  return true;
}

// ---- input ----

std::size_t StreamDecoderCore::get_unconsumed_byte_count() const { return input_.unconsumed_bytes(); }

// Only whole bytes that are held already, so that nothing is asked of the client.
std::size_t StreamDecoderCore::take_unconsumed_bytes(std::span<std::uint8_t> out) {
  if (state_ != StreamDecoderState::END_OF_STREAM) return 0;
  std::uint32_t dropped = 0;
  // Drops the rest of a byte already begun: with 3 bits of it read, the other 5 go, and the bytes
  // handed out start at the next whole one.
  if (!input_.read_is_byte_aligned() && !input_.read_bits(dropped, input_.bits_to_byte_boundary())) return 0;
  const std::size_t count = std::min(out.size(), input_.unconsumed_bytes());
  return input_.read_aligned_bytes(out.first(count)) ? count : 0;
}

bool StreamDecoderCore::read_from_client(std::span<std::uint8_t> room, std::size_t& stored) {
  std::size_t bytes = room.size();
  const StreamDecoderReadStatus status = read_callback_(room, bytes);
  // Set before the status is looked at, so that an end or an abort reports no bytes whatever the
  // client wrote into `bytes`.
  stored = 0;
  switch (status) {
    case StreamDecoderReadStatus::CONTINUE:
      // A client that claims more than the room it was given gets only the room.
      stored = std::min(bytes, room.size());
      // Adds the limited number and not the claimed one, since get_consumed_byte_count() subtracts
      // the bytes still buffered from this total.
      bytes_from_client_ += stored;
      return true;
    case StreamDecoderReadStatus::END_OF_STREAM:
      // The false returned says only that no bytes came; the state set here carries the reason up
      // to the driver loops.
      state_ = StreamDecoderState::END_OF_STREAM;
      return false;
    case StreamDecoderReadStatus::ABORT:
    // A status outside the enumeration is treated as an abort.
    default:
      state_ = StreamDecoderState::ABORTED;
      return false;
  }
}

void StreamDecoderCore::report_error(StreamDecoderErrorStatus status) {
  // Counted before the call, so the client sees this error included if it asks for the count
  // inside its callback.
  ++frame_errors_;
  error_callback_(status);
}

// ---- driving ----

bool StreamDecoderCore::flush() {
  // This is the one state refused. A decoder that has ended, aborted or failed is put back to
  // searching for a frame.
  if (state_ == StreamDecoderState::UNINITIALIZED) return false;
  if (!input_.clear()) {
    state_ = StreamDecoderState::MEMORY_ALLOCATION_ERROR;
    return false;
  }
  last_block_size_ = 0;
  // Goes to 0 together with the buffer: the consumed count is this minus the buffered bytes, and
  // both must start from the same point.
  bytes_from_client_ = 0;
  ahead_lookup_ = nullptr;
  state_ = StreamDecoderState::SEARCH_FOR_FRAME_SYNC;
  return true;
}

bool StreamDecoderCore::start_at_frames(const StreamMetadata& stream_info) {
  // The block's type is tested before the flush, so a block of another type leaves input and state
  // as they were.
  if (state_ == StreamDecoderState::UNINITIALIZED || !std::holds_alternative<StreamInfo>(stream_info.data) ||
      !flush_for_new_position())
    return false;
  if (!allocating([&] { stream_info_ = stream_info; })) {
    return false;
  }
  has_stream_info_ = true;
  state_ = StreamDecoderState::SEARCH_FOR_FRAME_SYNC;
  return true;
}

bool StreamDecoderCore::flush_for_new_position() {
  if (!flush()) return false;
  lookahead_held_ = false;
  samples_decoded_ = 0;
  return true;
}

bool StreamDecoderCore::reset() {
  if (!flush()) return false;
  // Replaces the frame search that flush() has just chosen.
  state_ = StreamDecoderState::SEARCH_FOR_METADATA;
  samples_decoded_ = 0;
  return true;
}

bool StreamDecoderCore::resume_after_unparseable() {
  if (state_ != StreamDecoderState::UNPARSEABLE_STREAM) return false;
  state_ = StreamDecoderState::SEARCH_FOR_FRAME_SYNC;
  return true;
}

bool StreamDecoderCore::decode_next() {
  // Each step moves state_ on and the next turn acts on the new state, so one call can pass the
  // stream marker and still go on to read the first metadata block.
  for (;;) {
    switch (state_) {
      case StreamDecoderState::SEARCH_FOR_METADATA:
        if (!find_stream_marker()) return false;
        break;
      case StreamDecoderState::READ_METADATA:
        return read_metadata_block();
      case StreamDecoderState::SEARCH_FOR_FRAME_SYNC:
        // A search that ends without a sync is no failure of the call; state_ tells what stopped
        // it.
        if (!find_frame_sync()) return true;
        break;
      case StreamDecoderState::READ_FRAME: {
        bool got_frame = false;
        if (!read_frame(true, got_frame)) return false;
        // A successful read without a frame means that it was given up after a recoverable error,
        // so the loop goes on to the next one.
        if (got_frame) return true;
        break;
      }
      case StreamDecoderState::END_OF_STREAM:
      case StreamDecoderState::ABORTED:
        return true;
      default:
        return false;
    }
  }
}

bool StreamDecoderCore::decode_metadata() {
  for (;;) {
    switch (state_) {
      case StreamDecoderState::SEARCH_FOR_METADATA:
        if (!find_stream_marker()) return false;
        break;
      case StreamDecoderState::READ_METADATA:
        if (!read_metadata_block()) return false;
        break;
      // Stops before any frame is searched for, so the call returns true at once when the metadata
      // is already behind.
      case StreamDecoderState::SEARCH_FOR_FRAME_SYNC:
      case StreamDecoderState::READ_FRAME:
      case StreamDecoderState::END_OF_STREAM:
      case StreamDecoderState::ABORTED:
        return true;
      default:
        return false;
    }
  }
}

bool StreamDecoderCore::decode_all() {
  for (;;) {
    switch (state_) {
      case StreamDecoderState::SEARCH_FOR_METADATA:
        if (!find_stream_marker()) return false;
        break;
      case StreamDecoderState::READ_METADATA:
        if (!read_metadata_block()) return false;
        break;
      case StreamDecoderState::SEARCH_FOR_FRAME_SYNC:
        if (!find_frame_sync()) return true;
        break;
      case StreamDecoderState::READ_FRAME: {
        // Needed only for the call: with or without a frame, the loop goes on until the input ends
        // or a step fails.
        bool got_frame = false;
        if (!read_frame(true, got_frame)) return false;
        break;
      }
      case StreamDecoderState::END_OF_STREAM:
      case StreamDecoderState::ABORTED:
        return true;
      default:
        return false;
    }
  }
}

bool StreamDecoderCore::skip_next_frame() {
  for (;;) {
    switch (state_) {
      case StreamDecoderState::SEARCH_FOR_FRAME_SYNC:
        if (!find_frame_sync()) return true;
        break;
      case StreamDecoderState::READ_FRAME: {
        bool got_frame = false;
        // The false asks for parsing without rebuilding samples. As in decode_next(), frames given
        // up do not count as the one skipped.
        if (!read_frame(false, got_frame)) return false;
        if (got_frame) return true;
        break;
      }
      case StreamDecoderState::END_OF_STREAM:
      case StreamDecoderState::ABORTED:
        return true;
      // Metadata states are left unchanged, so the client can call decode_metadata() and then
      // skip.
      default:  // metadata not read yet, or a fatal state
        return false;
    }
  }
}

}  // namespace velk
