// Round trips through the OggStreamEncoder and OggStreamDecoder: every preset, width and
// channel count decodes to exactly its input with the input's MD5 signature, and the Ogg
// stream is right page by page: checksums, serial numbers, sequence numbers, the first and
// last page flags, granule positions that count the samples, and headers on pages of their own.
// The output also checks clean with oggz-validate.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "transports/ogg_test_support.h"
#include "velk/metadata.h"

namespace velk::ogg_test {
namespace {

using stream_encoder_test::Feed;
using stream_encoder_test::for_format;
using stream_encoder_test::make_signal;
using stream_encoder_test::md5_of;
using stream_encoder_test::preset;
using test::SignalKind;

struct Case {
  EncoderConfig config;
  SignalKind kind = SignalKind::music;
  std::size_t samples = 5000;
  Feed feed;
  std::int32_t serial_number = 0;
  std::size_t read_size = 0;
  // Borrowed, not owned: the array and its blocks must outlive each use of the case.
  std::span<StreamMetadata* const> metadata;
};

Case make_case(const EncoderConfig& config, SignalKind kind, std::size_t samples, Feed feed = {},
               std::int32_t serial_number = 0, std::size_t read_size = 0,
               std::span<StreamMetadata* const> metadata = {}) {
  Case c;
  c.config = config;
  c.kind = kind;
  c.samples = samples;
  c.feed = feed;
  c.serial_number = serial_number;
  c.read_size = read_size;
  c.metadata = metadata;
  return c;
}

std::string describe(const Case& c) {
  // The signal's name is looked up by the enum's value, so kSignalKindNames has to keep the order
  // of SignalKind.
  return c.config.name + ", " + std::string(test::kSignalKindNames[static_cast<unsigned>(c.kind)]) + ", " +
         std::to_string(c.config.bits_per_sample) + " bits, " + std::to_string(c.config.channels) + " channels, " +
         std::to_string(c.samples) + " samples, estimate " + std::to_string(c.config.total_samples_estimate) +
         ", serial " + std::to_string(c.serial_number) + ", reads of " + std::to_string(c.read_size);
}

// The pages of an encoded stream, checked against the encoding; returns the stream.
Bytes expect_right_pages(const OggEncoding& encoded, const Case& c, std::size_t header_packets) {
  const Bytes stream = encoded.stream();
  const auto pages = parse_pages(stream);
  // Everything below reads the pages, so it stops here. ADD_FAILURE with a return stands in for
  // ASSERT, which cannot be used in a function that returns a value.
  if (!pages || pages->empty()) {
    ADD_FAILURE() << "not a stream of whole Ogg pages";
    return stream;
  }
  for (std::size_t p = 0; p < pages->size(); ++p) {
    const Page& page = (*pages)[p];
    SCOPED_TRACE("page " + std::to_string(p));
    EXPECT_TRUE(page.checksum_ok);
    // The page field is unsigned, so a serial number of -1 is expected as 4294967295.
    EXPECT_EQ(page.serial_number, static_cast<std::uint32_t>(c.serial_number));
    EXPECT_EQ(page.sequence, p);
    // Comparing two truth values checks both directions: the flag is set on page 0 and clear on
    // the others. The last-page flag is checked the same way.
    EXPECT_EQ((page.flags & kFirstPage) != 0, p == 0);
    EXPECT_EQ((page.flags & kLastPage) != 0, p + 1 == pages->size());
  }
  // Every page goes out in two writes, header and body, with no samples.
  EXPECT_EQ(encoded.writes.size(), 2 * pages->size());
  for (const Write& write : encoded.writes) EXPECT_EQ(write.samples, 0u);

  const std::vector<Packet> packets = packets_of(*pages);
  // Rounded up, as a short last block is still a frame: 5000 samples in blocks of 1152 give 5
  // frames, the last of 392 samples. No samples give 0 frames.
  const std::size_t frames = (c.samples + c.config.blocksize - 1) / c.config.blocksize;
  // A stream without frames ends with an empty packet that carries the end-of-stream mark.
  EXPECT_EQ(packets.size(), 1 + header_packets + std::max<std::size_t>(frames, 1));
  // The failure is already recorded; returning keeps the indexing below inside the packet list.
  if (packets.size() < 1 + header_packets) return stream;
  const Bytes& first = packets[0].bytes;
  EXPECT_EQ(first.size(), 51u);
  // A shorter packet has failed the size check above, and its first 13 bytes could not be copied.
  if (first.size() >= 13) {
    // Bytes 7 and 8 hold the number of header packets after this one, high byte first: 3 of them
    // give 0, 3.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 13),
              (Bytes{0x7F, 'V', 'E', 'L', 'K', 1, 0, static_cast<std::uint8_t>(header_packets >> 8),
                     static_cast<std::uint8_t>(header_packets), 'v', 'E', 'l', 'K'}));
  }
  // Each header packet, and the first frame after them, starts a page of its own.
  for (std::size_t i = 1; i <= header_packets + 1 && i < packets.size(); ++i)
    EXPECT_GT(packets[i].first_page, packets[i - 1].last_page) << "packet " << i;

