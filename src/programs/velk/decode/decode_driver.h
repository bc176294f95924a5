// Entry points of the decode driver: one encoded file into WAVE, AIFF or raw PCM, into an
// analysis text (analysis), or into nothing (test mode: no output name). Each has printed its
// own messages and removed any partial output when it returns.
// input_name and output_name: "-" for standard input and output.
#pragma once

#include <optional>
#include <string>

#include "common/options.h"

namespace velk::decode {

struct DecodeResult {
  int status = 1;  // 0 success, 1 failure
  // False also after some successes: an MD5 mismatch, stream errors decoded through, or a
  // reader of standard output that stopped early. The input must then stay.
  bool input_deletable = false;
  // Only part of the stream was asked for (--skip, --until): the input stays whatever the
  // result, since the output does not hold all of it.
  bool excerpt = false;
  // The input holds more than the stream that was read (another stream after it, other
  // logical streams, a tag another program appended): the input stays, with a note.
  bool not_all_read = false;
  // The output was written and kept: also after damage decoded through (status 1 then).
  bool output_kept = false;
};

DecodeResult decode_to_wave(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                            const program::AnalysisOptions& analysis_options, program::DecodeOptions options);
DecodeResult decode_to_aiff(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                            const program::AnalysisOptions& analysis_options, program::DecodeOptions options);
// options.big_endian and options.unsigned_samples give the raw format.
DecodeResult decode_to_raw(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                           const program::AnalysisOptions& analysis_options, program::DecodeOptions options);

}  // namespace velk::decode
