// The OggStreamEncoder as a codec object: its states and their names, settings passed to the
// stream encoder and restored by finish, the metadata order and header-packet count, and how
// a failure at each step shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "transports/ogg_test_support.h"
#include "velk/metadata.h"

namespace velk::ogg_test {
namespace {

using stream_encoder_test::for_format;
using stream_encoder_test::make_signal;
using stream_encoder_test::preset;
using test::SignalKind;

// finish drops the callbacks, so this has to run again before each new init. It must not run while
// the encoder is initialised, when the setters return false.
void set_callbacks(OggStreamEncoder& encoder) {
  EXPECT_TRUE(encoder.set_write_callback(
      [](std::span<const std::uint8_t>, std::uint32_t, std::uint32_t) { return StreamEncoderWriteStatus::OK; }));
  EXPECT_TRUE(encoder.set_metadata_callback([](const StreamMetadata&) {}));
}

TEST(OggStreamEncoder, StateNames) {
  EXPECT_EQ(OggStreamEncoderStateString.size(), 7u);
  EXPECT_STREQ(name_of(OggStreamEncoderStateString, OggStreamEncoderState::OK), "OggVELK__STREAM_ENCODER_OK");
  // As for the decoder, the whole enumerator name follows the prefix, hence the repeated words.
  EXPECT_STREQ(name_of(OggStreamEncoderStateString, OggStreamEncoderState::VELK_STREAM_ENCODER_ERROR),
               "OggVELK__STREAM_ENCODER_VELK_STREAM_ENCODER_ERROR");
  EXPECT_STREQ(name_of(OggStreamEncoderStateString, OggStreamEncoderState::UNINITIALIZED),
               "OggVELK__STREAM_ENCODER_UNINITIALIZED");
}

TEST(OggStreamEncoder, InitChecksAndTheStateNamed) {
  OggStreamEncoder encoder;
  EXPECT_EQ(encoder.get_state(), OggStreamEncoderState::UNINITIALIZED);
  EXPECT_TRUE(encoder.set_metadata_callback([](const StreamMetadata&) {}));
  EXPECT_EQ(encoder.init(), OggStreamEncoderState::INVALID_CALLBACK);
  EXPECT_STREQ(encoder.get_missing_callback(), "write callback");
  // Unlike the decoder's, this finish returns false after a failed init. The reason stays readable
  // through the finish state, which outlives the reset.
  EXPECT_FALSE(encoder.finish());
  EXPECT_STREQ(encoder.get_finish_state_string(), "OggVELK__STREAM_ENCODER_INVALID_CALLBACK");

  // A setting the stream encoder refuses at init is named by the stream encoder's state.
  set_callbacks(encoder);
  // The setter accepts 9 channels; the value is only judged at init, by the stream encoder.
  EXPECT_TRUE(encoder.set_channels(9));
  EXPECT_EQ(encoder.init(), OggStreamEncoderState::VELK_STREAM_ENCODER_ERROR);
  // While the state is VELK_STREAM_ENCODER_ERROR, the string comes from the stream encoder, so it
  // has no "Ogg" in front.
  EXPECT_STREQ(encoder.get_state_string(), "VELK__STREAM_ENCODER_INVALID_NUMBER_OF_CHANNELS");
  EXPECT_FALSE(encoder.finish());
  EXPECT_STREQ(encoder.get_finish_state_string(), "VELK__STREAM_ENCODER_INVALID_NUMBER_OF_CHANNELS");

  // finish has also dropped the 9 channels, so with the callbacks set anew the same object
  // initialises.
  set_callbacks(encoder);
  ASSERT_EQ(encoder.init(), OggStreamEncoderState::OK);
  EXPECT_EQ(encoder.get_inner_encoder_state(), StreamEncoderState::OK);
  EXPECT_EQ(encoder.init(), OggStreamEncoderState::ALREADY_INITIALIZED);
  // The refused second init is remembered: finish returns false, whereas the next test's single
  // init and finish succeed without any samples.
  EXPECT_FALSE(encoder.finish());
}

TEST(OggStreamEncoder, SettingsArePassedOnAndRestoredByFinish) {
  OggStreamEncoder encoder;
  EncoderConfig config = for_format(preset(8), 1, 24);
  config.streamable_subset = false;
  // Unusual values are chosen so that a setting which got lost on the way would show as a default.
  config.blocksize = 1000;
  config.qlp_coeff_precision = 12;
  config.total_samples_estimate = 123456;
  config.disable_fixed = true;
  configure(encoder, config);
  ASSERT_TRUE(encoder.set_serial_number(-77));
  EXPECT_EQ(encoder.get_serial_number(), -77);
  EXPECT_EQ(encoder.get_channels(), 1u);
  EXPECT_EQ(encoder.get_bits_per_sample(), 24u);
  EXPECT_EQ(encoder.get_blocksize(), 1000u);
  // This order, the exhaustive search and the partition order below are not set by hand above;
  // they come with the preset's config.
  EXPECT_EQ(encoder.get_max_lpc_order(), 12u);
  EXPECT_EQ(encoder.get_qlp_coeff_precision(), 12u);
  EXPECT_TRUE(encoder.get_exhaustive_model_search());
  EXPECT_FALSE(encoder.get_streamable_subset());
  EXPECT_EQ(encoder.get_max_partition_order(), 6u);
  EXPECT_EQ(encoder.get_total_samples_estimate(), 123456u);
  EXPECT_TRUE(encoder.get_disable_fixed_subframes());

  set_callbacks(encoder);
  ASSERT_EQ(encoder.init(), OggStreamEncoderState::OK);
  // Nothing is settable while initialised.
  EXPECT_FALSE(encoder.set_channels(2));
  EXPECT_FALSE(encoder.set_serial_number(1));
  EXPECT_FALSE(encoder.set_write_callback(nullptr));
  EXPECT_FALSE(encoder.set_metadata({}));
  EXPECT_EQ(encoder.get_channels(), 1u);
  EXPECT_TRUE(encoder.finish());
  // The finish states keep the outcome of the stream just closed, while the settings below are
  // already back at their defaults.
  EXPECT_EQ(encoder.get_finish_state(), OggStreamEncoderState::OK);
  EXPECT_EQ(encoder.get_inner_finish_state(), StreamEncoderState::OK);

  // An untouched stream encoder supplies the expected defaults, so the test need not repeat their
  // values.
  const StreamEncoder defaults;
  EXPECT_EQ(encoder.get_serial_number(), 0);
  EXPECT_EQ(encoder.get_channels(), defaults.get_channels());
  EXPECT_EQ(encoder.get_blocksize(), defaults.get_blocksize());
  EXPECT_EQ(encoder.get_total_samples_estimate(), 0u);
  EXPECT_FALSE(encoder.get_disable_fixed_subframes());
  EXPECT_EQ(encoder.init(), OggStreamEncoderState::INVALID_CALLBACK);  // the callbacks are gone too
  EXPECT_FALSE(encoder.finish());
  // An init that failed before the stream encoder was reached leaves no setting behind.
  EXPECT_TRUE(encoder.set_channels(5));
  EXPECT_EQ(encoder.init(), OggStreamEncoderState::INVALID_CALLBACK);
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_channels(), defaults.get_channels());
}

TEST(OggStreamEncoder, CommentGoesFirstAndEveryHeaderPacketIsCounted) {
  auto padding = block_new(MetadataType::PADDING);
  padding->length = 10;
  auto seek_table = block_new(MetadataType::SEEKTABLE);
  // One placeholder point keeps the seek table from being empty.
  ASSERT_TRUE(seek_table_add_placeholders(*seek_table, 1));
  auto comment = block_new(MetadataType::VORBIS_COMMENT);
  StreamMetadata* given[] = {padding.get(), seek_table.get(), comment.get()};
  StreamMetadata* without_comment[] = {padding.get(), seek_table.get()};

  // The span only refers to the pointer arrays above, which must live as long as the cases do.
  struct Case {
    std::span<StreamMetadata* const> blocks;
    std::vector<MetadataType> order;  // of the packets after the first
  };
  using T = MetadataType;
  // The cases are a comment given last, which moves to the front; no comment, so that the encoder
  // adds its own; and no blocks at all, which still yields a comment packet.
  for (const Case& c :
       {Case{given, {T::VORBIS_COMMENT, T::PADDING, T::SEEKTABLE}},
        Case{without_comment, {T::VORBIS_COMMENT, T::PADDING, T::SEEKTABLE}}, Case{{}, {T::VORBIS_COMMENT}}}) {
    SCOPED_TRACE(std::to_string(c.blocks.size()) + " blocks");
    const std::vector<StreamMetadata*> before(c.blocks.begin(), c.blocks.end());
    OggStreamEncoder encoder;
    ASSERT_TRUE(encoder.set_metadata(c.blocks));
    EXPECT_EQ(std::vector<StreamMetadata*>(c.blocks.begin(), c.blocks.end()), before);  // the caller's list stays
    // The new order is visible before init. Only the list of three blocks contains a comment of
    // the caller's to look for.
    if (c.blocks.size() == 3) {
      EXPECT_EQ(encoder.get_metadata()[0], comment.get());
    }

    const OggEncoding encoded =
        ogg_encode(make_signal(SignalKind::sine, 2, 16, 100), for_format(preset(0), 2, 16), {3, c.blocks, {}, nullptr});
    ASSERT_TRUE(encoded.finished);
    const auto pages = parse_pages(encoded.stream());
    ASSERT_TRUE(pages.has_value());
    const std::vector<Packet> packets = packets_of(*pages);
    // One first packet, the metadata packets and a single audio packet, as 100 samples fit in one
    // block. That makes 5 packets in the first two cases and 3 in the last.
    ASSERT_EQ(packets.size(), 1 + c.order.size() + 1);
    // Bytes 7 and 8 follow 0x7F, four letters and two version bytes. They hold the number of
    // header packets after the first, high byte first, so three packets are stored as 0 and 3.
    EXPECT_EQ(packets[0].bytes[7] << 8 | packets[0].bytes[8], static_cast<int>(c.order.size()));
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      // The low seven bits of a metadata block's first byte are its type; the top bit, tested
      // next, marks the last block and may be set on one packet only.
      EXPECT_EQ(static_cast<MetadataType>(packets[1 + i].bytes[0] & 0x7F), c.order[i]) << "packet " << 1 + i;
      EXPECT_EQ((packets[1 + i].bytes[0] & 0x80) != 0, i + 1 == c.order.size()) << "is_last of packet " << 1 + i;
    }
    // The header pages were on the output when init returned, the audio not yet.
    EXPECT_EQ(encoded.writes_after_init, 2 * (1 + c.order.size()));
  }
}