  // A page's granule position counts the samples up to the last packet ending on it.
  std::vector<std::int64_t> expected(pages->size(), -1);
  // Pages on which no packet ends keep the -1 set above. When several packets end on one page, the
  // later ones overwrite the earlier, so the last decides.
  for (std::size_t i = 0; i < packets.size(); ++i) {
    // Headers count as frame 0 and so give position 0. With one header packet, packet 2 is the
    // first with audio and gives frame 1, which is the number of frames complete at its end.
    const std::size_t frame = i < 1 + header_packets ? 0 : i - header_packets;
    // The cap serves the short last frame: 5 blocks of 1152 make 5760, but a signal of 5000 ends
    // at 5000. It also gives 0 for the empty packet of a stream without audio.
    expected[packets[i].last_page] = static_cast<std::int64_t>(std::min(frame * c.config.blocksize, c.samples));
  }
  for (std::size_t p = 0; p < pages->size(); ++p) EXPECT_EQ((*pages)[p].granule_position, expected[p]) << "page " << p;
  return stream;
}

// Encodes the case, checks the pages, decodes the stream and compares it with the signal. The case
// is taken by value because verify is switched on in it. The ASSERT checks return from this
// function only, so a calling test goes on to its next case.
void expect_round_trip(Case c) {
  SCOPED_TRACE(describe(c));
  const Channels signal = make_signal(c.kind, c.config.channels, c.config.bits_per_sample, c.samples);
  c.config.verify = true;
  const OggEncoding encoded = ogg_encode(signal, c.config, {c.serial_number, c.metadata, c.feed, nullptr});
  ASSERT_EQ(encoded.init_state, OggStreamEncoderState::OK);
  EXPECT_TRUE(encoded.encoded);
  ASSERT_TRUE(encoded.finished) << encoded.finish_state_string;
  ASSERT_EQ(encoded.final_infos.size(), 1u);
  const StreamInfo& final_info = encoded.final_infos[0];
  EXPECT_EQ(final_info.total_samples, c.samples);
  // The signature is computed from the input independently of the encoder, so it also shows that
  // the encoder was fed each sample.
  EXPECT_EQ(final_info.md5sum, md5_of(signal, c.config.bits_per_sample));

  // The encoder adds a comment block when it is given none: no blocks make 1 header packet and
  // padding alone makes 2, while padding, a seek table and a comment make 3.
  std::size_t header_packets = c.metadata.size() + 1;
  for (const StreamMetadata* block : c.metadata)
    if (block->type == MetadataType::VORBIS_COMMENT) header_packets = c.metadata.size();
  const Bytes stream = expect_right_pages(encoded, c, header_packets);

  // The decoder gets the case's own serial number and read size; a read size other than 0 makes
  // the input arrive in other portions.
  const OggDecoding decoded = ogg_decode(stream, {c.serial_number, c.read_size});
  EXPECT_TRUE(decoded.ok) << decoded.state_string;
  EXPECT_EQ(decoded.state, OggStreamDecoderState::END_OF_STREAM);
  EXPECT_TRUE(decoded.errors.empty());
  EXPECT_EQ(decoded.serial_number, c.serial_number);
  // Written forward only: the first packet keeps the estimate and no signature.
  ASSERT_TRUE(decoded.info.has_value());
  EXPECT_EQ(decoded.info->total_samples, c.config.total_samples_estimate);
  EXPECT_EQ(decoded.info->md5sum, Md5Digest{});
  // STREAMINFO is kept apart in info, so the recorded blocks match the header packets that follow
  // the first packet.
  EXPECT_EQ(decoded.blocks.size(), header_packets);
  if (c.samples > 0) {
    // Compared inside EXPECT_TRUE, so a mismatch prints this one message and not the sample
    // vectors.
    EXPECT_TRUE(decoded.samples == signal) << "decoded samples differ from the input";
    EXPECT_EQ(md5_of(decoded.samples, c.config.bits_per_sample), final_info.md5sum);
  } else {
    EXPECT_EQ(decoded.frames, 0u);
  }
}

class OggPresetRoundTrip : public testing::TestWithParam<int> {};

TEST_P(OggPresetRoundTrip, DecodesToTheInput) {
  const EncoderConfig base = preset(GetParam());
  // The negative parameter selects the preset named super_secret below, which gets shorter
  // signals.
  const bool heavy = GetParam() < 0;
  const std::size_t b = base.blocksize;
  // Ends on a partial block: with b = 1152, 6 * b + 333 is 7245 samples, so six full frames and
  // one of 333.
  expect_round_trip(
      make_case(for_format(base, 2, 16), SignalKind::music, heavy ? 2 * b + 100 : 6 * b + 333, {1000, false}));
  expect_round_trip(make_case(for_format(base, 1, 24), SignalKind::noise, 1500, {0, true}, 7));
  // Exactly one block, with no partial frame after it, fed in portions of 333 and read back with a
  // read size of 1. The serial number -1 sets all 32 bits of the page field.
  expect_round_trip(make_case(for_format(base, 2, 8), SignalKind::square, b, {333, true}, -1, 1));
  // Covers the largest positive serial number and an odd read size of 17, which does not line up
  // with page or packet boundaries.
  expect_round_trip(
      make_case(for_format(base, 5, 20), SignalKind::music, heavy ? 300 : 2 * b + 5, {512, false}, INT32_MAX, 17));
}

INSTANTIATE_TEST_SUITE_P(Levels, OggPresetRoundTrip, testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, -1),
                         [](const testing::TestParamInfo<int>& param) {
                           // Test names cannot contain a minus sign, so -1 needs a name of its
                           // own.
                           return param.param < 0 ? std::string("super_secret") : "level" + std::to_string(param.param);
                         });

