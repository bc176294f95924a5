// The shared face of the seekable encoders: every call goes to the seekable layer.
#include "velk/seekable_encoder_base.h"

#include "encoder/seekable_core.h"

namespace velk {

// Hands the calls of a seekable encoder on to the layer it owns, which keeps the settings, the
// run's state and the stream encoder. Settings are taken between runs; encoding then needs a
// successful init, and finish ends the run. The callback setters and set_threads test settable()
// here, while those for metadata and spread seek points leave that test to the layer.
SeekableEncoderBase::SeekableEncoderBase(std::unique_ptr<SeekableEncoderCore> core) : core_(std::move(core)) {}
SeekableEncoderBase::~SeekableEncoderBase() = default;

bool SeekableEncoderBase::settable() const { return core_->settable(); }
bool SeekableEncoderBase::replace_settings(const EncoderSettings& settings) {
  return core_->inner().set_settings(settings);
}
const StreamEncoder& SeekableEncoderBase::inner() const { return core_->inner(); }

// Also puts the output settings back to their defaults, so callbacks must be set again before
// another init.
bool SeekableEncoderBase::finish() { return core_->finish(); }

bool SeekableEncoderBase::set_seek_callback(SeekCallback callback) {
  if (!settable()) return false;
  core_->output().seek = std::move(callback);
  return true;
}

bool SeekableEncoderBase::set_tell_callback(TellCallback callback) {
  if (!settable()) return false;
  core_->output().tell = std::move(callback);
  return true;
}

bool SeekableEncoderBase::set_write_callback(WriteCallback callback) {
  if (!settable()) return false;
  core_->output().write = std::move(callback);
  return true;
}

bool SeekableEncoderBase::set_spread_seek_points(std::uint64_t spacing, std::size_t room) {
  return core_->set_spread_seek_points(spacing, room);
}
// A seek table among the blocks is borrowed, not copied: its points may be filled and sorted in
// place, so it must live until finish.
bool SeekableEncoderBase::set_metadata(std::span<StreamMetadata* const> blocks) { return core_->set_metadata(blocks); }
bool SeekableEncoderBase::set_threads(unsigned threads) { return settable() && core_->inner().set_threads(threads); }
unsigned SeekableEncoderBase::get_threads() const { return inner().get_threads(); }

std::uint64_t SeekableEncoderBase::get_streaminfo_offset() const { return core_->streaminfo_offset(); }
// Noted as the header goes out, and still readable after finish.
std::uint64_t SeekableEncoderBase::get_seektable_offset() const { return core_->seektable_offset(); }
std::uint64_t SeekableEncoderBase::get_audio_offset() const { return core_->audio_offset(); }
const char* SeekableEncoderBase::get_state_string() const { return core_->state_string(); }
const char* SeekableEncoderBase::get_missing_callback() const { return core_->missing_callback(); }
// Finish returns the live state to UNINITIALIZED; this string keeps how the run ended until the
// next init.
const char* SeekableEncoderBase::get_finish_state_string() const { return core_->finish_state_string(); }

// Refused unless the layer's state is OK, so after a failure nothing more is encoded until finish
// and a new init.
bool SeekableEncoderBase::encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  return core_->encode_channels(channels, samples);
}
bool SeekableEncoderBase::encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples) {
  return core_->encode_interleaved(interleaved, samples);
}
bool SeekableEncoderBase::write_pending_frames() { return core_->write_pending_frames(); }

}  // namespace velk
