// The two file decoders behind InputDecoder: their operations have the same names, and their
// states the same names for what the driver asks.
#include "decode/input_decoder.h"

#include <utility>

#include "format/allocation.h"
#include "velk/file_decoder.h"
#include "velk/ogg_file_decoder.h"

namespace velk::decode {

namespace {

// Wraps one concrete file decoder, held by value, and forwards the interface's calls to it. State
// is deduced from what get_state() returns, so one template serves both decoders even if their
// state enums are different types; a Decoder whose states lack OK, END_OF_FILE or
// ERROR_OPENING_FILE does not compile here.
template <typename Decoder>
class FileInputDecoder final : public InputDecoder {
 public:
  using State = decltype(std::declval<const Decoder&>().get_state());

  bool set_md5_check(bool value) override { return decoder_.set_md5_check(value); }
  bool set_threads(unsigned threads) override { return decoder_.set_threads(threads); }
  bool set_filename(std::string_view name) override { return decoder_.set_filename(name); }
  bool respond_to_type(MetadataType type) override { return decoder_.respond_to_type(type); }
  bool set_write_callback(StreamDecoder::WriteCallback callback) override {
    return decoder_.set_write_callback(std::move(callback));
  }
  bool set_metadata_callback(StreamDecoder::MetadataCallback callback) override {
    return decoder_.set_metadata_callback(std::move(callback));
  }
  bool set_error_callback(StreamDecoder::ErrorCallback callback) override {
    return decoder_.set_error_callback(std::move(callback));
  }

  // The wrapped init() answers with a state; anything but OK becomes false, and the cause is then
  // found through opening_failed() or get_state_string().
  bool init() override { return decoder_.init() == State::OK; }
  bool decode_next() override { return decoder_.decode_next(); }
  bool decode_metadata() override { return decoder_.decode_metadata(); }
  bool decode_all() override { return decoder_.decode_all(); }
  bool skip_next_frame() override { return decoder_.skip_next_frame(); }
  bool seek_to_sample(std::uint64_t sample) override { return decoder_.seek_to_sample(sample); }
  bool finish() override { return decoder_.finish(); }
  bool hash_frame_bytes(std::span<const std::uint8_t> bytes) override { return decoder_.hash_frame_bytes(bytes); }
  bool get_unread_input(UnreadInput& unread) override { return decoder_.get_unread_input(unread); }

  // Reaching the end counts as going on, so a driver can tell a normal stop from a failure; every
  // state but these two gives false.
  bool going_on() const override {
    const State state = decoder_.get_state();
    return state == State::OK || state == State::END_OF_FILE;
  }
  bool opening_failed() const override { return decoder_.get_state() == State::ERROR_OPENING_FILE; }
  bool get_input_seekable() const override { return decoder_.get_input_seekable(); }
  const char* get_state_string() const override { return decoder_.get_state_string(); }
  const char* get_system_error_string() const override { return decoder_.get_system_error_string(); }
  StreamDecoderState get_stream_decoder_state() const override { return decoder_.get_stream_decoder_state(); }

  // Not part of InputDecoder: it lets make_ogg_input_decoder() reach a setting the interface does
  // not have.
  Decoder& decoder() { return decoder_; }

 private:
  Decoder decoder_;
};

}  // namespace

std::unique_ptr<InputDecoder> make_native_input_decoder() {
  return make_unique_or_null<FileInputDecoder<FileDecoder>>();
}

// The serial number must be set here, while the concrete type is still known; the caller gets a
// plain InputDecoder. Callers must test the result for null.
std::unique_ptr<InputDecoder> make_ogg_input_decoder(std::optional<std::int32_t> serial_number) {
  auto input = make_unique_or_null<FileInputDecoder<OggFileDecoder>>();
  // Without a serial number the decoder keeps its default. If the number is refused, input goes
  // out of scope and takes the decoder with it.
  if (input && serial_number && !input->decoder().set_serial_number(*serial_number)) return nullptr;
  return input;
}

}  // namespace velk::decode
