// Arbitrary bytes as samples and settings: the first nine bytes choose the settings (a preset,
// channels, width, block size, stereo coding, coefficient precision, partition orders, debug
// switches, seek points, how the samples are fed, the extra effort level and the streamable
// subset where the settings allow it), the rest become the samples. The seekable
// encoder writes the stream into memory with verify on; the stream must then decode to exactly
// the samples with a matching MD5 signature, and a seek must land on exactly the right sample.
// Any difference traps: a lossless encoder that loses a bit is the worst fault it can have.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/options.h"
#include "cli/presets.h"
#include "common/seekpoint_spec.h"
#include "velk/metadata.h"
#include "velk/seekable_stream_decoder.h"
#include "velk/seekable_stream_encoder.h"
#include "velk/stream_encoder.h"

namespace {

using namespace velk;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::size_t kHeaderBytes = 9;
constexpr std::uint32_t kSampleRates[8] = {44100, 8000, 48000, 96000, 1, 655350, 22050, 12345};
constexpr const char* kSeekPointSpecs[4] = {"", "X;", "3x;", "0.01s;X;100;"};

struct Plan {
  EncoderSettings settings;
  std::string seek_points;
  unsigned signal_mode = 0;
  unsigned wasted_bits = 0;
  unsigned repeats = 1;
  bool interleaved = false;
  std::uint32_t chunk = 0;  // samples per encode call, 0: all at once
  unsigned total_estimate_mode = 0;
  std::uint16_t seek_fraction = 0;
};

Plan plan_from(std::span<const std::uint8_t, kHeaderBytes> h) {
  Plan plan;
  EncoderSettings& s = plan.settings;
  program::ProgramOptions options;
  const unsigned preset = h[0] % 10u;
  if (preset <= kHighestEncoderPreset)
    cli::apply_compression_preset(options, preset);
  else
    cli::apply_impractical_compression(options);
  s.verify = true;
  s.streamable_subset = false;
  s.channels = h[1] % 8u + 1;
  s.bits_per_sample = kMinBitsPerSample + h[2] % (kMaxBitsPerSample - kMinBitsPerSample + 1);
  s.sample_rate = kSampleRates[h[1] >> 5];
  if (h[4] & 0x80)
    s.blocksize = kSubsetBlockSizes[h[3] % kSubsetBlockSizes.size()];
  else
    s.blocksize = std::min<unsigned>(kMaxBlockSize, kMinBlockSize + 2u * (unsigned(h[4] & 0x7F) << 8 | h[3]));

  const bool stereo = s.channels == 2;
  s.mid_side = options.encoder.mid_side && stereo;
  s.adaptive_mid_side = options.encoder.adaptive_mid_side && stereo;
  if (stereo && (h[5] & 4)) {
    s.mid_side = h[5] & 1;
    s.adaptive_mid_side = s.mid_side && (h[5] & 2);
  }
  s.max_lpc_order = std::min(options.encoder.max_lpc_order, s.blocksize);
  s.qlp_coeff_precision = h[5] & 0x80 ? kMinQlpCoeffPrecision + h[5] % 11u : 0;
  s.qlp_coeff_precision_search = options.encoder.qlp_coeff_precision_search || (h[0] & 0x80);
  s.exhaustive_model_search = options.encoder.exhaustive_model_search;
  s.min_partition_order = options.encoder.min_partition_order;
  s.max_partition_order = options.encoder.max_partition_order;
  if (h[5] & 8) {
    s.min_partition_order = h[7] & 15u;
    s.max_partition_order = h[7] >> 4;
  }
  s.extra_effort = h[8] % (kMaxExtraEffort + 1);
  // The subset changes which block sizes variable block sizes may take.
  const auto listed = [](const auto& list, unsigned value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
  };
  s.streamable_subset = (h[8] & 0x80) && listed(kSubsetBlockSizes, s.blocksize) &&
                        listed(kSubsetSampleRates, s.sample_rate) && listed(kSubsetBitsPerSample, s.bits_per_sample) &&
                        s.max_partition_order <= kSubsetMaxRicePartitionOrder;
  s.disable_constant_subframes = h[0] & 0x10;
  s.disable_fixed_subframes = h[0] & 0x20;
  s.disable_verbatim_subframes = h[0] & 0x40;

  plan.seek_points = kSeekPointSpecs[(h[1] >> 3) & 3];
  plan.signal_mode = h[6] & 3;
  plan.wasted_bits = ((h[6] >> 2) & 7) % s.bits_per_sample;
  plan.repeats = 1u << (h[6] >> 5);
  plan.interleaved = h[5] & 0x10;
  plan.chunk = (h[5] & 0x60) == 0 ? 0 : 1u + h[7] * 37u;
  plan.total_estimate_mode = (h[5] >> 5) & 3;
  plan.seek_fraction = static_cast<std::uint16_t>(h[3] << 8 | h[7]);
  return plan;
}

// One value in the range of `bits` from the little-endian bytes, as the signal mode wants.
std::vector<std::vector<std::int32_t>> samples_from(std::span<const std::uint8_t> data, const Plan& plan) {
  const unsigned channels = plan.settings.channels;
  const unsigned bits = plan.settings.bits_per_sample;
  const std::size_t bytes_per_value = (bits + 7) / 8;
  const std::int64_t lowest = -(std::int64_t{1} << (bits - 1));
  const std::int64_t highest = (std::int64_t{1} << (bits - 1)) - 1;
  // Wide settings search hard: fewer samples keep every run quick.
  const bool slow = plan.settings.exhaustive_model_search || plan.settings.qlp_coeff_precision_search ||
                    plan.settings.extra_effort >= 4;
  const std::size_t max_values = slow ? std::size_t{1} << 10 : std::size_t{1} << 15;

  const std::size_t values = data.size() / bytes_per_value;
  const std::size_t per_channel = std::min(values / channels * plan.repeats, max_values / channels);
  std::vector<std::vector<std::int32_t>> samples(channels, std::vector<std::int32_t>(per_channel));
  if (values / channels == 0) return samples;

  std::vector<std::int64_t> level(channels, 0), slope(channels, 0);
  for (std::size_t i = 0; i < per_channel; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      const std::size_t at = ((i % (values / channels)) * channels + c) * bytes_per_value;
      std::uint32_t raw = 0;
      for (std::size_t b = 0; b < bytes_per_value; ++b) raw |= std::uint32_t{data[at + b]} << (8 * b);
      // The raw value as a signed number of `bits` bits.
      const std::uint32_t mask = bits == 32 ? ~0u : (1u << bits) - 1;
      std::int64_t value = static_cast<std::int64_t>(raw & mask);
      if (value > highest) value -= std::int64_t{1} << bits;
      std::int64_t sample = 0;
      switch (plan.signal_mode) {
        case 0:  // the bytes as they are: noise
          sample = value;
          break;
        case 1:  // a walk: the bytes as steps
          sample = level[c] = std::clamp(level[c] + value / 16, lowest, highest);
          break;
        case 2:  // a smooth curve: the bytes as changes of slope
          slope[c] = std::clamp<std::int64_t>(slope[c] + value / 64, -(highest + 1) / 8, highest / 8);
          sample = level[c] = std::clamp(level[c] + slope[c], lowest, highest);
          break;
        default:  // the extremes of the range, where overflow hides
          sample = (raw & 3) == 0 ? lowest : (raw & 3) == 1 ? highest : (raw & 3) == 2 ? 0 : value;
          break;
      }
      // Wasted bits: the low bits cleared, the value kept in range.
      sample = static_cast<std::int64_t>(static_cast<std::uint64_t>(sample) >> plan.wasted_bits << plan.wasted_bits);
      samples[c][i] = static_cast<std::int32_t>(std::clamp(sample, lowest, highest));
    }
  }
  return samples;
}

