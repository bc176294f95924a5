// The option records of the program: ProgramOptions, filled from the command line and alive
// for the whole run, and the per-file records built from it for the encode and decode drivers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/picture_file.h"
#include "common/positions.h"
#include "velk/encoder_settings.h"
#include "velk/format.h"

namespace velk {
class ReplayGain;
}  // namespace velk

namespace velk::program {

// How stored ReplayGain is applied when decoding.
struct DecodeGainSpec {
  bool album_gain = true;      // false: title gain
  unsigned limit_mode = 2;     // 0, 1 ("l") or 2 ("L")
  unsigned shaping_level = 1;  // 0 to 3
  double preamp_db = 0.0;
};

struct AnalysisOptions {
  bool residual_text = false;
  bool residual_gnuplot = false;
};

inline constexpr std::size_t kSeekpointSpecsCapacity = 50000;  // bytes, as the -S text is kept
inline constexpr std::size_t kOutputNameCapacity = 4096;       // bytes including a terminator
inline constexpr int kReplayGainPaddingReserve = 148;          // room for the tags written later
inline constexpr int kMaxPadding = static_cast<int>(kMaxMetadataLength);

// The fields a level sets, at the level velk codes at when none is given.
[[nodiscard]] EncoderSettings default_level_settings();

// The partition orders -r or a level gave.
struct PartitionOrders {
  unsigned min = 0;
  unsigned max = 0;
};

// What the command line gave; an empty optional is an option not given.
struct ProgramOptions {
  bool help_requested = false;
  bool explain_requested = false;
  bool version_requested = false;
  bool decode_mode = false;  // decode, test or analyse
  // The coding settings, those of the default level until options and levels change them;
  // coding_settings() completes them with the block size and the partition orders, the
  // drivers add the input's format.
  EncoderSettings encoder = default_level_settings();
  std::optional<unsigned> blocksize;                // -b
  std::optional<PartitionOrders> partition_orders;  // -r or a level
  bool force_overwrite = false;
  unsigned threads = 0;  // -j, as velk/threads.h reads it: 0 is as many as the CPUs allow
  bool decode_through_errors = false;
  std::optional<DecodeGainSpec> decode_gain;  // --apply-replaygain-which-is-not-lossless
  bool test_mode = false;
  bool analyze = false;
  bool ogg_transport = false;
  std::optional<std::int32_t> serial_number;  // --serial-number; an encode draws one when not given
  bool write_to_stdout = false;
  bool force_aiff_format = false;
  bool force_raw_format = false;
  bool delete_input_file = false;
  bool replay_gain = false;
  bool sector_align = false;
  bool channel_map_none = false;  // --channel-map=none
  bool wave_extensible = false;   // --wave-extensible
  // --keep-foreign-metadata or --no-keep-foreign-metadata: kept on encode only when asked for,
  // written back on decode unless refused.
  std::optional<bool> keep_foreign_metadata;
  std::optional<std::string> output_name;
  std::optional<std::string> output_prefix;
  std::optional<std::string> output_dir;  // each output there, under its input's base name
  AnalysisOptions analysis;
  std::optional<int> padding = 4096;  // bytes; none: no PADDING block
  std::optional<std::string> skip_spec;
  std::optional<std::string> until_spec;
  std::optional<std::string> cue_spec;
  std::optional<bool> raw_big_endian;  // --endian
  std::optional<bool> raw_unsigned;    // --sign
  // Kept as given; validation reads them as unsigned values.
  std::optional<int> raw_channels;
  std::optional<int> raw_bps;
  std::optional<int> raw_sample_rate;
  std::optional<std::int64_t> raw_input_size;    // bytes
  std::string seekpoint_specs;                   // every -S value followed by ";"
  std::optional<unsigned> seekpoint_spec_count;  // none: neither -S nor --no-seektable
  std::optional<std::string> cuesheet_file;
  bool cued_seekpoints = true;
  std::vector<std::string> file_names;
  std::unique_ptr<StreamMetadata> tag_block;                    // VORBIS_COMMENT, given to every encoded file
  std::vector<PictureRequest> pictures;                         // --picture, in the order given
  PendingPictureFields pending_picture;                         // --picture-type and the like, not yet placed
  std::vector<std::unique_ptr<StreamMetadata>> picture_blocks;  // read once, for every file
};

// The coding settings with the block size and the partition orders settled: as given, or
// else the block size the predictor order calls for and the orders that suit that size.
[[nodiscard]] EncoderSettings coding_settings(const ProgramOptions& options);

// One CD-DA sector of 16-bit stereo: the samples sector alignment carries between files.
inline constexpr std::size_t kSectorSamples = 588;

struct SectorReservoir {
  std::array<std::array<std::int32_t, kSectorSamples>, 2> channels{};
  unsigned count = 0;  // samples held
};

// Built for each file to encode.
struct EncodeOptions {
  SkipUntilSpec skip_spec;
  SkipUntilSpec until_spec;  // without --until: relative, 0 samples
  EncoderSettings encoder;   // the input's format and total are the driver's to add
  unsigned threads = 1;      // the file's share of -j
  bool ogg_transport = false;
  std::int32_t serial_number = 0;
  std::optional<int> padding;  // bytes; none: no PADDING block
  std::string seekpoint_specs;
  std::optional<unsigned> seekpoint_spec_count;  // none: the default seek table
  std::optional<std::string> cuesheet_file;
  bool cued_seekpoints = true;
  bool first_file = false;
  bool last_file = false;
  SectorReservoir* sector_reservoir = nullptr;  // shared by every file of the run
  bool replay_gain = false;
  ReplayGain* replaygain = nullptr;  // with replay_gain: the run's album, which every file joins
  bool sector_align = false;
  StreamMetadata* tag_block = nullptr;          // shared by every file of the run
  std::vector<const StreamMetadata*> pictures;  // the run's PICTURE blocks, shared likewise
  bool channel_map_none = false;                // extensible WAVE channels in file order, whatever their mask
  bool replace_existing = false;                // -f: the finished output may replace a file under its name
  bool keep_foreign_metadata = false;           // the input's chunks other than its samples, in "vkfc" blocks
  // Raw input only.
  bool big_endian = false;
  bool unsigned_samples = false;
  unsigned channels = 0;
  unsigned bps = 0;
  unsigned sample_rate = 0;
};

// Built for each file to decode.
struct DecodeOptions {
  bool decode_through_errors = false;
  std::optional<DecodeGainSpec> decode_gain;  // none: the samples as stored
  unsigned threads = 1;                       // the file's share of -j
  bool ogg_input = false;
  std::optional<std::int32_t> serial_number;  // the Ogg stream to decode; none: the first
  SkipUntilSpec skip_spec;
  SkipUntilSpec until_spec;  // without --until: relative, 0 samples
  std::optional<CueRange> cue_spec;
  bool wave_extensible = false;   // WAVE output with the extensible header
  bool replace_existing = false;  // -f: the finished output may replace a file under its name
  // Stored chunks of the original file: checked, and written back in place of the plain header
  // when the output is of the original's container.
  bool keep_foreign_metadata = true;
  // Raw output only.
  bool big_endian = false;
  bool unsigned_samples = false;
};

}  // namespace velk::program
