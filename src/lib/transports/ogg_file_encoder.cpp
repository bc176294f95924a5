// The Ogg file encoder: the file layer over the Ogg transport. Its file is open for reading as
// well: the header page rewrite at finish reads the pages back.
#include "velk/ogg_file_encoder.h"

#include "encoder/file_core.h"
#include "transports/ogg_transport.h"

namespace velk {

namespace {

static_assert(same_as_file_core_states<OggFileEncoderState>());

OggFileEncoderState face_state(FileCoreState state) { return static_cast<OggFileEncoderState>(state); }

}  // namespace

OggFileEncoder::OggFileEncoder()
    : FileEncoderBase(std::make_unique<FileEncoderCore>(std::make_unique<OggTransport>(), kOggSeekableStates.names,
                                                        OggFileEncoderStateString)),
      transport_(&static_cast<OggTransport&>(core().seekable().transport())) {}

OggFileEncoder::~OggFileEncoder() = default;

OggFileEncoderState OggFileEncoder::init() { return face_state(core().init()); }

bool OggFileEncoder::set_serial_number(std::int32_t value) {
  if (!core().settable()) return false;
  transport_->set_serial_number(value);
  return true;
}

std::int32_t OggFileEncoder::get_serial_number() const { return transport_->get_serial_number(); }
OggFileEncoderState OggFileEncoder::get_state() const { return face_state(core().state()); }
OggFileEncoderState OggFileEncoder::get_finish_state() const { return face_state(core().finish_state()); }
OggSeekableStreamEncoderState OggFileEncoder::get_seekable_stream_encoder_state() const {
  return kOggSeekableStates(core().seekable().state());
}
OggSeekableStreamEncoderState OggFileEncoder::get_seekable_stream_encoder_finish_state() const {
  return kOggSeekableStates(core().seekable().finish_state());
}

}  // namespace velk
