// The per-file state of the encode driver and its operations: opening the context, starting
// the encoder at the sound data, feeding it, progress lines, and closing with the file's result.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/options.h"
#include "common/owned_file.h"
#include "encode/encode_target.h"
#include "encode/kept_blocks.h"
#include "encode/pcm_format.h"
#include "velk/format.h"

namespace velk::encode {

// Samples are read and encoded in chunks of at most this many samples per channel: large
// enough that reading costs few system calls (32 KiB of 16-bit stereo a chunk).
inline constexpr std::uint32_t kSamplesPerChunk = 8192;
inline constexpr std::size_t kChunkBytes = std::size_t{kSamplesPerChunk} * kMaxInputChannels * kMaxInputBytesPerSample;

struct EncodeContext {
  bool ogg_transport = false;
  bool verify = false;
  bool to_stdout = false;
  std::string base_name;    // the input's name in every message
  std::string output_path;  // "-" for standard output
  std::uint64_t skip = 0;
  std::uint64_t until = 0;  // 0: to the end
  bool replay_gain = false;
  ReplayGain* replaygain = nullptr;  // the album the file is measured for, once its title began
  bool replaygain_warned = false;    // an analysis failure was reported
  unsigned channels = 0;
  unsigned bits_per_sample = 0;
  unsigned sample_rate = 0;
  std::uint64_t pcm_size = 0;           // uncompressed size the ratio compares against
  std::uint64_t samples_to_encode = 0;  // 0 when unknown
  std::uint64_t encoded_bytes = 0;
  std::uint64_t encoded_samples = 0;            // in the frames written so far
  std::uint64_t samples_fed = 0;                // handed to the encoder so far
  bool input_short = false;                     // the input ended before the samples it announced
  bool excerpt = false;                         // --skip or --until leaves part of the input out
  std::uint64_t spread_seek_point_spacing = 0;  // see reserve_spread_points
  std::size_t spread_seek_point_room = 0;
  unsigned progress_mask = 63;  // progress after every frame whose number AND mask is 0

  // Sector alignment, for the closing notes: -1 when nothing was carried or appended.
  std::int64_t carried_samples = -1;
  std::int64_t appended_zero_samples = -1;
  // The samples carried in from the files before were too few for a sector even with this
  // file's, and wait with them for the next file.
  bool carry_in_kept = false;

  program::OwnedFile input_stream;
  // Blocks the encoder borrows; declared before it so that they outlive it.
  std::unique_ptr<StreamMetadata> seek_template;
  std::unique_ptr<StreamMetadata> cue_sheet;              // with --cuesheet
  std::unique_ptr<StreamMetadata> file_tags;              // the run's tags and this file's CUESHEET tag
  std::vector<std::unique_ptr<StreamMetadata>> pictures;  // copies of the run's --picture blocks
  std::unique_ptr<StreamMetadata> padding_block;
  KeptBlocks kept;  // from a VELK stream given as input
  // --keep-foreign-metadata: the input's chunks, in "vkfc" APPLICATION blocks.
  std::vector<std::unique_ptr<StreamMetadata>> foreign_chunks;
  std::vector<StreamMetadata*> metadata;
  std::unique_ptr<EncodeTarget> encoder;
  bool encoder_started = false;  // start was attempted: the output may exist from here on
  // The encoder's failure was reported: nothing more is said of the input, which one thread
  // would have stopped reading there.
  bool failure_reported = false;

  // Reused for every chunk of the file.
  std::vector<std::uint8_t> bytes;
  std::array<std::vector<std::int32_t>, kMaxInputChannels> samples;
  std::array<std::int32_t*, kMaxInputChannels> sample_pointers{};
};

// Fills the context and creates its encoder and buffers. False after printing why; options
// that are not built into this velk yet fail here.
[[nodiscard]] bool open_encode_context(EncodeContext& context, program::OwnedFile input, const std::string& input_name,
                                       const std::string& output_name, const program::EncodeOptions& options);

// At the sound data, once samples_to_encode is known: builds the metadata, configures and
// initialises the encoder. False after printing why.
[[nodiscard]] bool start_encoder(EncodeContext& context, const program::EncodeOptions& options,
                                 const PcmFormat& format);

// Hands `samples` samples of every channel to the encoder. False when the encoder failed
// (the caller reports it).
[[nodiscard]] bool feed_encoder(EncodeContext& context, std::span<const std::int32_t* const> channels,
                                std::uint32_t samples);

// The file's result after the input was read to its end: 0 when the encoder finished
// successfully, 1 otherwise (with the output removed, except after a verify mismatch).
int close_encode_ok(EncodeContext& context);
// The file's result after a failure: 1, with the output removed except after a verify mismatch.
int close_encode_failed(EncodeContext& context);

// Before anything is said of the input: waits until the encoder has written the frames of the
// samples fed so far, so that a failure among them is reported first, as it is with one thread.
// False after reporting that failure (or when it was reported before).
[[nodiscard]] bool pending_frames_written(EncodeContext& context);

void report_encoder_failure(EncodeContext& context, const char* message);
// A progress line, or with `closing` the file's closing statistics line.
void show_encode_progress(EncodeContext& context, bool closing);
void report_verify_mismatch(const EncodeContext& context);

// Puts the finished output under its name; false after saying why.
[[nodiscard]] bool keep_output_or_report(EncodeContext& context);

}  // namespace velk::encode
