// The Ogg seekable stream encoder: the seekable layer over the Ogg transport.
#include "velk/ogg_seekable_stream_encoder.h"

#include "encoder/seekable_core.h"
#include "transports/ogg_transport.h"

namespace velk {

// The client's read status is handed on as the layer's by value.
static_assert(static_cast<unsigned>(OggSeekableStreamEncoderReadStatus::CONTINUE) ==
                  static_cast<unsigned>(TransportReadStatus::CONTINUE) &&
              static_cast<unsigned>(OggSeekableStreamEncoderReadStatus::END_OF_STREAM) ==
                  static_cast<unsigned>(TransportReadStatus::END_OF_STREAM) &&
              static_cast<unsigned>(OggSeekableStreamEncoderReadStatus::ABORT) ==
                  static_cast<unsigned>(TransportReadStatus::ABORT));

// The core owns the transport made here; transport_ is only a typed view of that same object, so
// it needs the base built first. The unchecked downcast holds because this constructor itself
// passes in an OggTransport.
OggSeekableStreamEncoder::OggSeekableStreamEncoder()
    : SeekableEncoderBase(
          std::make_unique<SeekableEncoderCore>(std::make_unique<OggTransport>(), kOggSeekableStates.names)),
      transport_(&static_cast<OggTransport&>(core().transport())) {}

OggSeekableStreamEncoder::~OggSeekableStreamEncoder() = default;

OggSeekableStreamEncoderState OggSeekableStreamEncoder::init() { return kOggSeekableStates(core().init()); }

// The number is kept in the transport alone, which is also where get_serial_number() reads it
// back.
bool OggSeekableStreamEncoder::set_serial_number(std::int32_t value) {
  if (!core().settable()) return false;
  transport_->set_serial_number(value);
  return true;
}

bool OggSeekableStreamEncoder::set_read_callback(ReadCallback callback) {
  if (!core().settable()) return false;
  EncodeOutput::ReadCallback& read = core().output().read;
  // Cleared first so that an empty callback leaves the slot empty. Wrapped in the lambda below, it
  // would make the slot test as set and throw std::bad_function_call when read.
  read = nullptr;
  if (callback) {
    read = [callback = std::move(callback)](std::span<std::uint8_t> buffer, std::size_t& bytes) {
      return static_cast<TransportReadStatus>(callback(buffer, bytes));
    };
  }
  // True for an empty callback too: that call removes the one set before.
  return true;
}

std::int32_t OggSeekableStreamEncoder::get_serial_number() const { return transport_->get_serial_number(); }
// This count comes from the core, the one on pages from the transport beneath it.
std::uint64_t OggSeekableStreamEncoder::get_samples_written() const { return core().samples_written(); }
std::uint64_t OggSeekableStreamEncoder::get_samples_on_pages() const { return transport_->samples_on_pages(); }
OggSeekableStreamEncoderState OggSeekableStreamEncoder::get_state() const { return kOggSeekableStates(core().state()); }
OggSeekableStreamEncoderState OggSeekableStreamEncoder::get_finish_state() const {
  return kOggSeekableStates(core().finish_state());
}

}  // namespace velk
