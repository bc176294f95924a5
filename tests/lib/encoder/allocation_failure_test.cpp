// Memory running out at every allocation of a stream encoder's init, encode calls and finish:
// the call that met it fails with MEMORY_ALLOCATION_ERROR and nothing is thrown, whatever the
// search does (windows, exact partitions, refinement, verify). The test program's operator new
// fails on request; the callbacks write into room reserved beforehand, so that only the
// encoder's own allocations count.
#include <gtest/gtest.h>

#include "stream_encoder_support.h"
#include "support/failing_allocation.h"
#include "velk/encoder_presets.h"

namespace velk {
namespace {

using stream_encoder_test::Bytes;
using stream_encoder_test::Channels;

constexpr long kGiveUp = 20000;

// One encode with the nth allocation from init on failing: true when it went through, with the
// stream in `out`; otherwise the state of the call that failed is checked.
bool encode_failing_at(long n, const EncoderSettings& settings, const Channels& signal, Bytes& out) {
  StreamEncoder encoder;
  out.clear();
  EXPECT_TRUE(encoder.set_settings(settings));
  EXPECT_TRUE(encoder.set_write_callback([&out](std::span<const std::uint8_t> bytes, std::uint32_t, std::uint32_t) {
    if (out.size() + bytes.size() > out.capacity()) return StreamEncoderWriteStatus::FATAL_ERROR;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return StreamEncoderWriteStatus::OK;
  }));
  EXPECT_TRUE(encoder.set_metadata_callback([](const StreamMetadata&) {}));
  std::vector<const std::int32_t*> channels;
  for (const auto& channel : signal) channels.push_back(channel.data());
  const auto samples = static_cast<std::uint32_t>(signal[0].size());

  test::allocations_before_failure = n;
  const StreamEncoderState initialised = encoder.init();
  const bool encoded = initialised == StreamEncoderState::OK && encoder.encode_channels(channels, samples);
  const StreamEncoderState encode_state = encoder.get_state();
  const bool finished = encoder.finish();
  test::allocations_before_failure = -1;

  if (initialised == StreamEncoderState::OK && encoded && finished) return true;
  const StreamEncoderState failed = initialised != StreamEncoderState::OK ? initialised
                                    : !encoded                            ? encode_state
                                                                          : encoder.get_finish_state();
  // The verify decoder's own allocations fail as the verify decoder.
  if (failed != StreamEncoderState::MEMORY_ALLOCATION_ERROR) {
    EXPECT_TRUE(settings.verify && failed == StreamEncoderState::VERIFY_DECODER_ERROR)
        << StreamEncoderStateString[static_cast<unsigned>(failed)];
  }
  EXPECT_FALSE(finished);
  return false;
}

TEST(EncoderAllocationFailure, EveryAllocationOfAnEncode) {
  const Channels signal = stream_encoder_test::make_signal(test::SignalKind::music, 2, 16, 6000);
  struct Case {
    unsigned level, extra;
    bool verify;
  };
  for (const Case c : {Case{8, 0, true}, Case{5, 2, false}}) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " extra " << c.extra);
    std::optional<EncoderSettings> settings = encoder_preset(c.level, c.extra);
    ASSERT_TRUE(settings);
    set_input_format(*settings, 2, 16, 44100);
    settings->verify = c.verify;
    Bytes out;
    out.reserve(1 << 20);
    long n = 0;
    while (!encode_failing_at(n, *settings, signal, out)) {
      ASSERT_LT(++n, kGiveUp);
    }
    EXPECT_GE(n, 10);
    const stream_encoder_test::Decoding decoded = stream_encoder_test::decode(out, 2);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.samples, signal);
  }
}

}  // namespace
}  // namespace velk