// The output, in memory, written where the encoder says.
struct Output {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
};

std::vector<std::uint8_t> encode_stream(const Plan& plan, const std::vector<std::vector<std::int32_t>>& samples) {
  const unsigned channels = plan.settings.channels;
  const auto total = static_cast<std::uint32_t>(samples[0].size());
  EncoderSettings settings = plan.settings;
  switch (plan.total_estimate_mode) {
    case 0:
      settings.total_samples_estimate = 0;
      break;
    case 1:
      settings.total_samples_estimate = total;
      break;
    case 2:
      settings.total_samples_estimate = total / 2;
      break;
    default:
      settings.total_samples_estimate = std::uint64_t{total} * 2 + 1;
      break;
  }

  const std::unique_ptr<StreamMetadata> seek_table = block_new(MetadataType::SEEKTABLE);
  require(seek_table != nullptr);
  auto& points = std::get<SeekTable>(seek_table->data).points;
  bool real_points = false;
  require(program::parse_seekpoint_spec(plan.seek_points, false, total, settings.sample_rate,
                                        std::get<SeekTable>(seek_table->data), real_points));
  seek_table->length = static_cast<std::uint32_t>(points.size() * kSeekPointLength);
  StreamMetadata* blocks[] = {seek_table.get()};

  Output out;
  SeekableStreamEncoder encoder;
  require(encoder.set_settings(settings));
  if (!points.empty()) require(encoder.set_metadata(blocks));
  require(encoder.set_write_callback([&out](std::span<const std::uint8_t> bytes, std::uint32_t, std::uint32_t) {
    if (out.position + bytes.size() > out.bytes.size()) out.bytes.resize(out.position + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.bytes.begin() + static_cast<std::ptrdiff_t>(out.position));
    out.position += bytes.size();
    return StreamEncoderWriteStatus::OK;
  }));
  require(encoder.set_seek_callback([&out](std::uint64_t offset) {
    if (offset > out.bytes.size()) return SeekableStreamEncoderSeekStatus::ERROR;
    out.position = static_cast<std::size_t>(offset);
    return SeekableStreamEncoderSeekStatus::OK;
  }));
  require(encoder.set_tell_callback([&out](std::uint64_t& offset) {
    offset = out.position;
    return SeekableStreamEncoderTellStatus::OK;
  }));
  require(encoder.init() == SeekableStreamEncoderState::OK);

  const std::uint32_t chunk = plan.chunk == 0 ? std::max<std::uint32_t>(total, 1) : plan.chunk;
  std::vector<std::int32_t> interleaved;
  for (std::uint32_t done = 0; done < total;) {
    const std::uint32_t count = std::min(chunk, total - done);
    bool ok = false;
    if (plan.interleaved) {
      interleaved.resize(std::size_t{count} * channels);
      for (std::uint32_t i = 0; i < count; ++i)
        for (unsigned c = 0; c < channels; ++c) interleaved[std::size_t{i} * channels + c] = samples[c][done + i];
      ok = encoder.encode_interleaved(interleaved, count);
    } else {
      const std::int32_t* pointers[kMaxChannels] = {};
      for (unsigned c = 0; c < channels; ++c) pointers[c] = samples[c].data() + done;
      ok = encoder.encode_channels(std::span<const std::int32_t* const>(pointers, channels), count);
    }
    require(ok);  // verify found a difference, or the encoder failed on valid input
    done += count;
  }
  require(encoder.finish());
  return std::move(out.bytes);
}