TEST(OggRoundTrip, EveryChannelCountAndWidth) {
  // Eight channel counts by six widths make 48 round trips.
  for (unsigned channels = 1; channels <= 8; ++channels) {
    for (const unsigned bits : {4u, 8u, 12u, 16u, 20u, 24u}) {
      EncoderConfig config = for_format(preset(5), channels, bits);
      config.streamable_subset = false;
      config.blocksize = 576;
      // Lengths run from 1900 to 2600 samples, and none is a multiple of 576, so each stream ends
      // on a short frame: 1900 is three blocks and 172 samples. The serial number tells the
      // combinations apart, such as 3020 for 3 channels of 20 bits.
      expect_round_trip(make_case(config, SignalKind::music, 1800 + 100 * channels, {700, channels % 2 == 0},
                                  static_cast<std::int32_t>(channels * 1000 + bits)));
    }
  }
}

TEST(OggRoundTrip, AnyTotalEstimateEndsTheStreamOnItsLastPacket) {
  // Unknown, exact, and too large (as from a WAVE that ends early); the last page is marked
  // end of stream in every case.
  constexpr std::size_t kSamples = 4000;
  // 4000 samples in blocks of 1152 make four frames, the last of 544, whatever the estimate says.
  for (const std::uint64_t estimate : {std::uint64_t{0}, std::uint64_t{kSamples}, std::uint64_t{9999}}) {
    EncoderConfig config = for_format(preset(3), 2, 16);
    config.blocksize = 1152;
    config.total_samples_estimate = estimate;
    expect_round_trip(make_case(config, SignalKind::music, kSamples, {1152, false}));
  }
  // An estimate short of the audio: the mark still goes on the last packet, not on the one the
  // estimate names (a decoder stops at the STREAMINFO total, so only the pages are checked).
  EncoderConfig short_estimate = for_format(preset(3), 2, 16);
  short_estimate.total_samples_estimate = 1152;
  const OggEncoding encoded = ogg_encode(make_signal(SignalKind::music, 2, 16, kSamples), short_estimate);
  ASSERT_TRUE(encoded.finished);
  // The case only tells the checks the serial number, length and block size; these must agree with
  // the encode above, which used the default options. The 1 is the comment block the encoder adds.
  expect_right_pages(encoded, make_case(short_estimate, SignalKind::music, kSamples), 1);
}

