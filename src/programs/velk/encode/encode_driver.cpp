/*
 * Runs the encoding of one input from an open file to a result the caller can act on. The four
 * entry points differ only in the container they name; encode_input does the work for all of them.
 * It opens the context, picks a reader, and gives it a handler that the reader calls at the sound
 * data, which is where encode_data_section takes over. The context carries the state between these
 * steps, and once opening it has been tried, each way out goes through one of the two close calls.
 */
#include "encode/encode_driver.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "encode/aiff_reader.h"
#include "encode/byte_source.h"
#include "encode/encode_context.h"
#include "encode/encode_data_section.h"
#include "encode/foreign_capture.h"
#include "encode/input_report.h"
#include "encode/raw_reader.h"
#include "encode/velk_reader.h"
#include "encode/wave_reader.h"

namespace velk::encode {

namespace {

using encode::ByteSource;
using encode::EncodeContext;
using encode::InputReport;

// The readers' messages through the levelled print; level 0 ones are printed whatever the
// verbosity. Once samples were fed, a message waits for the encoder's frames so far, and none
// follows a failure among them: one thread stops reading the input there.
InputReport make_report(const std::string& input_name, EncodeContext& context) {
  return InputReport(input_name, [&context](int level, std::string_view text) {
    if (!encode::pending_frames_written(context)) return;
    if (level <= 0) {
      program::print_text(text);
    } else {
      // The text is a view that need not end in a zero byte, so its length is passed along.
      program::level_print(stderr, level, "%.*s", static_cast<int>(text.size()), text.data());
    }
  });
}

// Selects the reader in encode_input, and also whether the look-ahead bytes are handed out again.
enum class Container { WAVE, AIFF, RAW, VELK };

// The bytes of a regular file from its position, less the `lookahead` bytes before it that
// the reader is handed again; none for a pipe.
std::optional<std::uint64_t> bytes_from_start(std::FILE* file, std::size_t lookahead) {
  // For a 1000-byte file read up to byte 12, a lookahead of 12 gives 1000 and one of 0 gives 988.
  // The comparisons come before the subtractions because the values are unsigned: a position
  // smaller than the lookahead gives none, and one at or past the end gives 0.
  struct stat status {};
  if (file == nullptr || ::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const off_t position = ::ftello(file);
  if (position < 0 || static_cast<std::uint64_t>(position) < lookahead) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const std::uint64_t start = static_cast<std::uint64_t>(position) - lookahead;
  return size > start ? size - start : 0;
}

// The array size admits only four-character literals, the fifth byte being the terminating zero,
// which is not compared.
bool begins_with(std::span<const std::uint8_t> bytes, const char (&tag)[5]) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), tag, 4) == 0;
}

