// The file encoder: the file layer over the native transport.
#include "velk/file_encoder.h"

#include "encoder/file_core.h"
#include "encoder/native_transport.h"

namespace velk {

namespace {

static_assert(same_as_file_core_states<FileEncoderState>());

// A plain cast is enough because the assertion above fails the build if the two enums' values ever
// differ.
FileEncoderState face_state(FileCoreState state) { return static_cast<FileEncoderState>(state); }

}  // namespace

// The core keeps a reference to the file state names rather than a copy, so that table has to
// outlive the encoder.
FileEncoder::FileEncoder()
    : FileEncoderBase(std::make_unique<FileEncoderCore>(std::make_unique<NativeTransport>(),
                                                        kNativeSeekableStates.names, FileEncoderStateString)) {}

FileEncoder::~FileEncoder() = default;

FileEncoderState FileEncoder::init() { return face_state(core().init()); }
bool FileEncoder::set_standard_output(bool value) { return core().set_standard_output(value); }
bool FileEncoder::get_standard_output() const { return core().standard_output(); }
FileEncoderState FileEncoder::get_state() const { return face_state(core().state()); }
// The core's finish returns the state to UNINITIALIZED, so the outcome of a run is read here; the
// next init that starts from UNINITIALIZED clears it.
FileEncoderState FileEncoder::get_finish_state() const { return face_state(core().finish_state()); }
// Mapped through the table, not cast: the seekable core's states are a union over several faces,
// so their values need not match this face's.
SeekableStreamEncoderState FileEncoder::get_seekable_stream_encoder_state() const {
  return kNativeSeekableStates(core().seekable().state());
}
SeekableStreamEncoderState FileEncoder::get_seekable_stream_encoder_finish_state() const {
  return kNativeSeekableStates(core().seekable().finish_state());
}

}  // namespace velk
