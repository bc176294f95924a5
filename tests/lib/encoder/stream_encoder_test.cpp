// The stream encoder's settings, init checks, stream header, block cutting, write path and
// finish.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "encoder/stream_encoder_support.h"
#include "velk/metadata.h"

namespace velk::stream_encoder_test {
namespace {

using test::SignalKind;
using S = StreamEncoderState;

// Reads a big-endian 24-bit number, such as the length in bytes 1 to 3 of a metadata block header:
// 00 00 22 gives 34. The caller makes sure that at + 2 is inside the vector.
std::uint32_t be24(const Bytes& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 16 | std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
}

// ---- the stream header ----

TEST(StreamEncoderInit, DefaultSettingsWriteMarkerStreamInfoAndCommentInThreeCalls) {
  StreamEncoder encoder;
  Recorder recorder;
  recorder.attach(encoder);
  // No sample is fed in this test: init alone writes the whole header.
  ASSERT_EQ(encoder.init(), S::OK);
  EXPECT_STREQ(encoder.get_state_string(), "VELK__STREAM_ENCODER_OK");
  const std::vector<Piece>& pieces = recorder.pieces;
  // An ASSERT, since the lines below index the three pieces.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].bytes, (Bytes{'v', 'E', 'l', 'K'}));
  // Each block piece is a 4-byte block header followed by the contents, so offsets into it are 4
  // higher than offsets into the contents.
  EXPECT_EQ(pieces[1].bytes.size(), 4u + 34u);
  EXPECT_EQ(pieces[2].bytes.size(), 4u + 40u);
  for (const Piece& piece : pieces) {
    EXPECT_EQ(piece.samples, 0u);
    EXPECT_EQ(piece.frame, 0u);
  }
  // STREAMINFO: not last, type 0, 34 bytes; block sizes 1152, frame sizes unknown, 44100 Hz,
  // 2 channels, 16 bits, no total, no signature.
  const Bytes& info = pieces[1].bytes;
  EXPECT_EQ(info[0], 0x00);
  EXPECT_EQ(be24(info, 1), 34u);
  // The smallest and the largest block size, two big-endian bytes each; 1152 is 0x0480.
  EXPECT_EQ(info[4] << 8 | info[5], 1152);
  EXPECT_EQ(info[6] << 8 | info[7], 1152);
  EXPECT_EQ(be24(info, 8), 0u);
  EXPECT_EQ(be24(info, 11), 0u);
  // Rate in 20 bits, channels minus one in 3, bits minus one in 5, total in 36. 44100 is 0x0AC44,
  // which fills 0A C4 and the 4 of 42; then 001 for two channels and 01111 for 16 bits make the 2
  // and the F; the rest is the zero total.
  EXPECT_EQ(Bytes(info.begin() + 14, info.begin() + 22), (Bytes{0x0A, 0xC4, 0x42, 0xF0, 0, 0, 0, 0}));
  EXPECT_TRUE(std::all_of(info.begin() + 22, info.end(), [](std::uint8_t b) { return b == 0; }));
  // VORBIS_COMMENT: last, type 4, 40 bytes: the vendor string and no comments.
  const Bytes& comment = pieces[2].bytes;
  EXPECT_EQ(comment[0], 0x84);
  EXPECT_EQ(be24(comment, 1), 40u);
  // The vendor length is a 32-bit little-endian number at offset 4, so its low byte is enough for
  // a short string, and the text starts at offset 8. The 40 bytes are 4 for this length, 32 of
  // text and 4 for the comment count.
  const std::size_t vendor_length = std::strlen(kVendorString);
  EXPECT_EQ(comment[4], vendor_length);
  EXPECT_EQ(std::string(comment.begin() + 8, comment.begin() + 8 + static_cast<std::ptrdiff_t>(vendor_length)),
            kVendorString);
  EXPECT_TRUE(encoder.finish());
}

TEST(StreamEncoderInit, CallerBlocksFollowInOrderEachInItsOwnCall) {
  auto padding = block_new(MetadataType::PADDING);
  padding->length = 100;
  auto tags = block_new(MetadataType::VORBIS_COMMENT);
  VorbisCommentEntry entry;
  ASSERT_TRUE(comment_from_name_value(entry, "TITLE", "x"));
  ASSERT_TRUE(comments_append(*tags, entry, true));
  auto table = block_new(MetadataType::SEEKTABLE);
  ASSERT_TRUE(seek_table_add_placeholders(*table, 2));
  // A wrong flag on a middle block. The is_last checks further down show that init rewrites the
  // flags in the caller's own blocks.
  tags->is_last = true;  // the encoder decides
  // The array order is the stream order, which the type bytes checked below confirm: 3, 4, 1.
  StreamMetadata* blocks[] = {table.get(), tags.get(), padding.get()};

  const Channels signal = make_signal(SignalKind::music, 2, 16, 3000);
  const Encoding encoded = encode(signal, EncoderConfig{}, {}, nullptr, blocks);
  ASSERT_TRUE(encoded.finished);
  const auto& pieces = encoded.recorder.pieces;
  // Marker and STREAMINFO, the three blocks given here, and three frames, as 3000 samples are cut
  // into 1152, 1152 and 696.
  ASSERT_EQ(pieces.size(), 2u + 3u + 3u);  // no default comment block: the caller gave one
  // Two seek points of 18 bytes each.
  EXPECT_EQ(pieces[2].bytes.size(), 4u + 2 * 18u);
  EXPECT_EQ(pieces[2].bytes[0], 0x03);
  EXPECT_EQ(pieces[3].bytes[0], 0x04);
  // Type 1 with the top bit set: padding comes last and alone carries the last-block flag.
  EXPECT_EQ(pieces[4].bytes[0], 0x81);
  EXPECT_EQ(pieces[4].bytes.size(), 4u + 100u);
  EXPECT_FALSE(table->is_last);
  EXPECT_FALSE(tags->is_last);
  EXPECT_TRUE(padding->is_last);

  const Decoding decoded = decode(encoded.recorder.completed_stream(), 2);
  EXPECT_TRUE(decoded.samples == signal);
  // The blocks list leaves out STREAMINFO, so index 1 is the comment block.
  ASSERT_EQ(decoded.blocks.size(), 3u);
  const auto& comment = std::get<VorbisComment>(decoded.blocks[1].data);
  EXPECT_EQ(comment.vendor_string.view(), kVendorString);
  ASSERT_EQ(comment.comments.size(), 1u);
  EXPECT_EQ(comment.comments[0].view(), "TITLE=x");
}

TEST(StreamEncoderInit, TotalSamplesEstimateGoesIntoTheFirstStreamInfo) {
  EncoderConfig config;
  // The largest value the 36-bit total field can hold, so every bit of it must be set in the
  // written block.
  config.total_samples_estimate = (std::uint64_t{1} << 36) - 1;
  // Without samples the encoding is just init and finish, with no audio frame.
  const Encoding encoded = encode({}, config);
  ASSERT_EQ(encoded.init_state, S::OK);
  const Bytes& info = encoded.recorder.pieces[1].bytes;
  // Byte 13 of the contents is shared: the upper four bits belong to the sample width, the lower
  // four are the top of the total. The other 32 bits are the four bytes checked next.
  EXPECT_EQ(info[4 + 13] & 0x0F, 0x0F);
  EXPECT_EQ(Bytes(info.begin() + 18, info.begin() + 22), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // With no audio the final block keeps the frame-size markers and the empty signature.
  ASSERT_EQ(encoded.recorder.final_blocks.size(), 1u);
  const auto& final_info = std::get<StreamInfo>(encoded.recorder.final_blocks[0].data);
  // The final block reports the samples really taken, not the estimate.
  EXPECT_EQ(final_info.total_samples, 0u);
  EXPECT_EQ(final_info.min_framesize, 0xFFFFFFu);
  EXPECT_EQ(final_info.max_framesize, 0u);
  // This is the MD5 of zero bytes of input, which differs from the sixteen zero bytes that init
  // writes as a placeholder.
  EXPECT_EQ(final_info.md5sum, (Md5Digest{0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80, 0x09, 0x98, 0xec,
                                          0xf8, 0x42, 0x7e}));
}

// ---- init's checks ----

struct InitCase {
  const char* what;
  // Runs after the recorder is attached, so a case can take a callback away again.
  std::function<void(StreamEncoder&)> configure;
  S expected;
};

TEST(StreamEncoderInit, EveryCheckHasItsState) {
  // Each case changes one or two settings of a default encoder, so the expected state can be
  // traced to them. The setters accept even values out of range and return true; it is init that
  // judges them.
  const InitCase cases[] = {
      {"no write callback", [](StreamEncoder& e) { EXPECT_TRUE(e.set_write_callback(nullptr)); }, S::INVALID_CALLBACK},
      {"no metadata callback", [](StreamEncoder& e) { EXPECT_TRUE(e.set_metadata_callback(nullptr)); },
       S::INVALID_CALLBACK},
      {"no channels", [](StreamEncoder& e) { EXPECT_TRUE(e.set_channels(0)); }, S::INVALID_NUMBER_OF_CHANNELS},
      {"nine channels", [](StreamEncoder& e) { EXPECT_TRUE(e.set_channels(9)); }, S::INVALID_NUMBER_OF_CHANNELS},
      {"mid-side on three channels",
       [](StreamEncoder& e) {
         EXPECT_TRUE(e.set_channels(3));
         EXPECT_TRUE(e.set_mid_side(true));
       },
       S::MID_SIDE_CHANNELS_MISMATCH},
      {"adaptive without mid-side", [](StreamEncoder& e) { EXPECT_TRUE(e.set_adaptive_mid_side(true)); },
       S::ILLEGAL_MID_SIDE_FORCE},
      {"3 bits", [](StreamEncoder& e) { EXPECT_TRUE(e.set_bits_per_sample(3)); }, S::INVALID_BITS_PER_SAMPLE},
      {"25 bits", [](StreamEncoder& e) { EXPECT_TRUE(e.set_bits_per_sample(25)); }, S::INVALID_BITS_PER_SAMPLE},
      {"32 bits with mid-side",
       [](StreamEncoder& e) {
         // The difference of two 32-bit samples needs 33 bits, which is where mid-side and this
         // width collide.
         EXPECT_TRUE(e.set_bits_per_sample(32));
         EXPECT_TRUE(e.set_mid_side(true));
       },
       S::INVALID_BITS_PER_SAMPLE},
      {"rate 0", [](StreamEncoder& e) { EXPECT_TRUE(e.set_sample_rate(0)); }, S::INVALID_SAMPLE_RATE},
      {"rate too high", [](StreamEncoder& e) { EXPECT_TRUE(e.set_sample_rate(kMaxSampleRate + 1)); },
       S::INVALID_SAMPLE_RATE},
      {"block 15", [](StreamEncoder& e) { EXPECT_TRUE(e.set_blocksize(15)); }, S::INVALID_BLOCK_SIZE},
      {"block 65536", [](StreamEncoder& e) { EXPECT_TRUE(e.set_blocksize(65536)); }, S::INVALID_BLOCK_SIZE},
      {"LPC order 33", [](StreamEncoder& e) { EXPECT_TRUE(e.set_max_lpc_order(33)); }, S::INVALID_MAX_LPC_ORDER},
      {"LPC order 32 in blocks of 16",
       [](StreamEncoder& e) {
         // An order-32 predictor needs 32 samples of history, more than a block of 16 contains.
         EXPECT_TRUE(e.set_max_lpc_order(32));
         EXPECT_TRUE(e.set_blocksize(16));
       },
       S::BLOCK_SIZE_TOO_SMALL_FOR_LPC_ORDER},
      {"precision 4", [](StreamEncoder& e) { EXPECT_TRUE(e.set_qlp_coeff_precision(4)); },
       S::INVALID_QLP_COEFF_PRECISION},
      {"precision 16", [](StreamEncoder& e) { EXPECT_TRUE(e.set_qlp_coeff_precision(16)); },
       S::INVALID_QLP_COEFF_PRECISION},
      {"block 4095 in the subset", [](StreamEncoder& e) { EXPECT_TRUE(e.set_blocksize(4095)); }, S::NOT_STREAMABLE},
      {"rate 44000 in the subset", [](StreamEncoder& e) { EXPECT_TRUE(e.set_sample_rate(44000)); }, S::NOT_STREAMABLE},
      {"10 bits in the subset", [](StreamEncoder& e) { EXPECT_TRUE(e.set_bits_per_sample(10)); }, S::NOT_STREAMABLE},
      {"partition order 9 in the subset", [](StreamEncoder& e) { EXPECT_TRUE(e.set_max_partition_order(9)); },
       S::NOT_STREAMABLE},
      {"partition order 20 in the subset", [](StreamEncoder& e) { EXPECT_TRUE(e.set_max_partition_order(20)); },
       S::NOT_STREAMABLE},
      // The checks run in order: the first failing one decides.
      {"nine channels and 3 bits",
       [](StreamEncoder& e) {
         // Either value alone is refused; the result shows that channels are checked before the
         // sample width.
         EXPECT_TRUE(e.set_channels(9));
         EXPECT_TRUE(e.set_bits_per_sample(3));
       },
       S::INVALID_NUMBER_OF_CHANNELS},
      {"block 15 and LPC order 33",
       [](StreamEncoder& e) {
         // Likewise, the block size is checked before the LPC order.
         EXPECT_TRUE(e.set_blocksize(15));
         EXPECT_TRUE(e.set_max_lpc_order(33));
       },
       S::INVALID_BLOCK_SIZE},
      {"block 4095 outside the subset",
       [](StreamEncoder& e) {
         // The same block size is refused above with the subset on, so it is only the subset rule
         // that objects to it.
         EXPECT_TRUE(e.set_blocksize(4095));
         EXPECT_TRUE(e.set_streamable_subset(false));
       },
       S::OK},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new encoder for each case, so that no setting or state carries over from the one before.
    StreamEncoder encoder;
    Recorder recorder;
    recorder.attach(encoder);
    c.configure(encoder);
    EXPECT_EQ(encoder.init(), c.expected);
    EXPECT_EQ(encoder.get_state(), c.expected);
    EXPECT_STREQ(encoder.get_state_string(), name_of(StreamEncoderStateString, c.expected));
    // A refusal has to come before the first write, or the receiver would be left with the start
    // of a stream that never follows.
    if (c.expected != S::OK) {
      EXPECT_TRUE(recorder.pieces.empty()) << "a refused init wrote something";
    }
    // finish succeeds only after a good init. It puts the encoder back to UNINITIALIZED, while the
    // finish state keeps the reason for the refusal.
    EXPECT_EQ(encoder.finish(), c.expected == S::OK);
    EXPECT_EQ(encoder.get_finish_state(), c.expected);
    EXPECT_EQ(encoder.get_state(), S::UNINITIALIZED);
  }
}

TEST(StreamEncoderInit, RefusesMetadataItCannotWrite) {
  // Lets build create the blocks, hands them to a new encoder and returns what init said. The
  // owned vector keeps the blocks alive while the encoder holds plain pointers to them.
  const auto with = [](std::function<void(std::vector<std::unique_ptr<StreamMetadata>>&)> build) {
    std::vector<std::unique_ptr<StreamMetadata>> owned;
    build(owned);
    std::vector<StreamMetadata*> blocks;
    for (auto& block : owned) blocks.push_back(block.get());
    StreamEncoder encoder;
    Recorder recorder;
    recorder.attach(encoder);
    EXPECT_TRUE(encoder.set_metadata(blocks));
    const S state = encoder.init();
    // Holds for every case below: either init accepts the metadata, or nothing has been written.
    EXPECT_TRUE(state == S::OK || recorder.pieces.empty());
    return state;
  };
  const auto one = [](MetadataType type) {
    // The type is captured by value because the returned function is used after this call has
    // ended.
    return [type](std::vector<std::unique_ptr<StreamMetadata>>& blocks) { blocks.push_back(block_new(type)); };
  };
  // STREAMINFO is the encoder's own block, written ahead of the caller's, so one from the caller
  // is refused.
  EXPECT_EQ(with(one(MetadataType::STREAMINFO)), S::INVALID_METADATA);
  EXPECT_EQ(with(one(MetadataType::APPLICATION)), S::OK);
  // An unknown type number is passed through rather than refused.
  EXPECT_EQ(with(one(static_cast<MetadataType>(77))), S::OK);
  // The two seek tables are kept apart by padding, so the check has to look at the whole list and
  // not just at neighbours.
  EXPECT_EQ(with([](auto& blocks) {
              blocks.push_back(block_new(MetadataType::SEEKTABLE));
              blocks.push_back(block_new(MetadataType::PADDING));
              blocks.push_back(block_new(MetadataType::SEEKTABLE));
            }),
            S::INVALID_METADATA);
  EXPECT_EQ(with([](auto& blocks) {
              blocks.push_back(block_new(MetadataType::VORBIS_COMMENT));
              blocks.push_back(block_new(MetadataType::VORBIS_COMMENT));
            }),
            S::INVALID_METADATA);
  EXPECT_EQ(with([](auto& blocks) {
              auto table = block_new(MetadataType::SEEKTABLE);
              // Two seek points for the same sample make the table invalid.
              EXPECT_TRUE(seek_table_add_points(*table, std::vector<std::uint64_t>{10, 10}));
              blocks.push_back(std::move(table));
            }),
            S::INVALID_METADATA);
  // A sheet of only the lead-out track is legal, but not as a CD-DA sheet (no lead-in).
  const auto cue_sheet = [](bool is_cd) {
    return [is_cd](std::vector<std::unique_ptr<StreamMetadata>>& blocks) {
      auto sheet = block_new(MetadataType::CUESHEET);
      // ASSERT works in this lambda because it returns nothing. The helper above returns a state
      // and therefore has to use EXPECT.
      ASSERT_TRUE(cue_sheet_insert_blank_track(*sheet, 0));
      auto& contents = std::get<CueSheet>(sheet->data);
      // Turns the one blank track into the lead-out, so the sheet has no other track.
      contents.tracks[0].number = kCueSheetLeadOutTrackNumber;
      contents.is_cd = is_cd;
      blocks.push_back(std::move(sheet));
    };
  };
  EXPECT_EQ(with(cue_sheet(false)), S::OK);
  EXPECT_EQ(with(cue_sheet(true)), S::INVALID_METADATA);
  // Contents the 24-bit length cannot describe.
  EXPECT_EQ(with([](auto& blocks) {
              auto padding = block_new(MetadataType::PADDING);
              // The largest length still accepted; the next case goes one byte over it, so the
              // pair pins down the limit.
              padding->length = kMaxMetadataLength;
              blocks.push_back(std::move(padding));
            }),
            S::OK);
  EXPECT_EQ(with([](auto& blocks) {
              auto padding = block_new(MetadataType::PADDING);
              padding->length = kMaxMetadataLength + 1;
              blocks.push_back(std::move(padding));
            }),
            S::INVALID_METADATA);
  EXPECT_EQ(with([](auto& blocks) {
              auto table = block_new(MetadataType::SEEKTABLE);
              // The division rounds down, so one point more is the smallest count whose 18-byte
              // entries exceed the limit. The length set below agrees with the contents, which
              // leaves the size as the reason for the refusal.
              std::get<SeekTable>(table->data).points.assign(kMaxMetadataLength / 18 + 1, kPlaceholderSeekPoint);
              table->length = static_cast<std::uint32_t>(18 * std::get<SeekTable>(table->data).points.size());
              blocks.push_back(std::move(table));
            }),
            S::INVALID_METADATA);
  EXPECT_EQ(with([](auto& blocks) {
              // Fits with its own short vendor string, not with the library's.
              auto tags = block_new(MetadataType::VORBIS_COMMENT);
              auto& comment = std::get<VorbisComment>(tags->data);
              comment.vendor_string.entry.clear();
              // With an empty vendor string the contents are 4 bytes of vendor length, 4 of
              // comment count, 4 of comment length and the text: 12 + max - 16 = max - 4, which
              // fits. The library's 32-byte vendor string brings it to max + 28.
              comment.comments.push_back({std::vector<std::uint8_t>(kMaxMetadataLength - 16, 'a')});
              tags->length = kMaxMetadataLength - 4;
              blocks.push_back(std::move(tags));
            }),
            S::INVALID_METADATA);
  // A length field that disagrees with the contents would not read back.
  EXPECT_EQ(with([](auto& blocks) {
              auto table = block_new(MetadataType::SEEKTABLE);
              EXPECT_TRUE(seek_table_add_placeholders(*table, 3));
              // Three points take 54 bytes, while the length announces just one.
              table->length = 18;
              blocks.push_back(std::move(table));
            }),
            S::INVALID_METADATA);
  EXPECT_EQ(with([](auto& blocks) {
              auto block = block_new(MetadataType::APPLICATION);
              block->length = 10;  // no data behind it
              blocks.push_back(std::move(block));
            }),
            S::INVALID_METADATA);
  EXPECT_EQ(with([](auto& blocks) {
              auto block = block_new(MetadataType::PADDING);
              // The type still says PADDING, so type and contents contradict each other.
              block->data = SeekTable{};  // contents of another type
              blocks.push_back(std::move(block));
            }),
            S::INVALID_METADATA);
  // A null entry in the list makes init fail with a state of its own choosing, like any other bad
  // block.
  EXPECT_EQ(with([](auto& blocks) { blocks.push_back(nullptr); }), S::INVALID_METADATA);
}

TEST(StreamEncoderInit, ChoosesTheCoefficientPrecisionFromWidthAndBlockSize) {
  struct Case {
    // At 16 bits the block sizes come in pairs around each step: 192 gives 7 and 193 gives 8, and
    // so on up to 4609 with 13. Below 16 bits the expected values follow bits / 2 + 2 with a floor
    // of 5, whatever the block size here: 12 bits give 8, 8 bits give 6, 4 bits give 5. Above 16
    // bits they run from 13 to 15.
    unsigned bits, blocksize, precision;
  } const cases[] = {
      {16, 4096, 12}, {24, 4608, 15}, {8, 1152, 6},   {4, 1152, 5},   {12, 4608, 8},  {16, 192, 7},
      {16, 193, 8},   {16, 384, 8},   {16, 385, 9},   {16, 576, 9},   {16, 577, 10},  {16, 1152, 10},
      {16, 1153, 11}, {16, 2304, 11}, {16, 2305, 12}, {16, 4608, 12}, {16, 4609, 13}, {20, 384, 13},
      {20, 385, 14},  {20, 1152, 14}, {24, 1153, 15}, {17, 16, 13},
  };
  for (const Case& c : cases) {
    StreamEncoder encoder;
    Recorder recorder;
    recorder.attach(encoder);
    // Keeps the subset rules out of the way, which would otherwise turn down unusual widths and
    // block sizes, as they do 10 bits and 4095 samples in the init cases.
    EXPECT_TRUE(encoder.set_streamable_subset(false));
    EXPECT_TRUE(encoder.set_bits_per_sample(c.bits));
    EXPECT_TRUE(encoder.set_blocksize(c.blocksize));
    ASSERT_EQ(encoder.init(), S::OK);
    // After init the getter returns the chosen precision in place of the 0 that asks for a choice.
    EXPECT_EQ(encoder.get_qlp_coeff_precision(), c.precision) << c.bits << " bits, block " << c.blocksize;
    EXPECT_TRUE(encoder.finish());
    EXPECT_EQ(encoder.get_qlp_coeff_precision(), 0u);  // finish restores the default
  }
  StreamEncoder encoder;
  Recorder recorder;
  recorder.attach(encoder);
  // A precision set by the caller is kept. For 16 bits in blocks of 1152 the encoder would have
  // picked 10, so 9 can only be the caller's.
  EXPECT_TRUE(encoder.set_qlp_coeff_precision(9));
  ASSERT_EQ(encoder.init(), S::OK);
  EXPECT_EQ(encoder.get_qlp_coeff_precision(), 9u);
}

TEST(StreamEncoderInit, CapsThePartitionOrders) {
  StreamEncoder encoder;
  Recorder recorder;
  recorder.attach(encoder);
  // Needed because a maximum partition order of 20 is refused inside the subset.
  EXPECT_TRUE(encoder.set_streamable_subset(false));
  EXPECT_TRUE(encoder.set_min_partition_order(18));
  EXPECT_TRUE(encoder.set_max_partition_order(20));
  ASSERT_EQ(encoder.init(), S::OK);
  // 15 is the largest order that fits in four bits. The minimum is capped along with the maximum,
  // so it cannot end up above it.
  EXPECT_EQ(encoder.get_max_partition_order(), 15u);
  EXPECT_EQ(encoder.get_min_partition_order(), 15u);
}

// ---- settings and life cycle ----

TEST(StreamEncoderSettings, SettersWorkOnlyBeforeInitAndFinishRestoresDefaults) {
  StreamEncoder encoder;
  Recorder recorder;
  EXPECT_EQ(encoder.get_state(), S::UNINITIALIZED);
  // These values differ from the defaults, so the checks after finish can tell a restored setting
  // from one that was never changed.
  EXPECT_TRUE(encoder.set_channels(1));
  EXPECT_TRUE(encoder.set_bits_per_sample(24));
  EXPECT_TRUE(encoder.set_blocksize(4608));
  EXPECT_TRUE(encoder.set_max_lpc_order(8));
  EXPECT_TRUE(encoder.set_verify(true));
  EXPECT_TRUE(encoder.set_escape_coding(true));
  EXPECT_TRUE(encoder.set_rice_search_distance(3));
  EXPECT_FALSE(encoder.get_escape_coding());  // accepted, not stored
  EXPECT_EQ(encoder.get_rice_search_distance(), 0u);
  recorder.attach(encoder);
  ASSERT_EQ(encoder.init(), S::OK);
  EXPECT_EQ(encoder.get_verify_state(), StreamDecoderState::SEARCH_FOR_FRAME_SYNC);

  // From init on the setters return false and change nothing, as the channel count below shows: it
  // is still 1.
  EXPECT_FALSE(encoder.set_channels(2));
  EXPECT_FALSE(encoder.set_verify(false));
  EXPECT_FALSE(encoder.set_write_callback(nullptr));
  EXPECT_FALSE(encoder.set_escape_coding(false));
  EXPECT_FALSE(encoder.disable_fixed_subframes(true));
  EXPECT_EQ(encoder.get_channels(), 1u);
  // The refused second init also becomes the encoder's state, and so the finish that follows
  // fails.
  EXPECT_EQ(encoder.init(), S::ALREADY_INITIALIZED);
  EXPECT_FALSE(encoder.finish());  // the second init spoilt the encoding

  EXPECT_EQ(encoder.get_state(), S::UNINITIALIZED);
  // The defaults come back even though this finish failed.
  EXPECT_EQ(encoder.get_channels(), 2u);
  EXPECT_EQ(encoder.get_bits_per_sample(), 16u);
  EXPECT_EQ(encoder.get_blocksize(), 1152u);
  EXPECT_EQ(encoder.get_max_lpc_order(), 0u);
  EXPECT_FALSE(encoder.get_verify());
  EXPECT_TRUE(encoder.get_streamable_subset());
  EXPECT_EQ(encoder.get_verify_state(), StreamDecoderState::UNINITIALIZED);
  EXPECT_EQ(encoder.init(), S::INVALID_CALLBACK);  // the callbacks went too
  (void)encoder.finish();                          // what it returns is not the point here
  EXPECT_TRUE(encoder.finish());                   // nothing to finish
}

TEST(StreamEncoderSettings, AnEncoderIsReusableAfterFinish) {
  // 500 samples do not fill a block, so the only frame of each run is coded by finish.
  const Channels signal = make_signal(SignalKind::noise, 1, 8, 500);
  StreamEncoder encoder;
  Bytes first, second;
  // One encoder does both runs. The settings and callbacks are given again each time, because
  // finish has reset them.
  for (Bytes* out : {&first, &second}) {
    Recorder recorder;
    recorder.attach(encoder);
    EXPECT_TRUE(encoder.set_channels(1));
    EXPECT_TRUE(encoder.set_bits_per_sample(8));
    ASSERT_EQ(encoder.init(), S::OK);
    ASSERT_TRUE(feed(encoder, signal, {}));
    ASSERT_TRUE(encoder.finish());
    *out = recorder.stream();
  }
  // Equal bytes show that nothing of the first run, such as buffered samples or the frame count,
  // reaches the second.
  EXPECT_EQ(first, second);
}

// ---- cutting the input into blocks ----

TEST(StreamEncoderBlocks, TwoThousandSamplesInBlocksOf1152) {
  const Channels signal = make_signal(SignalKind::music, 2, 16, 2000);
  StreamEncoder encoder;
  EncoderConfig config = preset(0);  // partition orders 2..2
  configure(encoder, config);
  Recorder recorder;
  recorder.attach(encoder);
  ASSERT_EQ(encoder.init(), S::OK);
  ASSERT_TRUE(feed(encoder, signal, {}));
  // 2000 samples are one full block of 1152 and 848 left over, which wait in the encoder until
  // finish.
  ASSERT_EQ(recorder.frame_count(), 1u);  // the full block, at once
  EXPECT_EQ(recorder.pieces.back().samples, 1152u);
  EXPECT_EQ(recorder.pieces.back().frame, 0u);
  ASSERT_TRUE(encoder.finish());
  ASSERT_EQ(recorder.frame_count(), 2u);
  const Piece& last = recorder.pieces.back();
  EXPECT_EQ(last.samples, 848u);
  EXPECT_EQ(last.frame, 1u);
  EXPECT_EQ(last.bytes[2] >> 4, 7);           // block size in a 16-bit tail
  EXPECT_EQ(encoder.get_blocksize(), 1152u);  // finish restored it; it was never changed

  ASSERT_EQ(recorder.final_blocks.size(), 1u);
  const auto& info = std::get<StreamInfo>(recorder.final_blocks[0].data);
  EXPECT_EQ(info.total_samples, 2000u);
  // The short last block is not counted here: both sizes stay at 1152 although the stream ends
  // with a block of 848.
  EXPECT_EQ(info.min_blocksize, 1152u);
  EXPECT_EQ(info.max_blocksize, 1152u);
  // Pieces 0 to 2 are the marker, STREAMINFO and the comment block, so 3 and 4 are the two frames.
  const auto sizes = {recorder.pieces[3].bytes.size(), recorder.pieces[4].bytes.size()};
  EXPECT_EQ(info.min_framesize, std::min(sizes));
  EXPECT_EQ(info.max_framesize, std::max(sizes));

  const Decoding decoded = decode(recorder.completed_stream(), 2);
  ASSERT_EQ(decoded.frames.size(), 2u);
  EXPECT_EQ(decoded.frames[1].blocksize, 848u);
  for (const std::uint32_t order : decoded.frames[0].partition_orders) EXPECT_EQ(order, 2u);
  // Without this the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(decoded.frames[1].partition_orders.empty());
  // The short block is coded with order 0 although the preset sets the minimum to 2.
  for (const std::uint32_t order : decoded.frames[1].partition_orders) EXPECT_EQ(order, 0u);
  EXPECT_TRUE(decoded.samples == signal);
}

TEST(StreamEncoderBlocks, AFullBlockIsCodedInsideTheCallThatFillsIt) {
  const Channels signal = make_signal(SignalKind::noise, 2, 16, 1152);
  StreamEncoder encoder;
  Recorder recorder;
  recorder.attach(encoder);
  ASSERT_EQ(encoder.init(), S::OK);
  // Chunks of 1151 make two calls, the second with a single sample, and that sample completes the
  // block. The frame has to be there before finish is called.
  ASSERT_TRUE(feed(encoder, signal, {1151, false}));
  ASSERT_EQ(recorder.frame_count(), 1u);
  const std::size_t written = recorder.pieces.size();
  ASSERT_TRUE(encoder.finish());
  // No samples are left over, so finish must not add an empty frame.
  EXPECT_EQ(recorder.pieces.size(), written);  // nothing more
  EXPECT_EQ(std::get<StreamInfo>(recorder.final_blocks[0].data).total_samples, 1152u);
}

TEST(StreamEncoderBlocks, ChannelArraysAndInterleavedInputGiveTheSameStream) {
  const Channels signal = make_signal(SignalKind::music, 3, 24, 5000, 3);
  // for_format takes away the mid-side flags that preset 4 sets, as init would refuse them with
  // three channels.
  EncoderConfig config = for_format(preset(4), 3, 24);
  // Neither chunk size divides the block size of 4608, so in both runs a block ends in the middle
  // of a call: in the fourth call with 1234, in the fifth with 999.
  const Encoding by_channel = encode(signal, config, {1234, false});
  const Encoding interleaved = encode(signal, config, {999, true});
  ASSERT_TRUE(by_channel.finished && interleaved.finished);
  EXPECT_TRUE(by_channel.recorder.stream() == interleaved.recorder.stream());
}

TEST(StreamEncoderBlocks, RefusesInputItCannotTake) {
  StreamEncoder encoder;
  const std::int32_t samples[4] = {1, 2, 3, 4};
  // One pointer, where the default configuration expects two channels.
  const std::int32_t* one_channel[] = {samples};
  const std::int32_t* with_null[] = {samples, nullptr};
  EXPECT_FALSE(encoder.encode_channels(one_channel, 1));  // not initialised
  Recorder recorder;
  recorder.attach(encoder);
  ASSERT_EQ(encoder.init(), S::OK);
  EXPECT_FALSE(encoder.encode_channels(one_channel, 4));  // two channels configured
  EXPECT_FALSE(encoder.encode_channels(with_null, 4));
  // Three samples of two channels need 6 values and the array has 4, so the encoder must compare
  // the span with the count.
  EXPECT_FALSE(encoder.encode_interleaved(samples, 3));  // 6 values needed
  // Refused arguments are not an encoding error: the state stays OK and the encoding can go on.
  EXPECT_EQ(encoder.get_state(), S::OK);
  EXPECT_TRUE(encoder.encode_interleaved(samples, 2));
  ASSERT_TRUE(encoder.finish());
  // Only the two samples of the accepted call are counted, so the refused ones left nothing
  // behind.
  EXPECT_EQ(std::get<StreamInfo>(recorder.final_blocks[0].data).total_samples, 2u);
}

// ---- the write path ----

TEST(StreamEncoderWrite, AFailedFrameWriteStopsTheEncoding) {
  // With chunks of 1000 the first block fills up during the second call. That is where the write
  // fails, and feed stops there with samples still to come.
  const Channels signal = make_signal(SignalKind::music, 2, 16, 5000);
  const Encoding encoded = encode(signal, preset(0), {1000, false}, [](Piece& piece) {
    // Header pieces have no samples and pass, so init succeeds and the first audio frame is the
    // one refused.
    return piece.samples > 0 ? StreamEncoderWriteStatus::FATAL_ERROR : StreamEncoderWriteStatus::OK;
  });
  EXPECT_EQ(encoded.init_state, S::OK);
  EXPECT_FALSE(encoded.encoded);
  EXPECT_FALSE(encoded.finished);
  EXPECT_EQ(encoded.finish_state, S::FATAL_ERROR_WHILE_WRITING);
  EXPECT_EQ(encoded.recorder.frame_count(), 1u);  // the refused one, nothing after it
  // A failed encoding reports no final STREAMINFO.
  EXPECT_TRUE(encoded.recorder.final_blocks.empty());
}

TEST(StreamEncoderWrite, AFailedWriteOfTheLastFrameFailsFinish) {
  const Channels signal = make_signal(SignalKind::music, 2, 16, 2000);
  StreamEncoder encoder;
  Recorder recorder;
  recorder.on_piece = [](Piece& piece) {
    // Matches just the short last frame, 2000 - 1152 = 848 samples, which is not written until
    // finish.
    return piece.samples == 848 ? StreamEncoderWriteStatus::FATAL_ERROR : StreamEncoderWriteStatus::OK;
  };
  recorder.attach(encoder);
  ASSERT_EQ(encoder.init(), S::OK);
  // Succeeds, because the one frame written while feeding has 1152 samples and is accepted.
  ASSERT_TRUE(feed(encoder, signal, {}));
  EXPECT_FALSE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), S::FATAL_ERROR_WHILE_WRITING);
  EXPECT_STREQ(encoder.get_finish_state_string(), "VELK__STREAM_ENCODER_FATAL_ERROR_WHILE_WRITING");
  EXPECT_EQ(encoder.get_state(), S::UNINITIALIZED);
  EXPECT_TRUE(recorder.final_blocks.empty());
  // The next init starts afresh.
  recorder.on_piece = nullptr;
  // finish cleared the callbacks even though it failed, so they have to be set again.
  recorder.attach(encoder);
  ASSERT_EQ(encoder.init(), S::OK);
  // init clears the finish state of the previous run; the next finish sets it anew.
  EXPECT_EQ(encoder.get_finish_state(), S::UNINITIALIZED);
  EXPECT_TRUE(encoder.finish());
  EXPECT_EQ(encoder.get_finish_state(), S::OK);
}

TEST(StreamEncoderWrite, AFailedHeaderWriteFailsInit) {
  // Refuses the marker, then STREAMINFO, then the comment block, one in each round.
  for (std::size_t refused = 0; refused < 3; ++refused) {
    std::size_t calls = 0;
    const Encoding encoded = encode({}, EncoderConfig{}, {}, [&](Piece&) {
      // The counter is compared before it goes up, so refused is the index of the failing call,
      // counted from 0.
      return calls++ == refused ? StreamEncoderWriteStatus::FATAL_ERROR : StreamEncoderWriteStatus::OK;
    });
    EXPECT_EQ(encoded.init_state, S::FATAL_ERROR_WHILE_WRITING);
    // The refused piece is recorded too, hence the one more; nothing may be written after it.
    EXPECT_EQ(encoded.recorder.pieces.size(), refused + 1);
    EXPECT_FALSE(encoded.finished);
  }
}

TEST(StreamEncoderWrite, DeletingAnEncoderNeitherFlushesNorReports) {
  const Channels signal = make_signal(SignalKind::music, 2, 16, 2000);
  // Declared outside the inner block so that it outlives the encoder and would still catch a write
  // made by the destructor.
  Recorder recorder;
  {
    StreamEncoder encoder;
    recorder.attach(encoder);
    ASSERT_EQ(encoder.init(), S::OK);
    ASSERT_TRUE(feed(encoder, signal, {}));
  }
  // Only the full block was written. The 848 samples still buffered are dropped, and no final
  // metadata is reported, since both are left to finish.
  EXPECT_EQ(recorder.frame_count(), 1u);
  EXPECT_TRUE(recorder.final_blocks.empty());
}

}  // namespace
}  // namespace velk::stream_encoder_test
