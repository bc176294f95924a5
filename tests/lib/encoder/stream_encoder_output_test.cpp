// The bytes the encoder writes are fixed by its choices, and changes that only make it faster
// must leave every byte alone. Each case below encodes a generated signal with one preset and
// compares the MD5 of the finished stream with the digest recorded from the encoder before its
// speed work; a difference means the encoding itself changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "encoder/stream_encoder_support.h"

namespace velk::stream_encoder_test {
namespace {

// One row of the table: the preset level, the format and signal to encode, and the expected MD5 as
// 32 lowercase hex digits.
struct Case {
  int level;
  unsigned channels;
  unsigned bits;
  test::SignalKind kind;
  const char* digest;
};

// Writes two lowercase digits per byte, leading zero included, so the text can be compared
// directly with the literals in the table. A byte of 10 becomes "0a".
std::string hex(const Md5Digest& digest) {
  std::string text;
  // Two digits and the terminating null that snprintf adds.
  char byte[3];
  for (const std::uint8_t b : digest) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    text += byte;
  }
  return text;
}

// Hashes the encoded bytes in a single update. This is separate from the signature inside the
// stream, which covers the input samples.
Md5Digest md5_of_bytes(const Bytes& bytes) {
  Md5Context context;
  md5_init(context);
  md5_update(context, bytes);
  return md5_final(context);
}

// Each level from 0 to 8 runs the same four combinations of format and signal. The digests depend
// on the generated samples as much as on the encoder, so a change to the signal generator, the
// seed or the sample count also breaks them.
TEST(StreamEncoderOutput, BytesMatchTheDigestsRecordedBeforeTheSpeedWork) {
  using test::SignalKind;
  // Equal digests in different rows mean that those presets wrote the same bytes for that signal,
  // as levels 7 and 8 do for 16-bit stereo music. A change that should affect only one level can
  // therefore be checked against its neighbours.
  const Case cases[] = {
      {0, 2, 16, SignalKind::music, "3cb5fdef6625e8d9818311407b192f85"},
      {0, 1, 8, SignalKind::sine, "a06f2916aaedea11b7ea7c92ae23524a"},
      {0, 6, 24, SignalKind::music, "2c88fcb360d806a753d11a420b5af6f3"},
      {0, 2, 24, SignalKind::noise, "a6b425717afcbff30a1ba7f5a515c63e"},
      {1, 2, 16, SignalKind::music, "db9f61600520b357b7058e71dd9ee483"},
      {1, 1, 8, SignalKind::sine, "a06f2916aaedea11b7ea7c92ae23524a"},
      {1, 6, 24, SignalKind::music, "2c88fcb360d806a753d11a420b5af6f3"},
      {1, 2, 24, SignalKind::noise, "a6b425717afcbff30a1ba7f5a515c63e"},
      {2, 2, 16, SignalKind::music, "95eee3a3c32e629a4617f6da677f13a2"},
      {2, 1, 8, SignalKind::sine, "735e4daa368fb0d2c9c1dd359f77586a"},
      {2, 6, 24, SignalKind::music, "5ddc81a67eb711772145601a4afa1fb8"},
      {2, 2, 24, SignalKind::noise, "a6b425717afcbff30a1ba7f5a515c63e"},
      {3, 2, 16, SignalKind::music, "5fac409b8d650120632390cc1f4511cf"},
      {3, 1, 8, SignalKind::sine, "0b3aea9618256360489e08c5ce092d0e"},
      {3, 6, 24, SignalKind::music, "6598d78784cbbc695b6ad7033b5c8c7b"},
      {3, 2, 24, SignalKind::noise, "2ece558c4885981d6f83be9f38a15430"},
      {4, 2, 16, SignalKind::music, "84a0242e1e95845f76f880bda0893e6c"},
      {4, 1, 8, SignalKind::sine, "0b3aea9618256360489e08c5ce092d0e"},
      {4, 6, 24, SignalKind::music, "6598d78784cbbc695b6ad7033b5c8c7b"},
      {4, 2, 24, SignalKind::noise, "2ece558c4885981d6f83be9f38a15430"},
      {5, 2, 16, SignalKind::music, "7c937fe6bc4d31cb6c67b2646da9bf89"},
      {5, 1, 8, SignalKind::sine, "0b3aea9618256360489e08c5ce092d0e"},
      {5, 6, 24, SignalKind::music, "6598d78784cbbc695b6ad7033b5c8c7b"},
      {5, 2, 24, SignalKind::noise, "2ece558c4885981d6f83be9f38a15430"},
      {6, 2, 16, SignalKind::music, "a69c28153a8d897ff7ef9bc7b28a85dd"},
      {6, 1, 8, SignalKind::sine, "d80a9c9bce7806a0203a0519cae0fc46"},
      {6, 6, 24, SignalKind::music, "6c03de632a6d64ef33e81a01865468a3"},
      {6, 2, 24, SignalKind::noise, "2ece558c4885981d6f83be9f38a15430"},
      {7, 2, 16, SignalKind::music, "85e465e2eb0eff1a984a6d0067948af4"},
      {7, 1, 8, SignalKind::sine, "d80a9c9bce7806a0203a0519cae0fc46"},
      {7, 6, 24, SignalKind::music, "2b8946c10b0d2c74d8db05167f961013"},
      {7, 2, 24, SignalKind::noise, "2ece558c4885981d6f83be9f38a15430"},
      {8, 2, 16, SignalKind::music, "85e465e2eb0eff1a984a6d0067948af4"},
      {8, 1, 8, SignalKind::sine, "d80a9c9bce7806a0203a0519cae0fc46"},
      {8, 6, 24, SignalKind::music, "f327e0d0e60bdfe64bd6d39c36dc9552"},
      {8, 2, 24, SignalKind::noise, "2ece558c4885981d6f83be9f38a15430"},
  };
  for (const Case& c : cases) {
    const EncoderConfig config = for_format(preset(c.level), c.channels, c.bits);
    // Three whole blocks and a short last one.
    const std::size_t samples = 3 * std::size_t{config.blocksize} + 777;
    // The seed is fixed at 3 for all rows; another seed would call for new digests.
    const Channels signal = make_signal(c.kind, c.channels, c.bits, samples, 3);
    const Encoding encoding = encode(signal, config, Feed{1000, false});
    // Ends the whole test at the first encode that does not finish, so later rows are not run. A
    // digest mismatch below is only recorded and the loop goes on, which shows every affected row
    // in one run.
    ASSERT_TRUE(encoding.finished) << config.name;
    EXPECT_EQ(hex(md5_of_bytes(encoding.recorder.completed_stream())), c.digest)
        << config.name << ", " << c.channels << " channels, " << c.bits << " bits, "
        << test::kSignalKindNames[static_cast<unsigned>(c.kind)];
  }
}

}  // namespace
}  // namespace velk::stream_encoder_test
