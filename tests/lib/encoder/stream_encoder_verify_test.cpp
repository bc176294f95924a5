// Verify mode: the encoder's own decoder finds every frame that does not decode to its input,
// reports decoder trouble at once, and is not thrown off by an estimated sample total.
#include <gtest/gtest.h>

#include "encoder/stream_encoder_support.h"
#include "encoder/stream_encoder_verify.h"

namespace velk::stream_encoder_test {
namespace {

using test::SignalKind;
using S = StreamEncoderState;
using Result = EncoderVerifier::Result;

// Settings under which every subframe is VERBATIM, so a sample outside the width would be cut
// to it.
EncoderConfig verbatim_only(unsigned bits) {
  EncoderConfig config = for_format(preset(0), 1, bits);
  config.verify = true;
  config.disable_constant = config.disable_fixed = true;
  return config;
}

TEST(StreamEncoderVerify, ACorrectEncodingLeavesTheRecordEmpty) {
  const Channels signal = make_signal(SignalKind::music, 2, 16, 4000);
  StreamEncoder encoder;
  EncoderConfig config = preset(2);
  config.verify = true;
  configure(encoder, config);
  Recorder recorder;
  recorder.attach(encoder);
  ASSERT_EQ(encoder.init(), S::OK);
  EXPECT_EQ(encoder.get_verify_state(), StreamDecoderState::SEARCH_FOR_FRAME_SYNC);
  ASSERT_TRUE(feed(encoder, signal, {300, false}));
  EXPECT_EQ(encoder.get_verify_state(), StreamDecoderState::SEARCH_FOR_FRAME_SYNC);
  EXPECT_EQ(encoder.get_verify_mismatch(), VerifyMismatch{});
  EXPECT_TRUE(encoder.finish());
  EXPECT_EQ(encoder.get_verify_mismatch(), VerifyMismatch{});
  EXPECT_EQ(recorder.frame_count(), 4u);
}

TEST(StreamEncoderVerify, TheSampleEstimateDoesNotStopTheVerifyDecoder) {
  const Channels signal = make_signal(SignalKind::noise, 2, 16, 5000);
  EncoderConfig config;
  config.verify = true;
  config.total_samples_estimate = 1000;  // short of what comes
  const Encoding encoded = encode(signal, config, {1000, true});
  EXPECT_TRUE(encoded.encoded);
  EXPECT_TRUE(encoded.finished) << name_of(StreamEncoderStateString, encoded.finish_state);
  const Bytes& written_info = encoded.recorder.pieces[1].bytes;
  EXPECT_EQ(written_info[21], 1000 & 0xFF);  // the estimate is what was written
  EXPECT_EQ(written_info[20], 1000 >> 8);
  ASSERT_EQ(encoded.recorder.final_blocks.size(), 1u);
  EXPECT_EQ(std::get<StreamInfo>(encoded.recorder.final_blocks[0].data).total_samples, 5000u);
}

TEST(StreamEncoderVerify, ASampleOutsideTheWidthIsRefusedBeforeTheVerifierSeesIt) {
  // Cut to the width, the sample would be a mismatch of its frame; it never gets that far.
  Channels signal = make_signal(SignalKind::noise, 1, 8, 3000);
  signal[0][1152 + 100] = 300;
  StreamEncoder encoder;
  configure(encoder, verbatim_only(8));
  Recorder recorder;
  recorder.attach(encoder);
  ASSERT_EQ(encoder.init(), S::OK);
  EXPECT_FALSE(feed(encoder, signal, {}));
  EXPECT_EQ(encoder.get_state(), S::SAMPLE_OUT_OF_RANGE);
  EXPECT_STREQ(encoder.get_state_string(), "VELK__STREAM_ENCODER_SAMPLE_OUT_OF_RANGE");
  EXPECT_EQ(encoder.get_verify_mismatch(), VerifyMismatch{});
  EXPECT_EQ(recorder.frame_count(), 0u);  // nothing of the call was taken
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), S::SAMPLE_OUT_OF_RANGE);
  EXPECT_TRUE(recorder.final_blocks.empty());
}

// ---- the verifier fed what a write callback passed on ----

struct Transit {
  Channels signal;
  std::vector<Piece> pieces;  // as the write callback passed them on
};

// Encodes 3 frames of stereo noise; `damage` may change the bytes of each piece in transit.
Transit encode_in_transit(const std::function<void(Piece&)>& damage) {
  Transit transit;
  transit.signal = make_signal(SignalKind::noise, 2, 16, 3 * 1152);
  const Encoding encoded = encode(transit.signal, EncoderConfig{}, {}, [&](Piece& piece) {
    damage(piece);
    return StreamEncoderWriteStatus::OK;
  });
  transit.pieces = encoded.recorder.pieces;
  return transit;
}

