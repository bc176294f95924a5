// The OggSeekableStreamDecoder: its states, MD5 checking, and seeking. Every seek to a sample in
// the stream delivers the frame holding it cut to start exactly there, with the samples a full
// decode gives, whatever the stream: with or without a seek table, with frames much smaller than
// a page or larger than one, with or without a sample total, short or long. A seek ends after a
// bounded number of probes, also in damaged, cut, chained and multiplexed input, where it lands
// where a plain decode of the whole input goes on, telling the damage a plain decode tells.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "transports/ogg_layer_support.h"
#include "velk/metadata.h"

namespace velk::ogg_test {
namespace {

using stream_encoder_test::for_format;
using stream_encoder_test::make_signal;
using stream_encoder_test::md5_of;
using stream_encoder_test::preset;
using test::SignalKind;

// Probes of one seek, however long the stream: the proportional ones, a bisection down to the
// span scanned, and the first reading.
constexpr unsigned kMostSeeksPerSeek = 48;

struct StreamSpec {
  std::string name;
  SignalKind kind = SignalKind::music;
  unsigned channels = 2;
  unsigned bits = 16;
  unsigned blocksize = 1152;
  std::size_t samples = 0;
  std::uint32_t seek_points = 0;  // spread over the stream; 0: no SEEKTABLE
  bool forward_only = false;      // written by the OggStreamEncoder: no total, no signature
  bool sparse = false;            // six of every seven frames silent: bytes and samples diverge
};

void PrintTo(const StreamSpec& spec, std::ostream* out) { *out << spec.name; }

struct TestStream {
  Bytes bytes;
  Channels signal;
  std::uint64_t samples() const { return signal.empty() ? 0 : signal[0].size(); }
};

TestStream make_stream(const StreamSpec& spec) {
  TestStream result;
  result.signal = make_signal(spec.kind, spec.channels, spec.bits, spec.samples);
  if (spec.sparse) {
    for (auto& channel : result.signal)
      for (std::size_t i = 0; i < channel.size(); ++i)
        if ((i / spec.blocksize) % 7 != 3) channel[i] = 0;
  }
  EncoderConfig config = for_format(preset(5), spec.channels, spec.bits);
  config.streamable_subset = false;
  config.blocksize = spec.blocksize;
  if (spec.forward_only) {
    const OggEncoding encoding = ogg_encode(result.signal, config);
    EXPECT_TRUE(encoding.finished) << spec.name;
    result.bytes = encoding.stream();
    return result;
  }
  config.total_samples_estimate = spec.samples;
  auto table = block_new(MetadataType::SEEKTABLE);
  if (spec.seek_points > 0) {
    EXPECT_TRUE(seek_table_add_spaced_points(*table, spec.seek_points, spec.samples));
  }
  StreamMetadata* blocks[] = {table.get()};
  SeekableOptions options;
  if (spec.seek_points > 0) options.metadata = blocks;
  const SeekableEncoding encoding = seekable_encode(result.signal, config, options);
  EXPECT_TRUE(encoding.finished) << spec.name << ": " << encoding.finish_state_string;
  result.bytes = encoding.output.bytes;
  return result;
}

std::vector<std::uint64_t> targets_for(std::uint64_t samples, unsigned blocksize) {
  std::vector<std::uint64_t> targets = {0,           1,           blocksize - 1u, blocksize, blocksize + 1u,
                                        samples / 2, samples - 2, samples - 1};
  std::uint64_t state = 12345;
  for (int i = 0; i < 12; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    targets.push_back((state >> 33) % samples);
  }
  return targets;
}

// Seeks to `target` and decodes `frames_after` frames more: the first frame starts at the
// target, the others follow it, and all hold the samples of the signal. True when the seek
// succeeded.
bool seek_and_check(SeekHarness& h, const Channels& signal, std::uint64_t target, int frames_after = 2) {
  h.frames.clear();
  const unsigned seeks_before = h.input.seeks;
  const bool sought = h.decoder.seek_to_sample(target);
  EXPECT_LE(h.input.seeks - seeks_before, kMostSeeksPerSeek) << "target " << target;
  if (!sought) return false;
  EXPECT_EQ(h.decoder.get_state(), OggSeekableStreamDecoderState::OK);
  for (int i = 0; i < frames_after; ++i) EXPECT_TRUE(h.decoder.decode_next());
  if (h.frames.empty()) {
    ADD_FAILURE() << "target " << target << ": no frame delivered";
    return true;
  }
  EXPECT_EQ(h.frames[0].first_sample, target);
  std::uint64_t next = target;
  for (const DeliveredFrame& frame : h.frames) {
    EXPECT_EQ(frame.first_sample, next) << "target " << target;
    EXPECT_TRUE(matches_signal(frame, signal)) << "target " << target << ", frame at " << frame.first_sample;
    next = frame.first_sample + frame.blocksize;
  }
  return true;
}

class OggSeek : public testing::TestWithParam<StreamSpec> {};

TEST_P(OggSeek, EverySampleSoughtIsTheOneAFullDecodeGives) {
  const StreamSpec& spec = GetParam();
  const TestStream stream = make_stream(spec);

  // A full decode first: the samples are the signal's, and the signature agrees.
  {
    SeekHarness full(stream.bytes, true);
    ASSERT_EQ(full.decoder.init(), OggSeekableStreamDecoderState::OK);
    EXPECT_TRUE(full.decoder.decode_metadata() && full.decoder.decode_all());
    EXPECT_TRUE(full.samples() == stream.signal);
    EXPECT_TRUE(full.errors.empty());
    EXPECT_TRUE(full.decoder.finish());
  }

  SeekHarness h(stream.bytes, true);
  ASSERT_EQ(h.decoder.init(), OggSeekableStreamDecoderState::OK);
  ASSERT_TRUE(h.decoder.decode_metadata());
  for (const std::uint64_t target : targets_for(stream.samples(), spec.blocksize))
    EXPECT_TRUE(seek_and_check(h, stream.signal, target))
        << "target " << target << ": " << h.decoder.get_state_string();
  // The metadata read again by every seek was delivered once only, and errors met while
  // seeking go nowhere.
  EXPECT_EQ(h.blocks.size(), 1u);
  EXPECT_TRUE(h.errors.empty());
  EXPECT_TRUE(h.decoder.finish());  // nothing is checked after a seek
}

INSTANTIATE_TEST_SUITE_P(
    Streams, OggSeek,
    testing::Values(StreamSpec{"music_with_seek_table", SignalKind::music, 2, 16, 1152, 300000, 30},
                    StreamSpec{"music_without_seek_table", SignalKind::music, 2, 16, 1152, 300000},
                    StreamSpec{"mostly_silent", SignalKind::noise, 2, 16, 576, 600000, 0, false, true},
                    StreamSpec{"frames_larger_than_a_page", SignalKind::noise, 8, 24, 4096, 40000, 4},
                    StreamSpec{"no_total_no_signature", SignalKind::music, 1, 16, 1152, 200000, 0, true},
                    StreamSpec{"shorter_than_a_scan", SignalKind::music, 2, 16, 192, 3000}),
    [](const testing::TestParamInfo<StreamSpec>& param) { return param.param.name; });

TEST(OggSeekableStreamDecoder, StateNames) {
  EXPECT_EQ(OggSeekableStreamDecoderStateString.size(), 10u);
  EXPECT_STREQ(name_of(OggSeekableStreamDecoderStateString, OggSeekableStreamDecoderState::SEEKING),
               "OggVELK__SEEKABLE_STREAM_DECODER_SEEKING");
  EXPECT_STREQ(name_of(OggSeekableStreamDecoderStateString, OggSeekableStreamDecoderState::SEEK_ERROR),
               "OggVELK__SEEKABLE_STREAM_DECODER_SEEK_ERROR");
  EXPECT_STREQ(name_of(OggSeekableStreamDecoderStateString, OggSeekableStreamDecoderState::UNINITIALIZED),
               "OggVELK__SEEKABLE_STREAM_DECODER_UNINITIALIZED");
  EXPECT_STREQ(name_of(OggSeekableStreamDecoderReadStatusString, OggSeekableStreamDecoderReadStatus::ERROR),
               "OggVELK__SEEKABLE_STREAM_DECODER_READ_STATUS_ERROR");
  EXPECT_STREQ(name_of(OggSeekableStreamDecoderSeekStatusString, OggSeekableStreamDecoderSeekStatus::OK),
               "OggVELK__SEEKABLE_STREAM_DECODER_SEEK_STATUS_OK");
  EXPECT_STREQ(name_of(OggSeekableStreamDecoderTellStatusString, OggSeekableStreamDecoderTellStatus::ERROR),
               "OggVELK__SEEKABLE_STREAM_DECODER_TELL_STATUS_ERROR");
  EXPECT_STREQ(name_of(OggSeekableStreamDecoderLengthStatusString, OggSeekableStreamDecoderLengthStatus::ERROR),
               "OggVELK__SEEKABLE_STREAM_DECODER_LENGTH_STATUS_ERROR");
}

TEST(OggSeekableStreamDecoder, LifeCycleAndFilter) {
  const TestStream stream = make_stream({"short", SignalKind::music, 2, 16, 576, 5000, 4});
  OggSeekableStreamDecoder bare;
  EXPECT_EQ(bare.init(), OggSeekableStreamDecoderState::INVALID_CALLBACK);
  EXPECT_STREQ(bare.get_missing_callback(), "read callback");
  EXPECT_TRUE(bare.finish());
  EXPECT_FALSE(bare.seek_to_sample(0));

  // With SEEKTABLE asked for both blocks come, once; setters refuse once initialised.
  SeekHarness h(stream.bytes, false, 0);
  EXPECT_TRUE(h.decoder.respond_to_type(MetadataType::SEEKTABLE));
  ASSERT_EQ(h.decoder.init(), OggSeekableStreamDecoderState::OK);
  EXPECT_FALSE(h.decoder.set_md5_check(true));
  EXPECT_FALSE(h.decoder.set_serial_number(5));
  EXPECT_FALSE(h.decoder.respond_to_all());
  EXPECT_EQ(h.decoder.init(), OggSeekableStreamDecoderState::ALREADY_INITIALIZED);
  EXPECT_TRUE(h.decoder.finish());

  SeekHarness again(stream.bytes, false, 0);
  EXPECT_TRUE(again.decoder.respond_to_type(MetadataType::SEEKTABLE));
  ASSERT_EQ(again.decoder.init(), OggSeekableStreamDecoderState::OK);
  EXPECT_TRUE(again.decoder.decode_metadata());
  EXPECT_TRUE(seek_and_check(again, stream.signal, 3000));
  EXPECT_TRUE(again.decoder.decode_all());
  EXPECT_EQ(again.decoder.get_state(), OggSeekableStreamDecoderState::OK);
  EXPECT_TRUE(again.decoder.decode_next());
  EXPECT_EQ(again.decoder.get_state(), OggSeekableStreamDecoderState::END_OF_STREAM);
  EXPECT_EQ(again.blocks, (std::vector<MetadataType>{MetadataType::STREAMINFO, MetadataType::SEEKTABLE}));

  // Another serial number than the stream's finds nothing.
  SeekHarness other(stream.bytes, false, 1);
  ASSERT_EQ(other.decoder.init(), OggSeekableStreamDecoderState::OK);
  EXPECT_FALSE(other.decoder.decode_metadata());
  EXPECT_FALSE(other.info.has_value());
  EXPECT_FALSE(other.decoder.seek_to_sample(0));
  EXPECT_TRUE(other.frames.empty());
}

TEST(OggSeekableStreamDecoder, SeekingToTheTotalOrPastTheEndFailsAndLeavesItUsable) {
  const StreamSpec specs[] = {{"known total", SignalKind::music, 2, 16, 1152, 50000},
                              {"no total", SignalKind::music, 2, 16, 1152, 50000, 0, true}};
  for (const StreamSpec& spec : specs) {
    SCOPED_TRACE(spec.name);
    const TestStream stream = make_stream(spec);
    SeekHarness h(stream.bytes);
    ASSERT_EQ(h.decoder.init(), OggSeekableStreamDecoderState::OK);
    ASSERT_TRUE(h.decoder.decode_metadata());
    for (const std::uint64_t target : {std::uint64_t{50000}, std::uint64_t{50001}, std::uint64_t{1} << 40}) {
      EXPECT_FALSE(seek_and_check(h, stream.signal, target)) << target;
      EXPECT_EQ(h.decoder.get_state(), OggSeekableStreamDecoderState::SEEK_ERROR);
      EXPECT_STREQ(h.decoder.get_state_string(), "OggVELK__SEEKABLE_STREAM_DECODER_SEEK_ERROR");
    }
    EXPECT_TRUE(seek_and_check(h, stream.signal, 0));
    EXPECT_TRUE(seek_and_check(h, stream.signal, 49999));
  }
}

TEST(OggSeekableStreamDecoder, TheSignatureIsCheckedOnlyWithoutASeek) {
  const TestStream stream = make_stream({"stereo", SignalKind::music, 2, 16, 1152, 20000});
  const auto decode_all = [](const Bytes& bytes, bool seek_first) {
    SeekHarness h(bytes, true);
    EXPECT_EQ(h.decoder.init(), OggSeekableStreamDecoderState::OK);
    EXPECT_TRUE(h.decoder.decode_metadata());
    if (seek_first) {
      EXPECT_TRUE(h.decoder.seek_to_sample(100));
    }
    EXPECT_TRUE(h.decoder.decode_all());
    return h.decoder.finish();
  };
  EXPECT_TRUE(decode_all(stream.bytes, false));
  // Another signature in the first packet, its page sealed again.
  Bytes altered = stream.bytes;
  auto pages = parse_pages(altered).value();
  altered[pages[0].offset + 27 + 1 + 35] ^= 0x01;
  reseal(altered, pages[0]);
  EXPECT_FALSE(decode_all(altered, false));
  EXPECT_TRUE(decode_all(altered, true));
  // A stream written forward only has no signature to disagree with.
  const TestStream forward = make_stream({"forward", SignalKind::music, 2, 16, 1152, 20000, 0, true});
  EXPECT_TRUE(decode_all(forward.bytes, false));
}

TEST(OggSeekableStreamDecoder, FailingCallbacksNameTheirFailure) {
  const TestStream stream = make_stream({"stereo", SignalKind::music, 2, 16, 1152, 20000});
  struct Case {
    std::string name;
    std::function<void(MemoryInput&)> breaks;
    OggSeekableStreamDecoderState state;
  };
  const Case cases[] = {
      {"length", [](MemoryInput& in) { in.fail_length = true; }, OggSeekableStreamDecoderState::SEEK_ERROR},
      {"seek", [](MemoryInput& in) { in.fail_seeks = true; }, OggSeekableStreamDecoderState::SEEK_ERROR},
      {"read", [](MemoryInput& in) { in.fail_reads = true; }, OggSeekableStreamDecoderState::READ_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeekHarness h(stream.bytes);
    ASSERT_EQ(h.decoder.init(), OggSeekableStreamDecoderState::OK);
    ASSERT_TRUE(h.decoder.decode_metadata());
    c.breaks(h.input);
    EXPECT_FALSE(h.decoder.seek_to_sample(10000));
    EXPECT_EQ(h.decoder.get_state(), c.state);
    EXPECT_TRUE(h.decoder.finish());
  }
  // A read error while decoding is one too.
  SeekHarness h(stream.bytes);
  ASSERT_EQ(h.decoder.init(), OggSeekableStreamDecoderState::OK);
  h.input.fail_reads = true;
  EXPECT_FALSE(h.decoder.decode_metadata());
  EXPECT_EQ(h.decoder.get_state(), OggSeekableStreamDecoderState::READ_ERROR);
}

// True when `frame` holds the samples of `source` from its first sample on.
bool same_samples(const DeliveredFrame& frame, const DeliveredFrame& source) {
  if (frame.samples.size() != source.samples.size() || frame.first_sample < source.first_sample ||
      frame.first_sample + frame.blocksize != source.first_sample + source.blocksize)
    return false;
  const auto skip = static_cast<std::ptrdiff_t>(frame.first_sample - source.first_sample);
  for (std::size_t c = 0; c < frame.samples.size(); ++c)
    if (!std::equal(frame.samples[c].begin(), frame.samples[c].end(), source.samples[c].begin() + skip)) return false;
  return true;
}

// 61 targets over the whole stream and some in the damage, each sought and compared with a
// plain decode of the whole input: a seek lands on the target when the plain decode has it, with the same samples; when
// damage cost it, the seek reports errors and lands on the frame the plain decode goes on with,
// or at the end when none follows; otherwise it fails with SEEK_ERROR. The errors a seek
// reports are the damage only, which the plain decode reports too. Every seek takes a bounded
// number of probes. Returns how many landed exactly.
std::size_t seek_everywhere(const Bytes& bytes, const Channels& signal, std::uint64_t samples) {
  SeekHarness plain(bytes);
  EXPECT_EQ(plain.decoder.init(), OggSeekableStreamDecoderState::OK);
  (void)(plain.decoder.decode_metadata() && plain.decoder.decode_all());  // damaged input: failing is one outcome
  std::size_t intact = 0;
  for (const DeliveredFrame& frame : plain.frames) intact += matches_signal(frame, signal) ? 1 : 0;
  // Only frames damaged inside a page that kept its checksum come out other than encoded.
  EXPECT_GE(intact + 1, plain.frames.size());

  SeekHarness h(bytes);
  EXPECT_EQ(h.decoder.init(), OggSeekableStreamDecoderState::OK);
  (void)h.decoder.decode_metadata();  // damaged input: failing is one outcome
  // Besides the grid, targets in every damaged frame and in every gap the damage left.
  std::vector<std::uint64_t> targets;
  for (std::uint64_t i = 0; i < 61; ++i) targets.push_back(samples * i / 61);
  std::uint64_t expected_next = 0;
  for (const DeliveredFrame& frame : plain.frames) {
    if (!matches_signal(frame, signal)) targets.push_back(frame.first_sample + 1);
    if (frame.first_sample > expected_next) targets.push_back(expected_next + 1);
    expected_next = frame.first_sample + frame.blocksize;
  }
  if (expected_next < samples) targets.push_back(expected_next + 1);
  std::size_t exact = 0;
  for (const std::uint64_t target : targets) {
    SCOPED_TRACE("target " + std::to_string(target));
    const DeliveredFrame* holding = nullptr;
    const DeliveredFrame* following = nullptr;
    for (const DeliveredFrame& frame : plain.frames) {
      if (frame.first_sample <= target && target < frame.first_sample + frame.blocksize) holding = &frame;
      if (frame.first_sample > target && following == nullptr) following = &frame;
    }
    h.frames.clear();
    const std::size_t errors_before = h.errors.size();
    const unsigned seeks_before = h.input.seeks;
    const bool sought = h.decoder.seek_to_sample(target);
    EXPECT_LE(h.input.seeks - seeks_before, kMostSeeksPerSeek);
    for (std::size_t e = errors_before; e < h.errors.size(); ++e)
      EXPECT_NE(std::find(plain.errors.begin(), plain.errors.end(), h.errors[e]), plain.errors.end());
    const bool told_errors = h.errors.size() > errors_before;
    if (holding != nullptr) {
      EXPECT_TRUE(sought) << h.decoder.get_state_string();
      if (h.frames.empty()) {
        ADD_FAILURE() << "nothing delivered";
        continue;
      }
      EXPECT_EQ(h.frames[0].first_sample, target);
      EXPECT_TRUE(same_samples(h.frames[0], *holding));
      // Errors only for a frame damaged itself.
      EXPECT_EQ(told_errors, !matches_signal(*holding, signal));
      ++exact;
    } else if (!sought) {
      // Without a stream to read the metadata of, the stream decoder fails first.
      EXPECT_EQ(h.decoder.get_state(), plain.info ? OggSeekableStreamDecoderState::SEEK_ERROR
                                                  : OggSeekableStreamDecoderState::STREAM_DECODER_ERROR)
          << h.decoder.get_state_string();
    } else if (following != nullptr) {
      EXPECT_TRUE(told_errors);
      if (h.frames.empty()) {
        ADD_FAILURE() << "nothing delivered";
        continue;
      }
      EXPECT_EQ(h.frames[0].first_sample, following->first_sample);
      EXPECT_TRUE(same_samples(h.frames[0], *following));
    } else {
      EXPECT_TRUE(told_errors);
      EXPECT_EQ(h.decoder.get_state(), OggSeekableStreamDecoderState::END_OF_STREAM);
      EXPECT_TRUE(h.frames.empty());
    }
  }
  EXPECT_TRUE(h.decoder.finish());
  return exact;
}

TEST(OggSeekableStreamDecoder, SeeksInDamagedInputMeetWhatAPlainDecodeMeets) {
  const TestStream stream = make_stream({"music", SignalKind::music, 2, 16, 576, 200000});
  const auto pages = parse_pages(stream.bytes).value();
  ASSERT_GT(pages.size(), 20u);
  std::vector<Page> missing = pages;
  missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(pages.size() / 2));
  Bytes damaged = stream.bytes;
  const Page& middle = pages[pages.size() / 3];
  damaged[middle.offset + middle.raw.size() / 2] ^= 0x40;
  // A frame damaged inside a page whose checksum was made right again: only the frame's own
  // checks see it.
  Bytes sealed = stream.bytes;
  const Page& other = pages[2 * pages.size() / 3];
  sealed[other.offset + other.raw.size() / 2] ^= 0x40;
  reseal(sealed, other);
  const Bytes cut(stream.bytes.begin(),
                  stream.bytes.begin() + static_cast<std::ptrdiff_t>(stream.bytes.size() * 3 / 4));
  Bytes junk = stream.bytes;
  for (std::size_t i = junk.size() / 2; i < junk.size(); i += 97) junk[i] = static_cast<std::uint8_t>(i);

  const struct {
    const char* name;
    Bytes bytes;
    std::size_t least_landed;  // of the targets far from the damage
  } inputs[] = {{"a page missing", join(missing), 55},
                {"a page damaged", damaged, 55},
                {"a frame damaged in a sealed page", sealed, 60},
                {"cut", cut, 42},
                {"junk in the second half", junk, 28}};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    EXPECT_GE(seek_everywhere(input.bytes, stream.signal, stream.samples()), input.least_landed);
  }
  // Input that is no Ogg at all fails every seek.
  EXPECT_EQ(seek_everywhere(Bytes(200000, 0x4F), stream.signal, stream.samples()), 0u);
}

TEST(OggSeekableStreamDecoder, OtherLogicalStreamsAreSkippedWhileSeeking) {
  const TestStream first = make_stream({"first", SignalKind::music, 2, 16, 576, 100000});
  EncoderConfig config = for_format(preset(2), 1, 16);
  const OggEncoding other = ogg_encode(make_signal(SignalKind::noise, 1, 16, 80000, 9), config, {99, {}, {}, nullptr});
  const auto a = parse_pages(first.bytes).value();
  const auto b = parse_pages(other.stream()).value();

  // Multiplexed: both first pages, then the pages in turn.
  std::vector<Page> multiplexed = {a[0], b[0]};
  for (std::size_t i = 1; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size()) multiplexed.push_back(a[i]);
    if (i < b.size()) multiplexed.push_back(b[i]);
  }
  // Chained: another stream after the end of the first.
  Bytes chained = first.bytes;
  const Bytes second = other.stream();
  chained.insert(chained.end(), second.begin(), second.end());

  for (const auto& [name, bytes] : {std::pair<const char*, Bytes>{"multiplexed", join(multiplexed)},
                                    std::pair<const char*, Bytes>{"chained", chained}}) {
    SCOPED_TRACE(name);
    SeekHarness full(bytes, true);
    ASSERT_EQ(full.decoder.init(), OggSeekableStreamDecoderState::OK);
    EXPECT_TRUE(full.decoder.decode_metadata() && full.decoder.decode_all());
    EXPECT_TRUE(full.samples() == first.signal);
    EXPECT_TRUE(full.decoder.finish());
    EXPECT_EQ(seek_everywhere(bytes, first.signal, first.samples()), 61u);
  }
}

}  // namespace
}  // namespace velk::ogg_test
