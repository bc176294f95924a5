/*
 * Starts the decode of one input. The three entry points differ just in the container they name;
 * all of them go through decode(), which first turns down features it cannot serve, then builds a
 * DecodeContext for this one input and returns what its run() gives.
 */
#include "decode/decode_driver.h"

#include "program/console.h"
#include "decode/decode_context.h"

namespace velk::decode {

using program::file_message;
using program::MessageKind;

namespace {

// Decoding features that come with later work fail the file with one line, before anything
// is created.
bool refuse_pending_features(const std::string& input_name, const program::DecodeOptions& options) {
  // The text doubles as the flag: null means that nothing is refused, anything else completes the
  // message below.
  const char* what = options.decode_gain.enabled ? "applying ReplayGain" : nullptr;
  if (what == nullptr) return false;
  file_message(MessageKind::ERROR, program::base_name_of(input_name),
               ": decoding with %s is not yet built into this velk\n",
               what);
  return true;
}

DecodeResult decode(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                    const program::AnalysisOptions& analysis_options, const program::DecodeOptions& options,
                    decode::Container container) {
  // The refusal has already printed its message, so the caller gets a value-initialised result and
  // no context is built.
  if (refuse_pending_features(input_name, options)) return {};
  // The request is filled by position, so these values must keep the order of its fields.
  decode::DecodeContext context({input_name, output_name, analysis, analysis_options, options, container});
  return context.run();
}

}  // namespace

DecodeResult decode_to_wave(const std::string& input_name, const std::optional<std::string>& output_name,
                            bool analysis, const program::AnalysisOptions& analysis_options, program::DecodeOptions options) {
  return decode(input_name, output_name, analysis, analysis_options, options, decode::Container::WAVE);
}

DecodeResult decode_to_aiff(const std::string& input_name, const std::optional<std::string>& output_name,
                            bool analysis, const program::AnalysisOptions& analysis_options, program::DecodeOptions options) {
  return decode(input_name, output_name, analysis, analysis_options, options, decode::Container::AIFF);
}

DecodeResult decode_to_raw(const std::string& input_name, const std::optional<std::string>& output_name,
                           bool analysis, const program::AnalysisOptions& analysis_options, program::DecodeOptions options) {
  // The byte order and signedness travel inside options and are read when STREAMINFO arrives.
  return decode(input_name, output_name, analysis, analysis_options, options, decode::Container::RAW);
}

}  // namespace velk::decode
