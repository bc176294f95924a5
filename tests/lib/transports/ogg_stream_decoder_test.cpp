// The OggStreamDecoder: its life cycle and states, and what it makes of input that is not one
// clean logical stream: a first packet of another form or version, damaged, missing and cut
// pages, junk, chained and multiplexed files. Damage is a clear error or a resynchronisation;
// every frame it does deliver holds exactly the samples the encoder was given for it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "transports/ogg_test_support.h"

namespace velk::ogg_test {
namespace {

using stream_encoder_test::for_format;
using stream_encoder_test::make_signal;
using stream_encoder_test::preset;
using test::SignalKind;

// The page offsets index into stream, so a test can damage, cut or drop one page of the bytes and
// still have the signal to compare with.
struct Encoded {
  Channels signal;
  Bytes stream;
  std::vector<Page> pages;
};

// Noise in short blocks, so that even a short signal fills many pages.
Encoded encoded_stream(std::int32_t serial_number, std::size_t samples = 60000, std::uint64_t seed = 1,
                       bool known_total = true) {
  EncoderConfig config = for_format(preset(5), 2, 16);
  // The value must be set after for_format, which fills the whole config.
  config.blocksize = 576;
  if (known_total) config.total_samples_estimate = samples;
  Encoded e;
  e.signal = make_signal(SignalKind::noise, 2, 16, samples, seed);
  const OggEncoding encoding = ogg_encode(e.signal, config, {serial_number, {}, {}, nullptr});
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
  // one. The caller therefore goes on even with a failed encoding.
  EXPECT_TRUE(encoding.finished);
  e.stream = encoding.stream();
  // A stream that does not parse gives an empty page list, so a test should check the number of
  // pages before it indexes them.
  e.pages = parse_pages(e.stream).value_or(std::vector<Page>{});
  return e;
}

// Every delivered frame holds the samples of the signal at its position.
void expect_frames_match(const OggDecoding& decoded, const Channels& signal) {
  std::size_t at = 0;  // in the decoded arrays, where the frames lie back to back
  for (std::size_t f = 0; f < decoded.frame_starts.size(); ++f) {
    const std::size_t start = decoded.frame_starts[f], size = decoded.frame_sizes[f];
    for (std::size_t c = 0; c < signal.size(); ++c) {
      // Both bounds are checked before the iterators are formed, since std::equal would otherwise
      // read past the end of a vector.
      ASSERT_LE(start + size, signal[c].size()) << "frame " << f;
      ASSERT_LE(at + size, decoded.samples[c].size()) << "frame " << f;
      EXPECT_TRUE(std::equal(signal[c].begin() + static_cast<std::ptrdiff_t>(start),
                             signal[c].begin() + static_cast<std::ptrdiff_t>(start + size),
                             decoded.samples[c].begin() + static_cast<std::ptrdiff_t>(at)))
          << "frame " << f << " channel " << c;
    }
    at += size;
  }
}

TEST(OggStreamDecoder, StateNames) {
  EXPECT_EQ(OggStreamDecoderStateString.size(), 9u);
  EXPECT_STREQ(name_of(OggStreamDecoderStateString, OggStreamDecoderState::OK), "OggVELK__STREAM_DECODER_OK");
  // The string is the prefix followed by the whole enumerator name, which is why the stream
  // decoder's part appears twice.
  EXPECT_STREQ(name_of(OggStreamDecoderStateString, OggStreamDecoderState::VELK_STREAM_DECODER_ERROR),
               "OggVELK__STREAM_DECODER_VELK_STREAM_DECODER_ERROR");
  EXPECT_STREQ(name_of(OggStreamDecoderStateString, OggStreamDecoderState::UNINITIALIZED),
               "OggVELK__STREAM_DECODER_UNINITIALIZED");
}

TEST(OggStreamDecoder, LifeCycle) {
  OggStreamDecoder decoder;
  EXPECT_EQ(decoder.get_state(), OggStreamDecoderState::UNINITIALIZED);
  EXPECT_EQ(decoder.init(), OggStreamDecoderState::INVALID_CALLBACK);
  EXPECT_STREQ(decoder.get_missing_callback(), "read callback");
  EXPECT_STREQ(decoder.get_state_string(), "OggVELK__STREAM_DECODER_INVALID_CALLBACK");
  // finish succeeds after a failed init and returns the decoder to a state in which the setters
  // work again.
  EXPECT_TRUE(decoder.finish());

  // Choosing a serial number also switches off following the first one met. The number is signed,
  // so a negative value is an ordinary choice.
  EXPECT_TRUE(decoder.set_serial_number(-8));
  EXPECT_FALSE(decoder.get_use_first_serial_number());
  EXPECT_TRUE(decoder.set_read_callback(
      [](std::span<std::uint8_t>, std::size_t&) { return StreamDecoderReadStatus::END_OF_STREAM; }));
  EXPECT_TRUE(decoder.set_write_callback(
      [](const Frame&, std::span<const std::int32_t* const>) { return StreamDecoderWriteStatus::CONTINUE; }));
  EXPECT_TRUE(decoder.set_metadata_callback([](const StreamMetadata&) {}));
  EXPECT_TRUE(decoder.set_error_callback([](StreamDecoderErrorStatus) {}));
  ASSERT_EQ(decoder.init(), OggStreamDecoderState::OK);
  EXPECT_EQ(decoder.get_inner_decoder_state(), StreamDecoderState::SEARCH_FOR_METADATA);
  EXPECT_EQ(decoder.get_serial_number(), -8);
  // Between init and finish every setter tried here is refused, even one that would only clear a
  // callback, and the serial number stays -8.
  EXPECT_FALSE(decoder.set_serial_number(3));
  EXPECT_FALSE(decoder.respond_to_all());
  EXPECT_FALSE(decoder.set_error_callback(nullptr));
  // The refused second init does no lasting harm: finish still returns true.
  EXPECT_EQ(decoder.init(), OggStreamDecoderState::ALREADY_INITIALIZED);
  EXPECT_TRUE(decoder.finish());
  // finish restores the defaults: the first serial number met is followed again, and the
  // callbacks are gone.
  EXPECT_TRUE(decoder.get_use_first_serial_number());
  EXPECT_EQ(decoder.init(), OggStreamDecoderState::INVALID_CALLBACK);
}

TEST(OggStreamDecoder, AnotherMappingVersionOrAShortFirstPacketIsAReadError) {
  const Encoded e = encoded_stream(5, 3000);
  ASSERT_FALSE(e.pages.empty());
  Bytes version_2 = e.stream;
  // The packet follows the 27 fixed bytes of the page header and one byte per lacing value. Its
  // byte 5, after 0x7F and the four letters, is the mapping's major version. With one lacing value
  // that is byte 27 + 1 + 5 = 33 of the page.
  version_2[e.pages[0].offset + 27 + e.pages[0].lacing.size() + 5] = 2;
  // The page must carry a matching checksum again, or it would be dropped as damaged before its
  // version was looked at.
  reseal(version_2, e.pages[0]);
  // A first packet of 8 bytes that starts like the mapping's.
  Bytes short_first = make_page({Bytes{0x7F, 'V', 'E', 'L', 'K', 1, 0, 0}}, kFirstPage, 0, 5, 0);
  // Only the first page is replaced. The stream goes on from its second page under the same serial
  // number 5, so the short packet is the one thing wrong.
  short_first.insert(short_first.end(), e.stream.begin() + static_cast<std::ptrdiff_t>(e.pages[1].offset),
                     e.stream.end());
  for (const Bytes* stream : {&version_2, &short_first}) {
    const OggDecoding decoded = ogg_decode(*stream);
    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.state, OggStreamDecoderState::READ_ERROR);
    EXPECT_EQ(decoded.state_string, "OggVELK__STREAM_DECODER_READ_ERROR");
    EXPECT_EQ(decoded.frames, 0u);
  }
}

TEST(OggStreamDecoder, DamagedOrMissingPagesAreSkipped) {
  const Encoded e = encoded_stream(77);
  ASSERT_GT(e.pages.size(), 6u);
  // A page from the middle leaves frames on both sides of the gap.
  const Page& victim = e.pages[e.pages.size() / 2];
  Bytes damaged = e.stream;
  // The last byte belongs to the page's body, so header and lacing stay intact and the checksum
  // alone gives the damage away.
  damaged[victim.offset + victim.raw.size() - 1] ^= 0x01;  // its checksum fails
  Bytes missing = e.stream;
  // Here each remaining page is valid, and the loss shows as a jump in the page numbering instead
  // of a bad checksum.
  missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(victim.offset),
                missing.begin() + static_cast<std::ptrdiff_t>(victim.offset + victim.raw.size()));
  for (const Bytes* stream : {&damaged, &missing}) {
    // Reads of one byte split every page header and packet, so the result must not depend on how
    // the input is divided.
    for (const std::size_t read_size : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
      SCOPED_TRACE(std::string(stream == &damaged ? "damaged" : "missing") + " page, reads of " +
                   std::to_string(read_size));
      const OggDecoding decoded = ogg_decode(*stream, {std::nullopt, read_size});
      EXPECT_TRUE(decoded.ok) << decoded.state_string;
      EXPECT_EQ(decoded.state, OggStreamDecoderState::END_OF_STREAM);
      // The gap is told once, where a reader meets it: after the frames before it, however far
      // the stream decoder read ahead, and before the first frame after it.
      ASSERT_EQ(decoded.errors.size(), 1u);
      EXPECT_EQ(decoded.errors[0], StreamDecoderErrorStatus::LOST_SYNC);
      // The index of the first frame that does not start where its predecessor ended is also the
      // number of frames delivered before the gap. If frames 0 to 9 are contiguous and frame 10
      // jumps, both are 10. The search starts at 1, so 0 can mean that no gap was found.
      std::size_t first_after_gap = 0;
      for (std::size_t f = 1; f < decoded.frame_starts.size() && first_after_gap == 0; ++f)
        if (decoded.frame_starts[f] != decoded.frame_starts[f - 1] + decoded.frame_sizes[f - 1]) first_after_gap = f;
      EXPECT_EQ(decoded.frames_before_error[0], first_after_gap);
      ASSERT_FALSE(decoded.samples.empty());
      EXPECT_LT(decoded.samples[0].size(), e.signal[0].size());
      // One page out of at least seven is lost, so well over half of the samples must survive; a
      // decoder that gave up at the gap would fail here.
      EXPECT_GT(decoded.samples[0].size(), e.signal[0].size() / 2);
      expect_frames_match(decoded, e.signal);
    }
  }
}

