/*
 * Gives WAVE, AIFF and raw output one shared path: the three entry points differ just in the
 * container they pass on. The helper builds a DecodeContext on its stack and returns what run()
 * gives, so the decoder, the output and the counters are gone before the caller sees the result.
 */
#include "decode/decode_driver.h"

#include "decode/decode_context.h"

namespace velk::decode {

namespace {

DecodeResult decode(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                    const program::AnalysisOptions& analysis_options, const program::DecodeOptions& options,
                    decode::Container container) {
  // The braces fill DecodeRequest by position, so this order must follow its fields. Before "::",
  // name lookup ignores functions, so "decode::" still means the namespace here.
  decode::DecodeContext context({input_name, output_name, analysis, analysis_options, options, container});
  return context.run();
}

}  // namespace

DecodeResult decode_to_wave(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                            const program::AnalysisOptions& analysis_options, program::DecodeOptions options) {
  return decode(input_name, output_name, analysis, analysis_options, options, decode::Container::WAVE);
}

DecodeResult decode_to_aiff(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                            const program::AnalysisOptions& analysis_options, program::DecodeOptions options) {
  return decode(input_name, output_name, analysis, analysis_options, options, decode::Container::AIFF);
}

DecodeResult decode_to_raw(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                           const program::AnalysisOptions& analysis_options, program::DecodeOptions options) {
  return decode(input_name, output_name, analysis, analysis_options, options, decode::Container::RAW);
}

}  // namespace velk::decode