// Decodes the stream from `start` on (a seek first when start > 0) and compares every sample
// delivered with the input; returns the number of samples compared.
std::uint64_t decode_and_compare(std::span<const std::uint8_t> stream, const Plan& plan,
                                 const std::vector<std::vector<std::int32_t>>& samples, std::uint64_t start) {
  const std::uint64_t total = samples[0].size();
  std::size_t position = 0;
  std::uint64_t next = start;
  bool stream_info_right = false;
  bool errors = false;

  SeekableStreamDecoder decoder;
  require(decoder.set_md5_check(start == 0));
  require(decoder.set_read_callback([&](std::span<std::uint8_t> buffer, std::size_t& count) {
    count = std::min(count, stream.size() - position);
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
    position += count;
    return SeekableStreamDecoderReadStatus::OK;
  }));
  require(decoder.set_seek_callback([&](std::uint64_t offset) {
    if (offset > stream.size()) return SeekableStreamDecoderSeekStatus::ERROR;
    position = static_cast<std::size_t>(offset);
    return SeekableStreamDecoderSeekStatus::OK;
  }));
  require(decoder.set_tell_callback([&](std::uint64_t& offset) {
    offset = position;
    return SeekableStreamDecoderTellStatus::OK;
  }));
  require(decoder.set_length_callback([&](std::uint64_t& length) {
    length = stream.size();
    return SeekableStreamDecoderLengthStatus::OK;
  }));
  require(decoder.set_eof_callback([&] { return position >= stream.size(); }));
  require(decoder.set_write_callback([&](const Frame& frame, std::span<const std::int32_t* const> channels) {
    require(frame.header.number == next && channels.size() == plan.settings.channels);
    require(frame.header.bits_per_sample == plan.settings.bits_per_sample);
    require(next + frame.header.blocksize <= total);
    for (std::size_t c = 0; c < channels.size(); ++c)
      require(std::equal(channels[c], channels[c] + frame.header.blocksize,
                         samples[c].begin() + static_cast<std::ptrdiff_t>(next)));
    next += frame.header.blocksize;
    return StreamDecoderWriteStatus::CONTINUE;
  }));
  require(decoder.set_metadata_callback([&](const StreamMetadata& block) {
    if (const auto* info = std::get_if<StreamInfo>(&block.data))
      stream_info_right = info->total_samples == total && info->channels == plan.settings.channels &&
                          info->bits_per_sample == plan.settings.bits_per_sample &&
                          info->sample_rate == plan.settings.sample_rate;
  }));
  require(decoder.set_error_callback([&](StreamDecoderErrorStatus) { errors = true; }));
  require(decoder.init() == SeekableStreamDecoderState::OK);
  require(decoder.decode_metadata() && stream_info_right);
  if (start > 0) require(decoder.seek_to_sample(start));
  require(decoder.decode_all());
  require(!errors && next == total);
  require(decoder.finish());  // the MD5 signature agrees
  return next - start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const Plan plan = plan_from(std::span<const std::uint8_t, kHeaderBytes>(data, kHeaderBytes));
  const auto samples = samples_from(std::span(data + kHeaderBytes, size - kHeaderBytes), plan);
  const std::vector<std::uint8_t> stream = encode_stream(plan, samples);
  decode_and_compare(stream, plan, samples, 0);
  const std::uint64_t total = samples[0].size();
  if (total > 1) decode_and_compare(stream, plan, samples, 1 + (total - 1) * plan.seek_fraction / 65536);
  return 0;
}