TEST(OggStreamDecoder, ACutStreamEndsAtItsLastWholePacket) {
  const Encoded e = encoded_stream(1, 60000, 3, false);
  ASSERT_GT(e.pages.size(), 4u);
  // The cuts fall in the last byte of the last page, inside the fourth page, inside the header of
  // the second, and inside the first page, just past its 27 fixed header bytes.
  for (const std::size_t cut : {e.stream.size() - 1, e.pages[3].offset + 40, e.pages[1].offset + 10, std::size_t{30}}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Bytes stream(e.stream.begin(), e.stream.begin() + static_cast<std::ptrdiff_t>(cut));
    const OggDecoding decoded = ogg_decode(stream);
    // The final state may differ with the place of the cut; what matters is that input which
    // merely ends is not a READ_ERROR.
    EXPECT_NE(decoded.state, OggStreamDecoderState::READ_ERROR);
    // An early cut leaves no audio at all, and then there is nothing to compare.
    if (!decoded.samples.empty()) {
      EXPECT_LT(decoded.samples[0].size(), e.signal[0].size());
      expect_frames_match(decoded, e.signal);
    }
  }
}

TEST(OggStreamDecoder, JunkBeforeTheFirstPageIsSkipped) {
  const Encoded e = encoded_stream(9, 5000);
  // Each byte is the first letter of the capture pattern "OggS", so the search meets a false start
  // everywhere.
  Bytes stream(3000, 0x4F);  // "OOOO..." holds no page
  // A complete capture pattern inside the junk. The byte after it should be the Ogg version, 0,
  // but is 0x4F, so no page may be accepted here.
  stream[100] = 'O', stream[101] = 'g', stream[102] = 'g', stream[103] = 'S';
  stream.insert(stream.end(), e.stream.begin(), e.stream.end());
  // With full reads of 7 bytes, one read covers bytes 2996 to 3002, so the real pattern at 3000 is
  // split between "Ogg" and "S".
  const OggDecoding decoded = ogg_decode(stream, {std::nullopt, 7});
  EXPECT_TRUE(decoded.ok) << decoded.state_string;
  // The whole run of junk counts as one loss of sync, not one for each false start.
  EXPECT_EQ(decoded.errors, std::vector<StreamDecoderErrorStatus>{StreamDecoderErrorStatus::LOST_SYNC});
  EXPECT_TRUE(decoded.samples == e.signal);
}

