// A finished file measured: decoded, and every frame handed to the title analysis.
#include <memory>
#include <optional>
#include <variant>

#include "format/allocation.h"
#include "velk/file_decoder.h"
#include "velk/replaygain.h"

namespace velk {

namespace {

// What the callbacks share: the format STREAMINFO announced and whether anything went wrong.
struct FileAnalysis {
  ReplayGain& album;
  std::optional<StreamInfo> info;
  bool failed = false;
};

bool analysable(const StreamInfo& info) {
  return (info.channels == 1 || info.channels == 2) && replaygain_rate_is_valid(info.sample_rate);
}

StreamDecoderWriteStatus on_frame(FileAnalysis& analysis, const Frame& frame,
                                  std::span<const std::int32_t* const> channels) {
  const FrameHeader& header = frame.header;
  // Every frame must have the format the analysis was begun with.
  if (analysis.failed || !analysis.info || header.channels != analysis.info->channels ||
      header.bits_per_sample != analysis.info->bits_per_sample || header.sample_rate != analysis.info->sample_rate ||
      !analysis.album.analyze(channels, header.channels == 2, header.bits_per_sample, header.blocksize)) {
    analysis.failed = true;
    return StreamDecoderWriteStatus::ABORT;
  }
  return StreamDecoderWriteStatus::CONTINUE;
}

void on_metadata(FileAnalysis& analysis, const StreamMetadata& block) {
  const auto* info = std::get_if<StreamInfo>(&block.data);
  if (info == nullptr) return;
  analysis.info = *info;
  if (!analysable(*info) || analysis.album.begin_title(info->sample_rate) != ReplayGainTitleStatus::OK)
    analysis.failed = true;
}

}  // namespace

const char* replaygain_analyze_file(ReplayGain& album, const std::string& filename, ReplayGainResult& result) {
  const std::unique_ptr<FileDecoder> decoder = make_unique_or_null<FileDecoder>();
  if (!decoder) return "memory allocation error";
  FileAnalysis analysis{album, std::nullopt, false};
  const bool configured =
      decoder->set_filename(filename) && decoder->set_md5_check(false) &&
      decoder->set_metadata_callback([&](const StreamMetadata& block) { on_metadata(analysis, block); }) &&
      decoder->set_write_callback([&](const Frame& frame, std::span<const std::int32_t* const> channels) {
        return on_frame(analysis, frame, channels);
      }) &&
      decoder->set_error_callback([&](StreamDecoderErrorStatus) { analysis.failed = true; });
  if (!configured || decoder->init() != FileDecoderState::OK) return "initializing decoder";
  const bool decoded = decoder->decode_all();
  (void)decoder->finish();  // no signature is checked, so there is no mismatch to tell
  // A stream without STREAMINFO began no title; one that failed half-way leaves no trace.
  if (!decoded || analysis.failed || !analysis.info) {
    if (analysis.info) album.discard_title();
    return "decoding file";
  }
  result = album.title_result();
  return nullptr;
}

const char* replaygain_analyze_file(const std::string& filename, ReplayGainResult& result) {
  const std::unique_ptr<ReplayGain> album = make_unique_or_null<ReplayGain>();
  if (!album) return "memory allocation error";
  return replaygain_analyze_file(*album, filename, result);
}

}  // namespace velk
