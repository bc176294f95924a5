// The seekable stream encoder: the seekable layer over the native transport.
#include "velk/seekable_stream_encoder.h"

#include "encoder/native_transport.h"
#include "encoder/seekable_core.h"

namespace velk {

// Builds the seekable layer over a native transport and gives it to the base, which carries the
// shared calls. The layer's states are turned into this encoder's own through
// kNativeSeekableStates.
SeekableStreamEncoder::SeekableStreamEncoder()
    : SeekableEncoderBase(
          std::make_unique<SeekableEncoderCore>(std::make_unique<NativeTransport>(), kNativeSeekableStates.names)) {}

SeekableStreamEncoder::~SeekableStreamEncoder() = default;

SeekableStreamEncoderState SeekableStreamEncoder::init() { return kNativeSeekableStates(core().init()); }

// Finish resets this with the other output settings, so it must be chosen again for each run.
bool SeekableStreamEncoder::set_forward_only(bool value) {
  if (!core().settable()) return false;
  core().output().forward_only = value;
  return true;
}

bool SeekableStreamEncoder::get_forward_only() const { return core().output().forward_only; }
SeekableStreamEncoderState SeekableStreamEncoder::get_state() const { return kNativeSeekableStates(core().state()); }
SeekableStreamEncoderState SeekableStreamEncoder::get_finish_state() const {
  return kNativeSeekableStates(core().finish_state());
}

}  // namespace velk
