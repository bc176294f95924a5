// Placeholder for the encode driver until it is built: every file fails with one clear line.
#include "cli/console.h"
#include "encode/encode_driver.h"

namespace velk::cli {

namespace {

// Prints the error and returns 1, which the entry points hand back as their status. The format
// argument fills the %s of the text, so "WAVE" gives "encoding WAVE input is not yet built into
// this velk".
int encoding_not_built(const std::string& input_name, const char* format) {
  file_message(MessageKind::ERROR, base_name_of(input_name), ": encoding %s input is not yet built into this velk\n",
               format);
  return 1;
}

}  // namespace

// Only the input name is used, and no output is opened or written.
int encode_from_wave(OwnedFile, std::int64_t, const std::string& input_name, const std::string&,
                     std::span<const std::uint8_t>, EncodeOptions) {
  return encoding_not_built(input_name, "WAVE");
}

int encode_from_aiff(OwnedFile, std::int64_t, const std::string& input_name, const std::string&,
                     std::span<const std::uint8_t>, EncodeOptions) {
  return encoding_not_built(input_name, "AIFF");
}

int encode_from_raw(OwnedFile, std::int64_t, const std::string& input_name, const std::string&,
                    std::span<const std::uint8_t>, EncodeOptions) {
  return encoding_not_built(input_name, "raw");
}

}  // namespace velk::cli
