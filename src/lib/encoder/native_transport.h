// The native transport: the stream's bytes go to the output as they are, and the header is
// mended by seeking back and overwriting its fields. Output that goes forward only gets
// nothing rewritten.
#pragma once

#include "encoder/encode_transport.h"
#include "velk/seekable_stream_encoder.h"

namespace velk {

// How the native face names the seekable layer's states.
extern const FaceStateMap<SeekableStreamEncoderState> kNativeSeekableStates;

class NativeTransport final : public EncodeTransport {
 public:
  const char* missing_callback(const EncodeOutput& output) const override;
  std::optional<std::span<StreamMetadata* const>> arrange_metadata(std::span<StreamMetadata* const> blocks) override {
    return blocks;
  }
  SeekableCoreState start(const EncodeOutput&, std::span<StreamMetadata* const>, std::size_t) override {
    return SeekableCoreState::OK;
  }
  bool rewrites(const EncodeOutput& output) const override { return !output.forward_only; }
  bool fills_seek_table() const override { return true; }
  std::optional<std::span<const std::uint8_t>> seek_table_piece(std::span<const std::uint8_t> block) override {
    return block;
  }
  SeekableCoreState write(const EncodeOutput& output, std::span<const std::uint8_t> bytes, std::uint32_t samples,
                          std::uint32_t current_frame) override;
  SeekableCoreState end(const EncodeOutput&) override { return SeekableCoreState::OK; }
  SeekableCoreState header_fault() const override { return SeekableCoreState::SEEK_ERROR; }
  SeekableCoreState rewrite_stream_info(const EncodeOutput& output, const HeaderMarks& marks,
                                        const StreamInfo& info) override;
  SeekableCoreState rewrite_seek_points(const EncodeOutput& output, const HeaderMarks& marks,
                                        std::span<const SeekPoint> points) override;
  std::optional<Progress> progress(const Progress& before, std::uint32_t samples, std::uint32_t current_frame,
                                   std::uint32_t blocksize) const override;
  void end_run() override {}
  void restore_default_settings() override {}
};

}  // namespace velk
