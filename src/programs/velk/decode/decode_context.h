// One file's decode: the settings it was given, the decoder, the output and the counters the
// decoder's callbacks keep. Lives from the entry call to its return.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velk/foreign_chunks.h"
#include "common/options.h"
#include "decode/decode_driver.h"
#include "decode/analysis.h"
#include "decode/input_decoder.h"
#include "decode/gain_stage.h"
#include "decode/output_stream.h"
#include "decode/pcm_output.h"

namespace velk::decode {

struct DecodeRequest {
  std::string input_name;                  // "-": standard input
  std::optional<std::string> output_name;  // none: test mode; "-": standard output
  bool analysis = false;
  program::AnalysisOptions analysis_options;
  program::DecodeOptions options;
  Container container = Container::WAVE;
};

class DecodeContext {
 public:
  explicit DecodeContext(DecodeRequest request);
  DecodeContext(const DecodeContext&) = delete;
  DecodeContext& operator=(const DecodeContext&) = delete;

  DecodeResult run();

 private:
  // decode_context.cpp: the life of the file.
  [[nodiscard]] bool open_output();
  [[nodiscard]] bool start_decoder();
  [[nodiscard]] bool run_decoder();
  template <typename Decoder>
  [[nodiscard]] bool run_decoder(Decoder& decoder);
  [[nodiscard]] bool report_cut_short(bool inside_frame);
  DecodeResult close_ok();
  DecodeResult close_failed();
  DecodeResult failed() const;
  [[nodiscard]] bool write_container_header();
  [[nodiscard]] bool write_pad_byte();
  void note_rf64(std::uint64_t samples) const;  // the INFO line of WAVE output written as RF64
  [[nodiscard]] bool write_output(std::span<const std::uint8_t> bytes);
  [[nodiscard]] bool written(WriteResult result);  // false, with the message, for a failure
  bool writing_container_file() const;

  // decode_callbacks.cpp
  StreamDecoderWriteStatus on_decoded_frame(const Frame& frame, std::span<const std::int32_t* const> channels);
  void on_metadata_block(const StreamMetadata& block);
  void on_stream_info(const StreamInfo& info);
  // decode_foreign.cpp: the stored chunks of the original file.
  void on_foreign_chunks_piece(const StreamMetadata& block);
  [[nodiscard]] bool prepare_foreign_chunks();  // false after a message: the store is damaged
  [[nodiscard]] bool write_foreign_end();
  // decode_cue.cpp
  void on_cue_sheet(const CueSheet& cue_sheet);
  void on_decoder_error(StreamDecoderErrorStatus status);
  // `samples` samples of the frame from sample `first` on.
  [[nodiscard]] bool write_samples(const Frame& frame, std::span<const std::int32_t* const> channels,
                                   std::uint32_t first, std::uint32_t samples);
  bool output_is_signature_layout() const;

  // decode_damage.cpp: what -F decoded through, and what the input holds beyond the stream.
  void note_frame_damage(const FrameHeader& header);
  std::uint64_t frames_lost(std::uint64_t samples, std::uint32_t blocksize_after) const;
  void note_lost_end(bool inside_frame);
  bool damage_found() const;
  void report_damage() const;
  void look_past_end();
  void report_unread_input() const;

  // decode_messages.cpp
  void show_progress() const;
  void report_decoder_failure(const char* message) const;
  void report_write_failure() const;  // after a failed write or close, from errno

  DecodeRequest request_;
  std::string base_name_;
  bool test_mode_ = false;
  bool analysis_mode_ = false;  // never with test mode, which writes nothing at all
  program::SkipUntilSpec skip_;
  program::SkipUntilSpec until_;

  // The decoder, whichever it is, given to `use` (a generic lambda).
  template <typename Use>
  decltype(auto) with_decoder(Use&& use) {
    return std::visit(std::forward<Use>(use), *decoder_);
  }
  template <typename Use>
  decltype(auto) with_decoder(Use&& use) const {
    return std::visit(std::forward<Use>(use), std::as_const(*decoder_));
  }

  std::unique_ptr<InputDecoder> decoder_;  // native or Ogg
  std::optional<OutputStream> output_;
  std::optional<AnalysisOutput> analysis_;
  GainStage gain_;  // stored ReplayGain, when asked for and found

  OutputFormat format_;
  SizeFieldPositions size_fields_;
  bool stream_info_seen_ = false;
  bool cue_sheet_seen_ = false;
  bool signature_absent_ = false;       // STREAMINFO's MD5 signature is all zero: nothing to check
  std::uint64_t stream_total_ = 0;      // STREAMINFO's total; 0 when unknown
  std::uint64_t samples_expected_ = 0;  // after skip and until; 0 when unknown
  std::uint64_t decoded_samples_ = 0;
  std::uint64_t samples_to_discard_ = 0;  // before the skip point, on input that cannot seek
  unsigned frames_done_ = 0;
  bool stop_requested_ = false;
  bool stop_expected_ = false;
  bool broken_pipe_ = false;
  bool stream_errors_ = false;
  bool marker_missing_ = false;                            // the input did not begin with the stream marker
  bool stream_cut_short_ = false;                          // fewer samples than STREAMINFO announced
  bool excerpt_ = false;                                   // a skip or until point leaves part of the stream out
  std::vector<std::vector<std::uint8_t>> foreign_pieces_;  // the "vkfc" blocks' data, in order
  std::uint64_t foreign_bytes_ = 0;                        // held in foreign_pieces_
  std::string foreign_pieces_fault_;                       // why they could not all be held: the store is damaged
  // The original's chunks, written in place of the plain header and after the samples.
  std::optional<ForeignChunks> foreign_restore_;

  // Damage decoded through (with -F): frames lost or delivered as silence, and their samples.
  std::uint64_t next_sample_ = 0;  // where the next frame should begin
  std::uint32_t stream_min_blocksize_ = 0;
  std::uint32_t stream_max_blocksize_ = 0;
  std::uint32_t last_blocksize_ = 0;
  bool silence_pending_ = false;  // a CRC mismatch: the next frame delivered is silence
  std::uint64_t damaged_frames_ = 0;
  std::uint64_t lost_samples_ = 0;
  std::uint64_t silenced_samples_ = 0;

  // What the input holds after the stream, looked at once it ended.
  UnreadInput unread_;
  bool unread_unknown_ = false;  // what follows could not be read
};

}  // namespace velk::decode