TEST(OggStreamDecoder, AChainedFileEndsWithItsFirstStream) {
  const Encoded first = encoded_stream(4, 6000, 1, false);
  // With serial number 4 on both streams, the number cannot tell them apart, so the end must be
  // taken from the first stream's last page.
  for (const std::int32_t second_serial : {4, 5}) {
    SCOPED_TRACE("second stream's serial number " + std::to_string(second_serial));
    const Encoded second = encoded_stream(second_serial, 5000, 2);
    Bytes chained = first.stream;
    chained.insert(chained.end(), second.stream.begin(), second.stream.end());
    const OggDecoding decoded = ogg_decode(chained, {std::nullopt, 333});
    EXPECT_TRUE(decoded.ok) << decoded.state_string;
    EXPECT_EQ(decoded.state, OggStreamDecoderState::END_OF_STREAM);
    // The bytes after the end of the first stream must not be reported as lost sync either.
    EXPECT_TRUE(decoded.errors.empty());
    EXPECT_TRUE(decoded.samples == first.signal);
  }
}

TEST(OggStreamDecoder, OtherLogicalStreamsAreSkipped) {
  const Encoded a = encoded_stream(100, 8000, 1);
  const Encoded b = encoded_stream(200, 6000, 2);
  // A stream of some other kind: its first page, then pages of junk packets.
  std::vector<Bytes> other = {make_page({Bytes{'O', 'T', 'H', 'E', 'R'}}, kFirstPage, 0, 300, 0)};
  // A packet of 700 bytes takes the lacing values 255, 255 and 190. Serial number 300 belongs to
  // neither encoded stream.
  for (std::uint32_t i = 1; i < 12; ++i) other.push_back(make_page({Bytes(700, 0xFF)}, 0, i, 300, i));
  // First pages first, the other stream's leading, then the pages in turn.
  std::vector<Bytes> pages = {other[0], a.pages[0].raw, b.pages[0].raw};
  // Ogg wants all first pages ahead of any other page, so the interleaving starts at 1. The bounds
  // checks let the shorter streams run out while the others continue.
  for (std::size_t i = 1; i < std::max({a.pages.size(), b.pages.size(), other.size()}); ++i) {
    if (i < other.size()) pages.push_back(other[i]);
    if (i < a.pages.size()) pages.push_back(a.pages[i].raw);
    if (i < b.pages.size()) pages.push_back(b.pages[i].raw);
  }
  Bytes multiplexed;
  for (const Bytes& page : pages) multiplexed.insert(multiplexed.end(), page.begin(), page.end());

  const OggDecoding first = ogg_decode(multiplexed);
  EXPECT_TRUE(first.ok) << first.state_string;
  // The very first page has serial number 300, but the decoder follows the first stream that
  // carries the mapping, which is 100.
  EXPECT_EQ(first.serial_number, 100);
  EXPECT_TRUE(first.errors.empty());
  EXPECT_TRUE(first.samples == a.signal);

  // The two signals differ in seed and length, so samples from the wrong stream could not pass.
  const OggDecoding chosen = ogg_decode(multiplexed, {200, 50});
  EXPECT_TRUE(chosen.ok) << chosen.state_string;
  EXPECT_TRUE(chosen.errors.empty());
  EXPECT_TRUE(chosen.samples == b.signal);

  // A serial number that no page carries means every page is skipped, and the decoding must still
  // come to an end.
  const OggDecoding absent = ogg_decode(multiplexed, {12345});
  EXPECT_EQ(absent.frames, 0u);
  EXPECT_NE(absent.state, OggStreamDecoderState::OK);
}

