// The shared face of the file encoders: every call goes to the file layer.
#include "velk/file_encoder_base.h"

#include "encoder/file_core.h"
#include "format/system_error.h"

namespace velk {

// Takes sole ownership of the core. Every other method uses core_ without a null test, so a
// FileEncoderBase has to be built with a real one.
FileEncoderBase::FileEncoderBase(std::unique_ptr<FileEncoderCore> core) : core_(std::move(core)) {}
// Defined here because unique_ptr must see the whole FileEncoderCore to delete it, and
// encoder/file_core.h is included here.
FileEncoderBase::~FileEncoderBase() = default;

bool FileEncoderBase::settable() const { return core_->settable(); }
// Unlike set_metadata and set_spread_seek_points, this makes no settable() test of its own. The
// answer is whatever the inner stream encoder's set_settings returns.
bool FileEncoderBase::replace_settings(const EncoderSettings& settings) {
  return core_->seekable().inner().set_settings(settings);
}
const StreamEncoder& FileEncoderBase::inner() const { return core_->seekable().inner(); }

bool FileEncoderBase::finish() { return core_->finish(); }
bool FileEncoderBase::set_filename(std::string_view name) { return core_->set_filename(name); }
bool FileEncoderBase::set_progress_callback(ProgressCallback callback) {
  return core_->set_progress_callback(std::move(callback));
}
bool FileEncoderBase::set_threads(unsigned threads) { return core_->set_threads(threads); }
// settable() is asked first and the && stops there when it is false, so a refused call returns
// false without reaching the seekable layer. set_spread_seek_points follows the same pattern.
bool FileEncoderBase::set_metadata(std::span<StreamMetadata* const> blocks) {
  return settable() && core_->seekable().set_metadata(blocks);
}
bool FileEncoderBase::set_spread_seek_points(std::uint64_t spacing, std::size_t room) {
  return settable() && core_->seekable().set_spread_seek_points(spacing, room);
}

const std::optional<std::string>& FileEncoderBase::get_filename() const { return core_->filename(); }
unsigned FileEncoderBase::get_threads() const { return core_->threads(); }
std::uint64_t FileEncoderBase::get_streaminfo_offset() const { return core_->seekable().streaminfo_offset(); }
std::uint64_t FileEncoderBase::get_seektable_offset() const { return core_->seekable().seektable_offset(); }
std::uint64_t FileEncoderBase::get_audio_offset() const { return core_->seekable().audio_offset(); }
const char* FileEncoderBase::get_state_string() const { return core_->state_string(); }
const char* FileEncoderBase::get_finish_state_string() const { return core_->finish_state_string(); }
int FileEncoderBase::get_system_error() const { return core_->system_error(); }
// The text is looked up at each call from the same code that get_system_error returns, so the
// number and the text agree as long as the core's code has not changed between the two calls.
const char* FileEncoderBase::get_system_error_string() const { return system_error_text(core_->system_error()); }

bool FileEncoderBase::encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  return core_->encode_channels(channels, samples);
}
bool FileEncoderBase::encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples) {
  return core_->encode_interleaved(interleaved, samples);
}
bool FileEncoderBase::write_pending_frames() { return core_->write_pending_frames(); }

}  // namespace velk
