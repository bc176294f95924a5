// StreamDecoder, the public face of the stream decoder: every operation is the core's.
#include "velk/stream_decoder.h"

#include "decoder/stream_decoder_core.h"

namespace velk {

// The core is made with the decoder: a decoder that could not make it could do nothing.
StreamDecoder::StreamDecoder() : core_(std::make_unique<StreamDecoderCore>()) {}
// Defaulted here rather than in the class, because deleting the core needs its complete type,
// which this source includes. The core's destructor runs finish(), so a decoder dropped without
// that call still gives up its storage.
StreamDecoder::~StreamDecoder() = default;

// On success the state returned is SEARCH_FOR_METADATA; other values say why init() failed, and
// get_state() repeats them until the state changes.
StreamDecoderState StreamDecoder::init() { return core_->init(); }
bool StreamDecoder::finish() { return core_->finish(); }

// The setters return false once init() has been called, until finish(); a refused callback is
// dropped and the one set before stays.
bool StreamDecoder::set_read_callback(ReadCallback callback) { return core_->set_read_callback(std::move(callback)); }
bool StreamDecoder::set_write_callback(WriteCallback callback) {
  return core_->set_write_callback(std::move(callback));
}
bool StreamDecoder::set_metadata_callback(MetadataCallback callback) {
  return core_->set_metadata_callback(std::move(callback));
}
bool StreamDecoder::set_error_callback(ErrorCallback callback) {
  return core_->set_error_callback(std::move(callback));
}

bool StreamDecoder::respond_to_type(MetadataType type) { return core_->respond_to_type(type); }
bool StreamDecoder::ignore_type(MetadataType type) { return core_->ignore_type(type); }
bool StreamDecoder::respond_to_all() { return core_->respond_to_all(); }
bool StreamDecoder::ignore_all() { return core_->ignore_all(); }
bool StreamDecoder::respond_to_application(std::span<const std::uint8_t, 4> id) {
  return core_->respond_to_application(id);
}
bool StreamDecoder::ignore_application(std::span<const std::uint8_t, 4> id) { return core_->ignore_application(id); }

StreamDecoderState StreamDecoder::get_state() const { return core_->get_state(); }
const char* StreamDecoder::get_state_string() const { return core_->get_state_string(); }
const char* StreamDecoder::get_missing_callback() const { return core_->get_missing_callback(); }
unsigned StreamDecoder::get_channels() const { return core_->get_channels(); }
ChannelAssignment StreamDecoder::get_channel_assignment() const { return core_->get_channel_assignment(); }
unsigned StreamDecoder::get_bits_per_sample() const { return core_->get_bits_per_sample(); }
unsigned StreamDecoder::get_sample_rate() const { return core_->get_sample_rate(); }
unsigned StreamDecoder::get_blocksize() const { return core_->get_blocksize(); }
std::size_t StreamDecoder::get_unconsumed_byte_count() const { return core_->get_unconsumed_byte_count(); }
// Gives 0 in any state but END_OF_STREAM, so it cannot take bytes from under a decode still going
// on.
std::size_t StreamDecoder::take_unconsumed_bytes(std::span<std::uint8_t> out) {
  return core_->take_unconsumed_bytes(out);
}
std::uint64_t StreamDecoder::get_samples_decoded() const { return core_->get_samples_decoded(); }
unsigned StreamDecoder::get_frame_error_count() const { return core_->get_frame_error_count(); }
// Only the count goes to 0; input and state stay, so a search can go on from the same byte.
void StreamDecoder::forget_samples_decoded() { core_->forget_samples_decoded(); }
const StreamMetadata* StreamDecoder::get_stream_info() const { return core_->get_stream_info(); }
const StreamMetadata* StreamDecoder::get_seek_table() const { return core_->get_seek_table(); }

// None of the flushes moves the client's input. After reset() the client must supply the stream
// from its marker again, since the decoder then searches for that and not for a frame.
bool StreamDecoder::flush() { return core_->flush(); }
bool StreamDecoder::flush_for_new_position() { return core_->flush_for_new_position(); }
bool StreamDecoder::reset() { return core_->reset(); }
bool StreamDecoder::resume_after_unparseable() { return core_->resume_after_unparseable(); }
// True does not promise a block or a frame: END_OF_STREAM and ABORTED give true as well, so a loop
// over this call has to look at get_state() to end.
bool StreamDecoder::decode_next() { return core_->decode_next(); }
bool StreamDecoder::decode_metadata() { return core_->decode_metadata(); }
bool StreamDecoder::decode_all() { return core_->decode_all(); }
bool StreamDecoder::skip_next_frame() { return core_->skip_next_frame(); }

}  // namespace velk