TEST(OggStreamDecoder, InputThatStartsInTheMiddleDecodesFromTheNextFrame) {
  const Encoded e = encoded_stream(6, 60000, 4, false);
  ASSERT_GT(e.pages.size(), 5u);
  // The input starts at the fifth page, past the first packet, so the format has to come from the
  // frames themselves.
  const Bytes stream(e.stream.begin() + static_cast<std::ptrdiff_t>(e.pages[4].offset), e.stream.end());
  const OggDecoding decoded = ogg_decode(stream);
  EXPECT_EQ(decoded.serial_number, 6);
  ASSERT_FALSE(decoded.samples.empty());
  expect_frames_match(decoded, e.signal);
  // Frame positions stay absolute: the last frame ends at sample 60000 of the signal, although its
  // beginning was never seen.
  EXPECT_EQ(decoded.frame_starts.back() + decoded.frame_sizes.back(), e.signal[0].size());
}

TEST(OggStreamDecoder, EmptyInputAndAClientAbort) {
  const OggDecoding empty = ogg_decode(Bytes{});
  EXPECT_EQ(empty.frames, 0u);
  EXPECT_FALSE(empty.info.has_value());

  const Encoded e = encoded_stream(2, 3000);
  const Bytes cut(e.stream.begin(), e.stream.begin() + static_cast<std::ptrdiff_t>(e.stream.size() / 2));
  DecodeOptions aborting;
  // The input is cut as in the test of cut streams, but there the end was no READ_ERROR. The abort
  // makes the difference.
  aborting.abort_at_end = true;
  const OggDecoding aborted = ogg_decode(cut, aborting);
  EXPECT_FALSE(aborted.ok);
  EXPECT_EQ(aborted.state, OggStreamDecoderState::READ_ERROR);
}

}  // namespace
}  // namespace velk::ogg_test