TEST(OggStreamEncoder, HeaderPacketsAreCountedInSixteenBits) {
  // This vector owns the blocks and has to outlive the encoder's use of them, because the list
  // handed over holds plain pointers.
  std::vector<std::unique_ptr<StreamMetadata>> owned;
  std::vector<StreamMetadata*> blocks;
  // 65535 is the largest count that sixteen bits can hold, and none of these blocks is a comment
  // yet.
  for (int i = 0; i < 65535; ++i) {
    owned.push_back(block_new(MetadataType::PADDING));
    blocks.push_back(owned.back().get());
  }
  OggStreamEncoder encoder;
  EXPECT_FALSE(encoder.set_metadata(blocks));  // with the comment the encoder adds: 65536
  // Type and data are changed together, since the data has to be of the kind the type announces.
  // The block changes in place, so the pointer list needs no update.
  owned.back()->type = MetadataType::VORBIS_COMMENT;
  owned.back()->data = VorbisComment{};
  EXPECT_TRUE(encoder.set_metadata(blocks));  // 65535
  EXPECT_EQ(encoder.get_metadata().size(), 65535u);
  // The comment was the last of the 65535 blocks and is moved to the front here as well.
  EXPECT_EQ(encoder.get_metadata()[0], owned.back().get());
}

TEST(OggStreamEncoder, AFailedWriteShowsWhereItHappened) {
  const Channels signal = make_signal(SignalKind::noise, 2, 16, 20000);
  const EncoderConfig config = for_format(preset(2), 2, 16);
  // An undisturbed run counts the writes. The same signal and config repeat them in the same
  // order, so a number taken here names the same write in the failing runs.
  const OggEncoding clean = ogg_encode(signal, config);
  ASSERT_TRUE(clean.finished);
  const std::size_t header_writes = clean.writes_after_init, all_writes = clean.writes.size();
  // Enough audio writes must follow the headers for the first audio write and the last write of
  // all to be different steps.
  ASSERT_GT(all_writes, header_writes + 4);

  struct Case {
    std::size_t failing_write;
    OggStreamEncoderState init_state;
    // Checked only when init succeeded, since nothing can be encoded after a failed init.
    bool encoded;
    OggStreamEncoderState finish_state;
    const char* finish_state_string;
  };
  using S = OggStreamEncoderState;
  // The first write is a header's and fails inside init. The one after the headers is the first
  // audio page and fails while encoding. Both are reported by the stream encoder as its own write
  // error.
  const Case cases[] = {
      {1, S::VELK_STREAM_ENCODER_ERROR, false, S::VELK_STREAM_ENCODER_ERROR,
       "VELK__STREAM_ENCODER_FATAL_ERROR_WHILE_WRITING"},
      {header_writes + 1, S::OK, false, S::VELK_STREAM_ENCODER_ERROR, "VELK__STREAM_ENCODER_FATAL_ERROR_WHILE_WRITING"},
      // The last page goes out at finish, and its failure is finish's.
      {all_writes, S::OK, true, S::OGG_ERROR, "OggVELK__STREAM_ENCODER_OGG_ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("write " + std::to_string(c.failing_write) + " fails");
    EncodeOptions options;
    // Writes are numbered from 1, so header_writes + 1 is the first one after init.
    options.accept_write = [&](std::size_t n) { return n != c.failing_write; };
    const OggEncoding failed = ogg_encode(signal, config, options);
    EXPECT_EQ(failed.init_state, c.init_state);
    if (c.init_state == S::OK) {
      EXPECT_EQ(failed.encoded, c.encoded);
    }
    EXPECT_FALSE(failed.finished);
    EXPECT_EQ(failed.finish_state, c.finish_state);
    EXPECT_EQ(failed.finish_state_string, c.finish_state_string);
    EXPECT_TRUE(failed.final_infos.empty());  // no final STREAMINFO for a failed stream
  }
}

TEST(OggStreamEncoder, EncodingNeedsAnInitialisedEncoder) {
  OggStreamEncoder encoder;
  const std::int32_t sample = 0;
  // Both channels may point to the same sample because only one sample per channel is read.
  const std::int32_t* channels[] = {&sample, &sample};
  EXPECT_FALSE(encoder.encode_channels(channels, 1));
  // The call is refused even with a count of 0, so the missing init is noticed before the amount
  // of input matters.
  EXPECT_FALSE(encoder.encode_interleaved(std::span(channels[0], 1), 0));
  set_callbacks(encoder);
  ASSERT_EQ(encoder.init(), OggStreamEncoderState::OK);
  // The very arguments refused above are accepted now, which shows that the refusal was about the
  // state and not the input.
  EXPECT_TRUE(encoder.encode_channels(channels, 1));
  EXPECT_TRUE(encoder.finish());
}

}  // namespace
}  // namespace velk::ogg_test
