// Progress and decoder failure reports of a decode.
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/console.h"
#include "decode/decode_context.h"
#include "velk/format.h"

namespace velk::decode {

using program::file_message;
using program::MessageKind;

void DecodeContext::show_progress() const {
  const char* base = base_name_.c_str();
  // An unknown total is held as 0, so this test also keeps the division below from dividing by
  // zero. Adding 0.5 before floor rounds to the nearest percent: 2 of 3 samples give 66.67 + 0.5 =
  // 67.17, shown as 67%.
  if (samples_expected_ > 0) {
    const double percent =
        std::floor(static_cast<double>(decoded_samples_) / static_cast<double>(samples_expected_) * 100.0 + 0.5);
    program::show_progress("%s: %s%u%% complete", base,
                           test_mode_       ? "testing, "
                           : analysis_mode_ ? "analyzing, "
                                            : "",
                           static_cast<unsigned>(percent));
  } else {
    // Without a total there is nothing to take a percentage of, so the running count is shown.
    program::show_progress("%s: %s %u samples", base,
                           test_mode_       ? "tested"
                           : analysis_mode_ ? "analyzed"
                                            : "wrote",
                           static_cast<unsigned>(decoded_samples_));
  }
}

// Prints the message with the system's reason, then the decoder's state, then advice chosen by
// that state. decoder_ must be set, since with_decoder dereferences it unchecked.
void DecodeContext::report_decoder_failure(const char* message) const {
  const char* base = base_name_.c_str();
  const char* state = with_decoder([](const auto& decoder) { return decoder.get_state_string(); });
  // A read that failed says why, as the system gives it.
  const char* reason = with_decoder([](const auto& decoder) { return decoder.get_system_error_string(); });
  // An empty reason also drops the ": " before it, so the line ends right after the message.
  program::level_print(stderr, 1, "\n%s: %s%s%s\n", base, message, *reason != '\0' ? ": " : "", reason);
  program::file_state_line(base_name_, state);
  // Comparing through string_view compares the characters, not the addresses. The advice depends
  // on the state text being exactly the table's entry for UNPARSEABLE_STREAM.
  if (std::string_view(state) ==
      StreamDecoderStateString[static_cast<unsigned>(StreamDecoderState::UNPARSEABLE_STREAM)]) {
    // velk-tag reads only named files: a stream from standard input has to be saved first.
    if (request_.input_name != "-") {
      // The command shows the input name as the request gave it, not base_name_, which the
      // messages use.
      program::level_print(stderr, 1,
                           "\nThe VELK stream may have been created by a more advanced encoder.  Try\n"
                           "  velk-tag -l %s\n",
                           request_.input_name.c_str());
    } else {
      program::level_print(stderr, 1,
                           "\nThe VELK stream may have been created by a more advanced encoder.  Save it\n"
                           "as a file and try\n"
                           "  velk-tag -l FILE\n");
    }
    program::level_print(stderr, 1,
                         "If the version number in the vendor string it lists is greater than %s,\n"
                         "this decoder is probably not able to decode the file.  If it is not, the\n"
                         "file may be corrupted, or you may have found a bug.  In this case please\n"
                         "submit a bug report to\n"
                         "    %s\n"
                         "Make sure to include an email contact in the comment and/or use the\n"
                         "\"Monitor\" feature to monitor the bug status.\n",
                         kVersionString, program::kBugReportAddress);
  } else if (with_decoder([](const auto& decoder) { return opening_failed(decoder); })) {
    program::level_print(stderr, 1,
                         "\nAn error occurred opening the input file; it is likely that it does not exist\n"
                         "or is not readable.\n");
  }
}

// errno must still be that of the failed call: whatever runs between the failure and this report
// has to save and restore it, as OutputStream::close does around fclose. output_ must hold a
// stream, since its name is printed.
void DecodeContext::report_write_failure() const {
  const char* reason = std::strerror(errno);
  file_message(MessageKind::ERROR, base_name_.c_str(), ": can't write output file %s: %s\n", output_->name().c_str(),
               reason);
}

}  // namespace velk::decode
