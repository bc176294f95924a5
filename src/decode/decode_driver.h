// Entry points of the decode driver: one encoded file into WAVE, AIFF or raw PCM, into an
// analysis text (analysis), or into nothing (test mode: no output name). Each returns 0 on
// success and 1 on failure, having printed its own messages and removed any partial output.
// input_name and output_name: "-" for standard input and output.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"

namespace velk::cli {

int decode_to_wave(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                   const AnalysisOptions& analysis_options, DecodeOptions options);
int decode_to_aiff(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                   const AnalysisOptions& analysis_options, DecodeOptions options);
// options.big_endian and options.unsigned_samples give the raw format.
int decode_to_raw(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                  const AnalysisOptions& analysis_options, DecodeOptions options);

}  // namespace velk::cli