TEST(OggRoundTrip, EndsOnABlockBoundaryOrWithoutAudio) {
  EncoderConfig config = for_format(preset(2), 2, 16);
  // The signal ends on a block boundary only while preset 2 keeps a block size that divides 3456,
  // such as 1152.
  expect_round_trip(make_case(config, SignalKind::sine, 3 * 1152, {1152, false}));  // nothing left for finish
  // Three packets are expected: the first one, the added comment and the empty packet that carries
  // the end mark.
  expect_round_trip(make_case(config, SignalKind::sine, 0));                        // only headers
}

TEST(OggRoundTrip, MetadataBlocksBecomePacketsCommentFirst) {
  auto padding = block_new(MetadataType::PADDING);
  padding->length = 300;
  auto seek_table = block_new(MetadataType::SEEKTABLE);
  // One real point at sample 0 and one placeholder, so both kinds pass through the encoder and
  // decoder.
  ASSERT_TRUE(seek_table_add_point(*seek_table, 0) && seek_table_add_placeholders(*seek_table, 1));
  auto comment = block_new(MetadataType::VORBIS_COMMENT);
  VorbisCommentEntry title;
  ASSERT_TRUE(comment_from_name_value(title, "TITLE", "Ogg") && comments_append(*comment, title, true));
  // Plain pointers into the blocks owned above, which have to stay alive through the round trip.
  // The comment is given last on purpose of the order: the caller need not put it first.
  StreamMetadata* blocks[] = {padding.get(), seek_table.get(), comment.get()};
  EncoderConfig config = for_format(preset(5), 2, 16);
  expect_round_trip(make_case(config, SignalKind::music, 6000, {}, 42, 0, blocks));
}

// ---- oggz-validate ----

bool have_oggz_validate() { return std::system("command -v oggz-validate >/dev/null 2>&1") == 0; }

TEST(OggValidate, EncodedStreamsCheckClean) {
  // A missing tool fails the test and does not skip it, so the outside check cannot drop out
  // unnoticed.
  ASSERT_TRUE(have_oggz_validate()) << "oggz-validate is missing: scripts/ensure-deps installs oggz-tools";
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "velk_ogg_validate";
  std::filesystem::create_directories(folder);

  auto padding = block_new(MetadataType::PADDING);
  padding->length = 5000;
  StreamMetadata* blocks[] = {padding.get()};
  struct Stream {
    std::string name;
    Case c;
  };
  EncoderConfig mono = for_format(preset(8), 1, 24);
  EncoderConfig known = for_format(preset(5), 2, 16);
  // The no_audio stream below uses this configuration too, so it announces 44100 samples and holds
  // none.
  known.total_samples_estimate = 44100;
  EncoderConfig eight = for_format(preset(0), 8, 8);
  const Stream streams[] = {
      {"stereo_unknown_total", make_case(for_format(preset(5), 2, 16), SignalKind::music, 30000)},
      {"stereo_known_total", make_case(known, SignalKind::music, 44100, {}, 1234567)},
      {"mono_24_padding", make_case(mono, SignalKind::noise, 9000, {}, -99, 0, blocks)},
      {"eight_channels", make_case(eight, SignalKind::music, 5000, {}, INT32_MIN)},
      {"no_audio", make_case(known, SignalKind::silence, 0, {}, 5)},
  };
  for (const Stream& s : streams) {
    SCOPED_TRACE(s.name);
    const Channels signal = make_signal(s.c.kind, s.c.config.channels, s.c.config.bits_per_sample, s.c.samples);
    const OggEncoding encoded = ogg_encode(signal, s.c.config, {s.c.serial_number, s.c.metadata, {}, nullptr});
    ASSERT_TRUE(encoded.finished) << encoded.finish_state_string;
    const std::filesystem::path file = folder / (s.name + ".ogg");
    {
      // The inner scope closes the file before the tool opens it; otherwise the last bytes could
      // still sit in the stream's buffer.
      const Bytes bytes = encoded.stream();
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The quotes keep a temporary path with spaces in one argument.
    const std::string command = "oggz-validate '" + file.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "oggz-validate refuses " << file;
  }
  // Reached after failed EXPECT checks as well, but not after a failed ASSERT, which leaves the
  // files written so far in the folder.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velk::ogg_test
