// Placeholder for the decode driver until it is built: every file fails with one clear line.
#include "cli/console.h"
#include "decode/decode_driver.h"

namespace velk::cli {

namespace {

// Prints one error naming the input and gives back the failure status. It opens no input and
// creates no output, so a failed call leaves nothing to remove.
int decoding_not_built(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                       const char* format) {
  // Analysis is tested first and so wins over a missing output name. With analysis false and no
  // output name the message says "testing", whichever format was asked for.
  const char* what = analysis ? "analysis output" : !output_name ? "testing" : format;
  file_message(MessageKind::ERROR, base_name_of(input_name), ": decoding (%s) is not yet built into this velk\n", what);
  return 1;
}

}  // namespace

// The options stay unnamed because nothing here reads them.
int decode_to_wave(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                   const AnalysisOptions&, DecodeOptions) {
  return decoding_not_built(input_name, output_name, analysis, "WAVE");
}

int decode_to_aiff(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                   const AnalysisOptions&, DecodeOptions) {
  return decoding_not_built(input_name, output_name, analysis, "AIFF");
}

int decode_to_raw(const std::string& input_name, const std::optional<std::string>& output_name, bool analysis,
                  const AnalysisOptions&, DecodeOptions) {
  return decoding_not_built(input_name, output_name, analysis, "raw");
}

}  // namespace velk::cli
