// Round trips through the frame coder: every signal kind under a range of settings is coded
// frame by frame, decoded by the independent test reader and compared with the input.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "encoder/frame_coding_support.h"
#include "encoder/signals.h"

namespace velk {
namespace {

using test::Channels;

struct Config {
  const char* name;
  unsigned channels;
  unsigned bits;
  std::uint32_t blocksize;
  unsigned max_lpc_order;
  bool mid_side = false;
  bool adaptive = false;
  bool exhaustive = false;
  bool precision_search = false;
  std::uint32_t min_partition_order = 0;
  std::uint32_t max_partition_order = 6;
  unsigned precision = 12;
};

void PrintTo(const Config& config, std::ostream* out) { *out << config.name; }

FrameCoderSettings settings_of(const Config& config) {
  FrameCoderSettings s = test::settings_for(config.channels, config.bits, config.blocksize, config.max_lpc_order);
  s.mid_side = config.mid_side;
  s.adaptive_mid_side = config.adaptive;
  s.search.exhaustive_model_search = config.exhaustive;
  s.search.qlp_coeff_precision_search = config.precision_search;
  s.search.qlp_coeff_precision = config.precision;
  s.min_partition_order = config.min_partition_order;
  s.max_partition_order = config.max_partition_order;
  return s;
}

class FrameRoundTrip : public ::testing::TestWithParam<Config> {};

TEST_P(FrameRoundTrip, EverySignalDecodesToItsInput) {
  const Config& config = GetParam();
  const FrameCoderSettings settings = settings_of(config);
  // Three full blocks and a shorter last one.
  const std::size_t total = 3 * std::size_t{config.blocksize} + config.blocksize / 3 + 1;
  std::set<SubframeType> types;
  std::set<ChannelAssignment> assignments;
  for (const test::SignalKind kind : test::all_signal_kinds()) {
    const Channels input = test::make_signal(kind, config.channels, total, config.bits, 7);
    FrameCoder coder;
    ASSERT_TRUE(coder.init(settings));
    std::uint32_t number = 0;
    for (std::size_t from = 0; from < total; from += config.blocksize, ++number) {
      const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(config.blocksize, total - from));
      const bool last = count < config.blocksize;
      const auto bytes = test::code_frame(coder, input, from, count, number, last);
      const test::DecodedFrame frame = test::decode(bytes, config.bits);
      ASSERT_EQ(frame.channels, test::slice(input, from, count))
          << test::name_of(kind) << ", frame " << number << ", assignment "
          << name_of(ChannelAssignmentString, frame.assignment);
      EXPECT_EQ(frame.number, number);
      types.insert(frame.types.begin(), frame.types.end());
      assignments.insert(frame.assignment);
      EXPECT_EQ(frame.blocksize, count);
      for (const unsigned order : frame.partition_orders) EXPECT_LE(order, last ? 0u : config.max_partition_order);
    }
  }
  // The signals reach every kind of subframe the settings allow, and the stereo choices.
  EXPECT_TRUE(types.contains(SubframeType::CONSTANT));
  EXPECT_TRUE(types.contains(SubframeType::VERBATIM));
  EXPECT_TRUE(types.contains(SubframeType::FIXED));
  if (config.max_lpc_order == 0) {
    EXPECT_FALSE(types.contains(SubframeType::LPC));
  } else if (config.bits >= 12) {  // too few bits to predict with below that
    EXPECT_TRUE(types.contains(SubframeType::LPC));
  }
  if (config.mid_side) {
    EXPECT_GT(assignments.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FrameRoundTrip,
    ::testing::Values(Config{"mono8_fixed", 1, 8, 1152, 0}, Config{"mono4_lpc", 1, 4, 192, 8},
                      Config{"stereo16_default", 2, 16, 4096, 8, true},
                      Config{"stereo16_adaptive", 2, 16, 1152, 12, true, true},
                      Config{"stereo24_lpc12", 2, 24, 4608, 12, true, false, false, false, 0, 8, 15},
                      Config{"stereo20_lpc32", 2, 20, 2048, 32, true},
                      Config{"stereo16_exhaustive", 2, 16, 256, 32, true, false, true, true, 0, 4},
                      Config{"six12_exhaustive", 6, 12, 576, 8, false, false, true, false, 2, 5},
                      Config{"eight24_partitions", 8, 24, 1024, 4, false, false, false, true, 3, 10},
                      Config{"mono16_odd_block", 1, 16, 1000, 8, false, false, false, false, 0, 3},
                      Config{"stereo16_precision_search", 2, 16, 4608, 16, true, false, false, true, 0, 8}),
    [](const ::testing::TestParamInfo<Config>& param) { return std::string(param.param.name); });

TEST(FrameCoder, FailuresOfTheHeaderAreFramingErrors) {
  auto settings = test::settings_for(1, 16, 1152);
  settings.streamable_subset = true;
  settings.sample_rate = 100001;  // no header code, and the subset forbids leaving it out
  FrameCoder coder;
  ASSERT_TRUE(coder.init(settings));
  BitBuffer bb = test::writer();
  EXPECT_EQ(coder.encode_subframes(bb, 0, 1152, false), FrameCodingStatus::FRAMING_ERROR);

  settings.sample_rate = 44100;
  ASSERT_TRUE(coder.init(settings));
  EXPECT_EQ(coder.encode_subframes(bb, 0, 1153, false), FrameCodingStatus::FRAMING_ERROR);
  EXPECT_EQ(coder.encode_subframes(bb, 0, 0, true), FrameCodingStatus::FRAMING_ERROR);
  EXPECT_EQ(coder.encode_subframes(bb, 0, 1152, false), FrameCodingStatus::OK);
}

TEST(FrameCoder, PutsInterleavedSamplesLikeChannelArrays) {
  auto settings = test::settings_for(2, 16, 1152);
  settings.mid_side = true;
  const Channels input = test::make_signal(test::SignalKind::MUSIC, 2, 1152, 16);
  std::vector<std::int32_t> interleaved;
  for (std::size_t i = 0; i < 1152; ++i) interleaved.insert(interleaved.end(), {input[0][i], input[1][i]});

  FrameCoder by_channel, by_sample;
  ASSERT_TRUE(by_channel.init(settings));
  ASSERT_TRUE(by_sample.init(settings));
  const auto expected = test::code_frame(by_channel, input, 0, 1152, 5, false);
  // In two pieces, as samples arrive.
  ASSERT_TRUE(by_sample.put_interleaved(std::span(interleaved).first(2 * 500), 0, 500));
  ASSERT_TRUE(by_sample.put_interleaved(std::span(interleaved).subspan(2 * 500), 500, 652));
  EXPECT_FALSE(by_sample.put_interleaved(std::span(interleaved).subspan(2 * 500), 501, 652));  // past the block
  EXPECT_EQ(std::vector<std::int32_t>(by_sample.channel_signal(1).begin(), by_sample.channel_signal(1).end()),
            input[1]);
  BitBuffer bb = test::writer();
  ASSERT_EQ(by_sample.encode_subframes(bb, 5, 1152, false), FrameCodingStatus::OK);
  EXPECT_TRUE(bb.pad_to_byte_boundary());
  EXPECT_TRUE(bb.write_bits(bb.write_crc16(), 16));
  EXPECT_EQ(test::bytes_of(bb), expected);
}

// The estimates of variable block sizes made from the prepared sums of the smallest parts are
// those made from each part's own samples, to the bit: every signal kind (full-scale extremes
// among them, whose side needs 17 bits), with and without stereo, at the widths the prepared
// sums take and beyond them, for each part of every depth, also after new samples arrive.
// Short blocks with high orders have lags longer than the smallest part.
TEST(FrameCoder, PreparedEstimatesAreTheEstimatesOfEachPart) {
  struct Shape {
    std::uint32_t block;
    unsigned depth, max_lpc_order;
  };
  for (const auto [block, depth_limit, order] : {Shape{4608, 3, 12}, Shape{64, 3, 32}}) {
    for (const unsigned bits : {8u, 16u, 24u}) {
      for (const bool mid_side : {false, true}) {
        auto settings = test::settings_for(2, bits, block, order);
        settings.mid_side = mid_side;
        settings.keep_block = true;
        for (const test::SignalKind kind : test::all_signal_kinds()) {
          FrameCoder plain, prepared;
          ASSERT_TRUE(plain.init(settings));
          ASSERT_TRUE(prepared.init(settings));
          for (const unsigned seed : {3u, 4u}) {
            const Channels input = test::make_signal(kind, 2, block, bits, seed);
            const std::int32_t* channels[] = {input[0].data(), input[1].data()};
            ASSERT_TRUE(plain.put_channels(channels, 0, 0, block));
            ASSERT_TRUE(prepared.put_channels(channels, 0, 0, block));
            // The second block is not prepared: what was prepared of the first must not be used.
            if (seed == 3) prepared.prepare_estimates(block, depth_limit);
            for (unsigned depth = 0; depth <= depth_limit; ++depth) {
              const std::uint32_t part = block >> depth;
              for (std::uint32_t offset = 0; offset < block; offset += part) {
                const double expected = plain.estimate_part(offset, part);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(prepared.estimate_part(offset, part)),
                          std::bit_cast<std::uint64_t>(expected))
                    << test::name_of(kind) << ", " << bits << " bits, mid-side " << mid_side << ", seed " << seed
                    << ", part at " << offset << " of " << part;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velk
