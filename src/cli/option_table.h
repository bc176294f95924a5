// The command line's option table for getopt_long: the short-option string and every long
// option in table order (the order resolves abbreviations).
#pragma once

#include <getopt.h>

#include <array>

namespace velk::cli {

inline constexpr const char* kShortOptions = "0123456789ab:cdefFhHj:l:mMo:pP:q:r:sS:tT:vVx:";

// Codes of the long options without a short letter (above every character code).
enum class LongOnlyOption : int {
  TOTALLY_SILENT = 256,
  DELETE_INPUT_FILE,
  OUTPUT_PREFIX,
  OUTPUT_DIR,
  PICTURE,
  PICTURE_TYPE,
  PICTURE_DESCRIPTION,
  PICTURE_MIME,
  SKIP,
  UNTIL,
  CUE,
  APPLY_REPLAYGAIN,
  CUESHEET,
  NO_CUED_SEEKPOINTS,
  COMPRESSION_LEVEL,
  SUPER_SECRET_COMPRESSION,
  FORCE_AIFF_FORMAT,
  FORCE_RAW_FORMAT,
  WAVE_EXTENSIBLE,
  KEEP_FOREIGN_METADATA,
  NO_KEEP_FOREIGN_METADATA,
  LAX,
  REPLAY_GAIN,
  SECTOR_ALIGN,
  OGG,
  SERIAL_NUMBER,
  ENDIAN,
  CHANNELS,
  BPS,
  SAMPLE_RATE,
  SIGN,
  INPUT_SIZE,
  CHANNEL_MAP,
  RESIDUAL_GNUPLOT,
  RESIDUAL_TEXT,
  NO_DECODE_THROUGH_ERRORS,
  NO_SILENT,
  NO_FORCE,
  NO_SEEKTABLE,
  NO_DELETE_INPUT_FILE,
  NO_REPLAY_GAIN,
  NO_SECTOR_ALIGN,
  NO_LAX,
  NO_OGG,
  NO_EXHAUSTIVE_MODEL_SEARCH,
  NO_MID_SIDE,
  NO_ADAPTIVE_MID_SIDE,
  NO_QLP_COEFF_PREC_SEARCH,
  NO_PADDING,
  NO_VERIFY,
  NO_RESIDUAL_GNUPLOT,
  NO_RESIDUAL_TEXT,
  DISABLE_CONSTANT_SUBFRAMES,
  DISABLE_FIXED_SUBFRAMES,
  DISABLE_VERBATIM_SUBFRAMES,
};

inline constexpr const char* kApplyReplayGainOptionName = "apply-replaygain-which-is-not-lossless";

// 92 options and the terminating entry.
extern const std::array<option, 93> kLongOptions;

}  // namespace velk::cli
