/*
 * Turns the sound data of one input into calls to the encoder. encode_data_section first has
 * plan_for settle how many samples to skip, read, carry and pad, and only then moves the input,
 * starts the encoder and feeds it: samples carried in from the file before, then this file's own
 * in chunks, then zeros or a refill of the reservoir. The byte and sample buffers of the context
 * are reused by these steps, so each must be done with them before the next begins. The sector
 * reservoir belongs to the options and outlives the file, which is how samples pass from one input
 * to the next.
 */
#include "encode/encode_data_section.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "common/console.h"
#include "common/positions.h"
#include "encode/pcm_unpack.h"
#include "encode/sample_plan.h"

namespace velk::encode {

using program::file_message;
using program::MessageKind;

namespace {

using program::level_print;

// Works on a copy because the conversion writes its result into the spec it is given, and the
// sample rate may differ from file to file. A negative count becomes 0 here; cast directly, it
// would turn into a huge unsigned skip.
std::uint64_t skip_in_samples(const program::EncodeOptions& options, unsigned sample_rate) {
  program::SkipUntilSpec skip = options.skip_spec;
  program::position_to_samples(skip, sample_rate);
  return skip.samples > 0 ? static_cast<std::uint64_t>(skip.samples) : 0;
}

// Skip and until against the length, then what to read, carry and pad. False after a message.
bool plan_for(EncodeContext& context, const PcmFormat& format, std::optional<std::uint64_t> data_bytes,
              const program::EncodeOptions& options, SamplePlan& plan) {
  const char* name = context.base_name.c_str();
  SamplePlanInput input;
  // The division rounds down, so a trailing part of a sample is not counted: 1003 bytes at 4 bytes
  // per interleaved sample give 250.
  if (data_bytes) input.input_samples = *data_bytes / format.bytes_per_interleaved_sample();
  input.sector_align = options.sector_align;
  input.last_file = options.last_file;
  // The pointer is followed only under sector alignment, where encode_data_section has already
  // refused a null reservoir.
  input.reservoir = options.sector_align ? options.sector_reservoir->count : 0;
  input.skip = skip_in_samples(options, format.sample_rate);

  const std::uint64_t length = samples_in_input(input);
  // Also a copy, as resolve_until leaves the resolved position in it. The skip has to be known by
  // now, since it is one of the values the end is resolved against.
  program::SkipUntilSpec until = options.until_spec;
  if (!program::resolve_until(until, context.base_name, format.sample_rate, input.skip, length,
                              program::kUntilNeedsKnownInputLength)) {
    return false;
  }
  input.until = static_cast<std::uint64_t>(until.samples);
  // A skip equal to the length is refused too: with 1000 samples, 999 leaves one to encode and
  // 1000 leaves none. Without a declared length there is nothing to compare with, and the skip is
  // simply tried.
  if (input.input_samples && input.skip > 0 && input.skip >= length) {
    file_message(MessageKind::ERROR, name, ", --skip value is at or beyond the end of the input (%llu samples)\n",
                 static_cast<unsigned long long>(length));
    return false;
  }
  context.skip = input.skip;
  context.until = input.until;
  // An end that falls on the length is no excerpt: for 1000 samples and no skip, an until of 1000
  // gives false and 999 gives true. With a length of 0 there is nothing to measure against, so an
  // until above 0 counts as an excerpt.
  context.excerpt = input.skip > 0 || (input.until > 0 && (length == 0 || input.until < length));
  plan = plan_samples(input);
  context.carry_in_kept = plan.reservoir_kept > 0;
  return true;
}

// The limit is divided rather than the product tested, because the product could already have
// wrapped: at 4 bytes per sample, counts above 2^62 - 1 do not fit. bytes_per_sample must not be
// 0. A count that does not fit gives the same message as a failed skip.
bool skip_samples(EncodeContext& context, ByteSource& source, std::uint64_t samples, unsigned bytes_per_sample) {
  const bool representable = samples <= std::numeric_limits<std::uint64_t>::max() / bytes_per_sample;
  if (representable && source.skip(samples * bytes_per_sample)) return true;
  file_message(MessageKind::ERROR, context.base_name.c_str(), " during read while skipping samples\n");
  return false;
}

// Samples whose padding bits are not all zero: storing fewer bits would lose them.
void report_padding_bits_used(const EncodeContext& context, const PcmFormat& format) {
  file_message(MessageKind::ERROR, context.base_name.c_str(),
               ": the header gives %u valid bits in %u-bit samples, but the audio uses the bits below them; it "
               "cannot be stored as %u bits without loss\n",
               format.stored_bits(), format.bits_per_sample, format.stored_bits());
}

bool feed_or_report(EncodeContext& context, std::span<const std::int32_t* const> channels, std::uint32_t samples) {
  if (feed_encoder(context, channels, samples)) return true;
  // A failure that has already been reported is not announced a second time.
  if (!context.failure_reported) report_encoder_failure(context, "ERROR during encoding");
  return false;
}

// Reads and encodes `wanted` samples (none: to the end of the input). Sets `input_ended`
// when the input ended first; that is only a warning when the length was known.
bool encode_samples(EncodeContext& context, ByteSource& source, const PcmFormat& format,
                    std::optional<std::uint64_t> wanted, bool& input_ended) {
  const char* name = context.base_name.c_str();
  const unsigned bytes_per_sample = format.bytes_per_interleaved_sample();
  const std::span<const std::int32_t* const> channels(context.sample_pointers.data(), format.channels);
  // Without a wanted count this stays 0 and the loop runs on the other half of its condition,
  // until the input ends or something fails. A wanted count of 0 reads nothing and leaves
  // input_ended false.
  std::uint64_t remaining = wanted.value_or(0);
  while (!wanted || remaining > 0) {
    const auto chunk =
        static_cast<std::uint32_t>(wanted ? std::min<std::uint64_t>(remaining, kSamplesPerChunk) : kSamplesPerChunk);
    // A view into the context's buffer, not a new one: the buffer must hold kSamplesPerChunk
    // interleaved samples, or first() is out of range.
    const std::span<std::uint8_t> room = std::span(context.bytes).first(std::size_t{chunk} * bytes_per_sample);
    const std::size_t got = source.read(room);
    // Whatever is said of the input from here comes after what the encoder did with the samples
    // before it.
    const bool has_news = source.read_error() || got == 0 || got % bytes_per_sample != 0;
    if (has_news && !pending_frames_written(context)) return false;
    if (source.read_error()) {
      file_message(MessageKind::ERROR, name, " during read\n");
      return false;
    }
    if (got == 0) {
      input_ended = true;
      // For an unknown length, the end of the input is the normal way out. For a known one the
      // result is still true, but input_short keeps encode_input from marking the input as
      // deletable.
      if (wanted) {
        context.input_short = true;
        file_message(MessageKind::WARNING, name, ": unexpected EOF; expected %llu samples, got %llu samples\n",
                     static_cast<unsigned long long>(context.samples_to_encode),
                     static_cast<unsigned long long>(context.samples_fed));
      }
      return true;
    }
    if (got % bytes_per_sample != 0) {
      file_message(MessageKind::ERROR, name, ": got partial sample\n");
      return false;
    }
    // A read may return less than the chunk; whatever ends on a sample boundary is encoded and the
    // loop reads again. At 4 bytes per sample, 4096 bytes are 1024 samples, while 4098 were
    // refused above.
    const auto samples = static_cast<std::uint32_t>(got / bytes_per_sample);
    if (!unpack_samples(room.first(got), samples, format, context.sample_pointers)) {
      if (!pending_frames_written(context)) return false;
      file_message(MessageKind::ERROR, name, ": unsupported sample format\n");
      return false;
    }
    // Works in place on the unpacked samples, before the encoder sees them. With 20 valid bits in
    // 24-bit samples, the lowest four must be zero.
    if (!drop_padding_bits(context.sample_pointers, format.channels, samples, format.padding_bits)) {
      if (!pending_frames_written(context)) return false;
      report_padding_bits_used(context, format);
      return false;
    }
    if (!feed_or_report(context, channels, samples)) return false;
    // The min keeps the unsigned count from wrapping below 0 when no count was wanted and it is 0
    // already.
    remaining -= std::min<std::uint64_t>(remaining, samples);
  }
  return true;
}

// Reads the samples carried to the next file into the reservoir, after those it keeps. The
// reservoir then holds exactly the whole samples that could be read.
bool fill_reservoir(EncodeContext& context, ByteSource& source, const PcmFormat& format, const SamplePlan& plan,
                    bool input_ended, program::SectorReservoir& reservoir) {
  if (!pending_frames_written(context)) return false;
  // The samples kept stay at the front and the new ones go in behind them: 200 kept and 100 read
  // make 300. Setting the count also drops the carried samples that were fed to the encoder.
  reservoir.count = static_cast<unsigned>(plan.reservoir_kept);
  std::size_t got = 0;
  const unsigned bytes_per_sample = format.bytes_per_interleaved_sample();
  const std::span<std::uint8_t> room = std::span(context.bytes).first(plan.carry * bytes_per_sample);
  if (!input_ended && plan.carry > 0) {
    // This is a single read, not a loop, so getting fewer bytes than asked for is taken as the end
    // of the input.
    got = source.read(room);
    if (source.read_error()) {
      file_message(MessageKind::ERROR, context.base_name.c_str(), " during read\n");
      return false;
    }
    // Bytes of an incomplete last sample are left out of the reservoir: 10 bytes at 4 per sample
    // carry 2 samples.
    const std::size_t samples = got / bytes_per_sample;
    const std::array<std::int32_t*, 2> destination = {reservoir.channels[0].data() + reservoir.count,
                                                      reservoir.channels[1].data() + reservoir.count};
    if (samples > 0 && !unpack_samples(room.first(samples * bytes_per_sample), samples, format, destination)) {
      file_message(MessageKind::ERROR, context.base_name.c_str(), ": unsupported sample format\n");
      return false;
    }
    if (!drop_padding_bits(destination, format.channels, samples, format.padding_bits)) {
      report_padding_bits_used(context, format);
      return false;
    }
    reservoir.count += static_cast<unsigned>(samples);
  }
  // A short carry is a warning, not a failure. If encode_samples met the end, nothing was read
  // here and got is 0, so without the input_ended test this would warn again.
  if (got < room.size() && !input_ended) {
    context.input_short = true;
    file_message(MessageKind::WARNING, context.base_name.c_str(),
                 ": unexpected EOF; read %llu bytes; expected %llu samples, got %llu samples\n",
                 static_cast<unsigned long long>(got), static_cast<unsigned long long>(plan.carry),
                 static_cast<unsigned long long>(got / bytes_per_sample));
  }
  if (reservoir.count > 0) context.carried_samples = reservoir.count;
  return true;
}

// Digital silence up to the next whole sector of what was encoded.
bool append_zero_pad(EncodeContext& context, unsigned channels) {
  // Must run after the last real samples are fed, as the pad follows from the running samples_fed.
  // If nothing was fed, or the count is already whole sectors, no zeros are added.
  const std::uint64_t remainder = context.samples_fed % kSamplesPerSector;
  if (remainder == 0) return true;
  const auto pad = static_cast<std::uint32_t>(kSamplesPerSector - remainder);
  for (unsigned channel = 0; channel < channels; ++channel) {
    std::fill_n(context.sample_pointers[channel], pad, 0);
  }
  if (!feed_or_report(context, std::span<const std::int32_t* const>(context.sample_pointers.data(), channels), pad)) {
    return false;
  }
  context.appended_zero_samples = pad;
  return true;
}

}  // namespace

bool encode_data_section(EncodeContext& context, ByteSource& source, const PcmFormat& format,
                         std::optional<std::uint64_t> data_bytes, unsigned header_size,
                         const program::EncodeOptions& options) {
  const char* name = context.base_name.c_str();
  const unsigned bytes_per_sample = format.bytes_per_interleaved_sample();
  // The reservoir holds two channels; the readers and the option checks allow nothing else.
  if (options.sector_align && (format.channels != 2 || options.sector_reservoir == nullptr)) {
    file_message(MessageKind::ERROR, name, ": --sector-align needs stereo input\n");
    return false;
  }
  SamplePlan plan;
  if (!plan_for(context, format, data_bytes, options, plan)) return false;
  if (plan.skip > 0 && !skip_samples(context, source, plan.skip, bytes_per_sample)) return false;

  // build_encode_metadata reads this count for the seek points, with 0 standing for an unknown
  // length. The size below adds the header to the sound data: 1000 samples of 4 bytes and a
  // 44-byte header give 4044.
  context.samples_to_encode = plan.samples_to_encode;
  context.pcm_size = plan.samples_to_encode * bytes_per_sample + header_size;
  // Raw input of unknown (or no) length; a file sector alignment carries on whole is no such case.
  if (header_size == kRawHeaderSize && plan.samples_to_encode == 0 && !options.sector_align) {
    level_print(stderr, 2, "(No runtime statistics possible; please wait for encoding to finish...)\n");
  }
  if (!start_encoder(context, options, format)) return false;

  // Carried samples come before this file's own in the stream, and they must be fed before
  // fill_reservoir writes over the arrays they lie in.
  if (plan.reservoir_fed > 0) {
    program::SectorReservoir& reservoir = *options.sector_reservoir;
    const std::array<const std::int32_t*, 2> carried = {reservoir.channels[0].data(), reservoir.channels[1].data()};
    if (!feed_or_report(context, carried, static_cast<std::uint32_t>(plan.reservoir_fed))) return false;
  }

  bool input_ended = false;
  if (!encode_samples(context, source, format, plan.read, input_ended)) return false;

  if (options.sector_align) {
    if (options.last_file) {
      // No file follows to take the samples, so the reservoir is emptied and the last sector is
      // filled with zeros instead.
      options.sector_reservoir->count = 0;
      if (!append_zero_pad(context, format.channels)) return false;
    } else if (!fill_reservoir(context, source, format, plan, input_ended, *options.sector_reservoir)) {
      return false;
    }
  }
  // The readers may say more of the input after this section.
  return pending_frames_written(context);
}

}  // namespace velk::encode
