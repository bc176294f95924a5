/*
 * Checks a headerless input's format as given in the options, then makes a single call to the data
 * handler, whose result is the reader's own.
 */
#include "encode/raw_reader.h"

#include "velk/format.h"

namespace velk::encode {

bool read_raw(ByteSource& source, const RawInputOptions& options, InputReport& report,
              const DataSectionHandler& on_data) {
  const char* name = report.base_name().c_str();
  // Each check returns before on_data is called, so a refused format leaves the source unread.
  if (options.channels == 0 || options.channels > kMaxInputChannels) {
    report.print(1, "%s: ERROR: unsupported number channels %u\n", name, options.channels);
    return false;
  }
  if (!supported_input_bits(options.bits_per_sample)) {
    report.print(1, "%s: ERROR: unsupported bits-per-sample %u\n", name, options.bits_per_sample);
    return false;
  }
  if (!valid_sample_rate(options.sample_rate)) {
    report.print(1, "%s: ERROR: unsupported sample rate %u\n", name, options.sample_rate);
    return false;
  }
  // Positional initialisers: their order must follow the members of PcmFormat.
  const PcmFormat format{options.channels, options.bits_per_sample, options.sample_rate, options.big_endian,
                         options.unsigned_samples};
  return on_data(source, format, options.input_size, kRawHeaderSize);
}

}  // namespace velk::encode
