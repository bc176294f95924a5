// Samples outside the stream's bits per sample: a stream cannot hold them, so the encoder
// refuses the call that brings one, whole, with or without verify, through every layer.
#include <gtest/gtest.h>

#include "encoder/encoder_layer_support.h"
#include "encoder/stream_encoder_support.h"

namespace velk::stream_encoder_test {
namespace {

using test::SignalKind;
using S = StreamEncoderState;
using encoder_layer_test::MemoryOutput;

// The limits are those of two's complement, and the check has to hold for both input layouts. The
// extremes are planted mid-signal and must decode unchanged; a value one past either of them must
// leave no frame and no final metadata behind.
TEST(StreamEncoderSampleRange, EachWidthTakesItsExtremesAndRefusesOneBeyond) {
  for (const unsigned bits : {4u, 8u, 12u, 16u, 20u, 24u}) {
    for (const bool interleaved : {false, true}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits" << (interleaved ? ", interleaved" : ""));
      // For 4 bits this gives 7 and low becomes -8; for 24 bits, 8388607 and -8388608. One past
      // either still fits an int32 at these widths, so the values tried below cannot overflow.
      const std::int32_t high = (std::int32_t{1} << (bits - 1)) - 1;
      const std::int32_t low = -high - 1;
      Channels signal = make_signal(SignalKind::noise, 2, bits, 3000);
      signal[0][500] = high;
      signal[1][501] = low;
      EncoderConfig config = for_format(preset(5), 2, bits);
      config.streamable_subset = false;  // 4 bits is outside the subset
      const Encoding good = encode(signal, config, {0, interleaved});
      ASSERT_TRUE(good.encoded && good.finished);
      EXPECT_EQ(decode(good.recorder.completed_stream(), 2).samples, signal);

      for (const std::int32_t beyond : {high + 1, low - 1}) {
        Channels bad = signal;
        // This is the last sample of the second channel, so expecting no frame at all means the
        // whole call is checked before any of it is encoded.
        bad[1][2999] = beyond;
        const Encoding refused = encode(bad, config, {0, interleaved});
        EXPECT_FALSE(refused.encoded) << beyond;
        EXPECT_FALSE(refused.finished);
        EXPECT_EQ(refused.finish_state, S::SAMPLE_OUT_OF_RANGE);
        EXPECT_EQ(refused.recorder.frame_count(), 0u);
        EXPECT_TRUE(refused.recorder.final_blocks.empty());
      }
    }
  }
}

TEST(StreamEncoderSampleRange, TheCallWithTheSampleIsRefusedWholeAndNothingAfterIt) {
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verify" : "no verify");
    Channels signal = make_signal(SignalKind::music, 1, 16, 4000);
    // 16 bits reach up to 32767. Index 1500 lies in the second call, which takes samples 1000 to
    // 1999, so the first call must still succeed.
    signal[0][1500] = 40000;
    EncoderConfig config = for_format(preset(5), 1, 16);
    config.verify = verify;
    StreamEncoder encoder;
    configure(encoder, config);
    Recorder recorder;
    recorder.attach(encoder);
    ASSERT_EQ(encoder.init(), S::OK);
    const auto from = [&](std::size_t at) { return std::vector<const std::int32_t*>{signal[0].data() + at}; };
    ASSERT_TRUE(encoder.encode_channels(from(0), 1000));
    // The second call would complete the first block: refused, it leaves it incomplete.
    EXPECT_FALSE(encoder.encode_channels(from(1000), 1000));
    EXPECT_EQ(encoder.get_state(), S::SAMPLE_OUT_OF_RANGE);
    EXPECT_STREQ(encoder.get_state_string(), "VELK__STREAM_ENCODER_SAMPLE_OUT_OF_RANGE");
    // These samples are in range; the call is refused because the encoder stays in its failed
    // state.
    EXPECT_FALSE(encoder.encode_channels(from(2000), 1000));
    EXPECT_EQ(recorder.frame_count(), 0u);
    EXPECT_FALSE(encoder.finish());
    EXPECT_EQ(encoder.get_finish_state(), S::SAMPLE_OUT_OF_RANGE);
    // A default mismatch: the refusal is not reported as a verify failure, even with verify on.
    EXPECT_EQ(encoder.get_verify_mismatch(), VerifyMismatch{});
    EXPECT_TRUE(recorder.final_blocks.empty());
  }
}

TEST(StreamEncoderSampleRange, TheSeekableLayerNamesTheStreamEncodersState) {
  Channels signal = make_signal(SignalKind::music, 2, 16, 3000);
  signal[0][10] = -32769;
  MemoryOutput out;
  SeekableStreamEncoder encoder;
  configure(encoder, for_format(preset(5), 2, 16));
  out.attach(encoder);
  ASSERT_EQ(encoder.init(), SeekableStreamEncoderState::OK);
  EXPECT_FALSE(encoder_layer_test::feed(encoder, signal));
  // The cause shows in two places: the inner encoder's state, and the seekable layer's own state
  // string, which gives the inner state's name. The finish string below keeps that name after
  // finish.
  EXPECT_EQ(encoder.get_inner_encoder_state(), S::SAMPLE_OUT_OF_RANGE);
  EXPECT_STREQ(encoder.get_state_string(), "VELK__STREAM_ENCODER_SAMPLE_OUT_OF_RANGE");
  EXPECT_FALSE(encoder.finish());
  EXPECT_STREQ(encoder.get_finish_state_string(), "VELK__STREAM_ENCODER_SAMPLE_OUT_OF_RANGE");
}

}  // namespace
}  // namespace velk::stream_encoder_test