// Verifies the pieces as the encoder would; returns the result of the first piece that fails
// (or OK) and the number of frames that passed.
std::pair<Result, unsigned> verify_pieces(EncoderVerifier& verifier, const Transit& transit) {
  const std::uint32_t b = 1152;
  EXPECT_EQ(verifier.start(2, b), Result::OK);
  verifier.expect_marker();
  for (std::size_t i = 1; i < transit.pieces.size(); ++i) {
    const Piece& piece = transit.pieces[i];
    if (piece.samples == 0) {
      const Result result = verifier.check_metadata(piece.bytes);
      if (result != Result::OK) return {result, 0};
      continue;
    }
    std::vector<const std::int32_t*> channels;
    for (const auto& channel : transit.signal) channels.push_back(channel.data());
    EXPECT_TRUE(verifier.append(channels, std::size_t{piece.frame} * b, piece.samples));
    const Result result = verifier.check_frame(piece.bytes, piece.samples, piece.frame, std::uint64_t{piece.frame} * b);
    if (result != Result::OK) return {result, piece.frame};
  }
  return {Result::OK, 3};
}

TEST(StreamEncoderVerify, UndamagedPiecesPass) {
  const Transit transit = encode_in_transit([](Piece&) {});
  EncoderVerifier verifier;
  EXPECT_EQ(verify_pieces(verifier, transit), std::make_pair(Result::OK, 3u));
  EXPECT_EQ(verifier.mismatch(), VerifyMismatch{});
}

TEST(StreamEncoderVerify, AByteDamagedInTransitIsAMismatchWithItsRecord) {
  const Transit transit = encode_in_transit([](Piece& piece) {
    if (piece.frame == 1 && piece.samples > 0) piece.bytes[piece.bytes.size() / 2] ^= 0x10;
  });
  EncoderVerifier verifier;
  EXPECT_EQ(verify_pieces(verifier, transit), std::make_pair(Result::MISMATCH, 1u));
  const VerifyMismatch& m = verifier.mismatch();
  EXPECT_EQ(m.frame_number, 1u);
  EXPECT_EQ(m.absolute_sample, 1152u + m.sample);
  ASSERT_LT(m.channel, 2u);
  ASSERT_LT(m.sample, 1152u);
  EXPECT_EQ(m.expected, transit.signal[m.channel][m.absolute_sample]);
  EXPECT_NE(m.got, m.expected);
}

TEST(StreamEncoderVerify, AFrameTheDecoderDoesNotDeliverIsAnError) {
  // A damaged header: the decoder skips the frame and looks for the next one.
  const Transit transit = encode_in_transit([](Piece& piece) {
    if (piece.frame == 2 && piece.samples > 0) piece.bytes[3] ^= 0x01;
  });
  EncoderVerifier verifier;
  EXPECT_EQ(verify_pieces(verifier, transit), std::make_pair(Result::DECODER_ERROR, 2u));
  EXPECT_EQ(verifier.mismatch(), VerifyMismatch{});

  // Nothing at all where a frame was due, or a frame where a metadata block was.
  const Transit good = encode_in_transit([](Piece&) {});
  ASSERT_EQ(verifier.start(2, 1152), Result::OK);
  verifier.expect_marker();
  ASSERT_EQ(verifier.check_metadata(good.pieces[1].bytes), Result::OK);
  ASSERT_EQ(verifier.check_metadata(good.pieces[2].bytes), Result::OK);
  EXPECT_EQ(verifier.check_frame({}, 1152, 0, 0), Result::DECODER_ERROR);
  ASSERT_EQ(verifier.start(2, 1152), Result::OK);
  verifier.expect_marker();
  ASSERT_EQ(verifier.check_metadata(good.pieces[1].bytes), Result::OK);
  ASSERT_EQ(verifier.check_metadata(good.pieces[2].bytes), Result::OK);
  EXPECT_EQ(verifier.check_metadata(good.pieces[3].bytes), Result::DECODER_ERROR);
}

TEST(StreamEncoderVerify, TheDecoderIsNotToldTheTotal) {
  // A STREAMINFO that gives a total makes a decoder stop there: fed as written, the pieces of
  // an encoding whose estimate fell short fail at the frame past it.
  Transit transit = encode_in_transit([](Piece&) {});
  transit.pieces[1].bytes[21] = 1152 & 0xFF;
  transit.pieces[1].bytes[20] = 1152 >> 8;
  EncoderVerifier verifier;
  EXPECT_EQ(verify_pieces(verifier, transit), std::make_pair(Result::DECODER_ERROR, 1u));
}

TEST(StreamEncoderVerify, TheFifoTakesNoMoreThanOneBlock) {
  EncoderVerifier verifier;
  ASSERT_EQ(verifier.start(1, 16), Result::OK);
  const std::vector<std::int32_t> samples(20, 5);
  const std::int32_t* channels[] = {samples.data()};
  EXPECT_TRUE(verifier.append(channels, 0, 10));
  EXPECT_FALSE(verifier.append(channels, 0, 7));
  EXPECT_FALSE(verifier.append_interleaved(samples, 7));
  EXPECT_TRUE(verifier.append_interleaved(samples, 6));
  EXPECT_FALSE(verifier.append(channels, 0, 1));
}

}  // namespace
}  // namespace velk::stream_encoder_test
