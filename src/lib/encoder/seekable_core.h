// The seekable layer, the same over every transport: the stream encoder's write bridge, which
// notes where STREAMINFO, the seek table and the first frame landed and fills the caller's seek
// table template as frames pass, and the header mended at finish through the transport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "encoder/encode_transport.h"
#include "velk/format.h"
#include "velk/stream_encoder.h"

namespace velk {

class SeekPointSpreader;

class SeekableEncoderCore {
 public:
  // `names` are the face's names of the states; both are kept for the object's life.
  SeekableEncoderCore(std::unique_ptr<EncodeTransport> transport, const SeekableStateNames& names);
  ~SeekableEncoderCore();  // the stream encoder goes first and, being destroyed, writes nothing
  SeekableEncoderCore(const SeekableEncoderCore&) = delete;
  SeekableEncoderCore& operator=(const SeekableEncoderCore&) = delete;

  [[nodiscard]] SeekableCoreState init();
  [[nodiscard]] bool finish();
  // While UNINITIALIZED: as a new object, every setting at its default (the stream encoder's
  // too) and nothing kept of the runs before.
  void start_afresh();

  bool settable() const { return state_ == SeekableCoreState::UNINITIALIZED; }
  // Only while UNINITIALIZED, as the setters of the faces.
  EncodeOutput& output() { return output_; }
  const EncodeOutput& output() const { return output_; }
  EncodeTransport& transport() { return *transport_; }
  const EncodeTransport& transport() const { return *transport_; }
  [[nodiscard]] bool set_spread_seek_points(std::uint64_t spacing, std::size_t room);
  [[nodiscard]] bool set_metadata(std::span<StreamMetadata* const> blocks);

  StreamEncoder& inner() { return *stream_encoder_; }
  const StreamEncoder& inner() const { return *stream_encoder_; }

  SeekableCoreState state() const { return state_; }
  SeekableCoreState finish_state() const { return finish_state_; }
  const char* state_string() const;
  const char* finish_state_string() const { return finish_state_string_; }
  const char* missing_callback() const { return missing_callback_; }
  std::uint64_t streaminfo_offset() const { return marks_.streaminfo_offset; }
  std::uint64_t seektable_offset() const { return marks_.seektable_offset; }
  std::uint64_t audio_offset() const { return audio_offset_; }
  std::uint64_t samples_written() const { return samples_written_; }

  [[nodiscard]] bool encode_channels(std::span<const std::int32_t* const> channels, std::uint32_t samples);
  [[nodiscard]] bool encode_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t samples);
  [[nodiscard]] bool write_pending_frames();

 private:
  enum class Phase { MARKER, METADATA, AUDIO };

  const char* name(SeekableCoreState state) const { return names_[static_cast<unsigned>(state)]; }
  void restore_default_settings();
  void remake_stream_encoder();
  [[nodiscard]] bool encoded(bool result);
  StreamEncoderWriteStatus on_write(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                    std::uint32_t current_frame);
  [[nodiscard]] bool note_header_block(std::span<const std::uint8_t> bytes, std::uint64_t position,
                                       std::span<const std::uint8_t>& piece);
  void fill_seek_points(std::uint64_t frame_offset, std::uint32_t samples);
  void on_final_stream_info(const StreamMetadata& block);
  [[nodiscard]] SeekableCoreState rewrite_header(const StreamInfo& info);

  std::unique_ptr<EncodeTransport> transport_;
  const SeekableStateNames& names_;
  SeekableCoreState state_ = SeekableCoreState::UNINITIALIZED;
  EncodeOutput output_;
  const char* missing_callback_ = nullptr;
  SeekTable* seek_table_ = nullptr;  // the caller's template, borrowed until finish
  std::uint64_t spread_spacing_ = 0;
  std::size_t spread_room_ = 0;

  // The run: from init to finish.
  std::unique_ptr<SeekPointSpreader> spreader_;  // when spreading
  Phase phase_ = Phase::MARKER;
  bool streaminfo_seen_ = false, seektable_seen_ = false;
  HeaderMarks marks_;
  std::uint64_t audio_offset_ = 0;
  std::size_t seek_points_written_ = 0;  // the template's size when init wrote it
  std::size_t first_point_to_check_ = 0;
  std::uint64_t samples_written_ = 0;
  bool finishing_ = false;  // frames written now are the last
  bool header_rewritten_ = false;

  SeekableCoreState finish_state_ = SeekableCoreState::UNINITIALIZED;
  const char* finish_state_string_;
  // Remade at finish when it was never initialised, so its settings return to the defaults.
  std::optional<StreamEncoder> stream_encoder_;
};

}  // namespace velk