EncodeResult encode_input(Container container, program::OwnedFile input, std::int64_t input_size,
                          const std::string& input_name, const std::string& output_name,
                          std::span<const std::uint8_t> lookahead, const program::EncodeOptions& options) {
  // The chunks are read and checked before anything is written.
  const bool keep_foreign =
      options.keep_foreign_metadata && (container == Container::WAVE || container == Container::AIFF);
  const std::string base_name(program::base_name_of(input_name));
  encode::CapturedForeignChunks foreign;
  // Has to come before the context is opened, because the file is moved into the context there and
  // input no longer holds it.
  if (keep_foreign && !encode::capture_foreign_chunks(input.get(), base_name, foreign)) return {1, false, false};
  EncodeContext context;
  if (!encode::open_encode_context(context, std::move(input), input_name, output_name, options)) {
    return {encode::close_encode_failed(context), false, false, false, false};
  }
  // The WAVE and AIFF walks start after the 12 bytes that told the container; for raw input
  // those bytes are the first sample bytes, for a VELK stream its first bytes.
  const bool from_first_byte = container == Container::RAW || container == Container::VELK;
  ByteSource source(context.input_stream.get(), from_first_byte ? lookahead : std::span<const std::uint8_t>{});
  InputReport report = make_report(input_name, context);
  // Only the blocks are moved out; foreign itself is still used by the handler below and by the
  // check after the walk.
  context.foreign_chunks = std::move(foreign.blocks);
  // The positions are compared before a sample is encoded. The source does not count the 12
  // look-ahead bytes, so its position 32 is byte 44 of the file. Returning false makes the walk
  // fail.
  const encode::DataSectionHandler on_data = [&](ByteSource& data, const encode::PcmFormat& format,
                                                 std::optional<std::uint64_t> data_bytes, unsigned header_size) {
    // The walks begin after the 12 bytes that told the container.
    if (keep_foreign && !encode::samples_start_where_chunks_say(foreign, data.position() + 12, base_name)) return false;
    return encode::encode_data_section(context, data, format, data_bytes, header_size, options);
  };
  // The WAVE and AIFF walks count from after the look-ahead bytes.
  encode::PcmInputOptions reader_options;
  reader_options.sector_align = options.sector_align;
  reader_options.input_size = bytes_from_start(context.input_stream.get(), 0);
  reader_options.rf64 = begins_with(lookahead, "RF64") || begins_with(lookahead, "BW64");
  // The size is tested first because subspan(8) is undefined on a shorter span; the form type
  // stands in bytes 8 to 11.
  reader_options.aifc = lookahead.size() >= 12 && begins_with(lookahead.subspan(8), "AIFC");
  reader_options.channel_map_none = options.channel_map_none;
  bool walked = false;
  switch (container) {
    case Container::WAVE:
      walked = encode::read_wave(source, reader_options, report, on_data);
      break;
    case Container::AIFF:
      walked = encode::read_aiff(source, reader_options, report, on_data);
      break;
    case Container::RAW: {
      encode::RawInputOptions raw;
      raw.big_endian = options.big_endian;
      raw.unsigned_samples = options.unsigned_samples;
      raw.channels = options.channels;
      raw.bits_per_sample = options.bps;
      raw.sample_rate = options.sample_rate;
      // An unknown size is -1 and leaves the option unset; cast to unsigned it would be an
      // enormous length.
      if (input_size >= 0) raw.input_size = static_cast<std::uint64_t>(input_size);
      walked = encode::read_raw(source, raw, report, on_data);
      break;
    }
    case Container::VELK:
      // build_encode_metadata later takes the input's tags, cue sheet and carried blocks from
      // context.kept.
      walked = encode::read_velk(source, reader_options, report, context.kept, on_data);
      break;
  }
  // An excerpt feeds fewer samples than the chunks describe, so the comparison is made only for a
  // whole file.
  if (walked && keep_foreign && !context.excerpt) {
    walked = encode::samples_are_what_chunks_say(foreign, context.samples_fed, base_name);
  }
  // The excerpt and reservoir flags are passed on after a failure as well, since plan_for may have
  // set them before things went wrong.
  if (!walked) return {encode::close_encode_failed(context), false, context.excerpt, false, context.carry_in_kept};
  const int status = encode::close_encode_ok(context);
  // Deleting the input takes more than a good status: a short input can be noticed by the sample
  // loops in the context or by the reader in its report, and either one rules it out.
  return {status, status == 0 && !context.input_short && !report.input_short() && !report.input_unread(),
          context.excerpt, report.input_unread(), context.carry_in_kept};
}

}  // namespace

// input_size is passed along, but encode_input uses it for raw input only; for this container the
// size is measured from the file itself.
EncodeResult encode_from_wave(program::OwnedFile input, std::int64_t input_size, const std::string& input_name,
                              const std::string& output_name, std::span<const std::uint8_t> lookahead,
                              program::EncodeOptions options) {
  return encode_input(Container::WAVE, std::move(input), input_size, input_name, output_name, lookahead, options);
}

EncodeResult encode_from_aiff(program::OwnedFile input, std::int64_t input_size, const std::string& input_name,
                              const std::string& output_name, std::span<const std::uint8_t> lookahead,
                              program::EncodeOptions options) {
  return encode_input(Container::AIFF, std::move(input), input_size, input_name, output_name, lookahead, options);
}

// The look-ahead bytes are sound here: for 16-bit stereo, 12 bytes are the first three samples,
// and the source hands them out before reading on.
EncodeResult encode_from_raw(program::OwnedFile input, std::int64_t input_size, const std::string& input_name,
                             const std::string& output_name, std::span<const std::uint8_t> lookahead,
                             program::EncodeOptions options) {
  return encode_input(Container::RAW, std::move(input), input_size, input_name, output_name, lookahead, options);
}

// No foreign chunks are captured from the file for this container; those already stored in the
// stream come through context.kept.
EncodeResult encode_from_velk(program::OwnedFile input, std::int64_t input_size, const std::string& input_name,
                              const std::string& output_name, std::span<const std::uint8_t> lookahead,
                              program::EncodeOptions options) {
  return encode_input(Container::VELK, std::move(input), input_size, input_name, output_name, lookahead, options);
}

}  // namespace velk::encode
