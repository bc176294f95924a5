// Placeholder for the encode driver until it is built: every file fails with one clear line.
#include "cli/console.h"
#include "encode/encode_driver.h"

namespace velk::cli {

namespace {

int encoding_not_built(const std::string& input_name) {
  file_message(MessageKind::ERROR, base_name_of(input_name), ": encoding is not yet built into this velk\n");
  return 1;
}

}  // namespace

int encode_from_wave(OwnedFile, std::int64_t, const std::string& input_name, const std::string&,
                     std::span<const std::uint8_t>, EncodeOptions) {
  return encoding_not_built(input_name);
}

int encode_from_aiff(OwnedFile, std::int64_t, const std::string& input_name, const std::string&,
                     std::span<const std::uint8_t>, EncodeOptions) {
  return encoding_not_built(input_name);
}

int encode_from_raw(OwnedFile, std::int64_t, const std::string& input_name, const std::string&,
                    std::span<const std::uint8_t>, EncodeOptions) {
  return encoding_not_built(input_name);
}

}  // namespace velk::cli
