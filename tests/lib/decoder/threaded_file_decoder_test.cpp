// The FileDecoder with more than one thread: the setting itself, and for intact and damaged
// streams exactly what one thread gives (frames with their subframe records, errors and their
// order, states, the signature verdict), whether the client hands the signature bytes over or
// leaves the packing to the decoder.
#include "velk/file_decoder.h"
#include "velk/threads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "decoder/seekable_stream_support.h"

namespace velk::seekable_test {
namespace {

// What a client sees of one decode.
struct Seen {
  // Frames and errors share one list, so an error reported before or after the wrong frame makes
  // two runs differ even when the totals agree.
  std::vector<Event> events;
  Channels samples;
  std::vector<std::uint64_t> subframes;  // of every frame and channel: type, order, what it borrows (hashed)
  bool decoded = false;
  FileDecoderState state = FileDecoderState::UNINITIALIZED;
  StreamDecoderState stream_state = StreamDecoderState::UNINITIALIZED;
  bool signature_agrees = false;
  // The default comparison covers each member, so a field added here becomes part of the
  // comparison between thread counts by itself.
  bool operator==(const Seen&) const = default;
};

// Decodes the file with `threads` threads, from `seek_to` when given; the write callback hands
// the 16-bit signature bytes over for every other frame.
Seen decode(const std::string& path, unsigned threads, std::optional<std::uint64_t> seek_to = std::nullopt) {
  Seen seen;
  FileDecoder decoder;
  std::vector<std::uint8_t> packed;
  unsigned frame_count = 0;
  EXPECT_TRUE(decoder.set_write_callback([&](const Frame& frame, std::span<const std::int32_t* const> channels) {
    // The first field tells frames from errors. A frame records its number and block size, an
    // error its status with zeros in their place.
    seen.events.push_back({false, {}, frame.header.number, frame.header.blocksize});
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const Subframe& subframe = frame.subframes[c];
      seen.subframes.push_back(static_cast<std::uint64_t>(subframe.type));
      // Refers to memory the decoder lends for the frame. It is hashed within the callback and not
      // stored, so Seen keeps no pointers into the decoder. It stays empty for a subframe type not
      // handled below.
      std::span<const std::int32_t> lent;
      const EntropyCodingMethod* method = nullptr;
      if (subframe.type == SubframeType::VERBATIM) lent = subframe.verbatim.data;
      if (subframe.type == SubframeType::FIXED) {
        lent = subframe.fixed.residual;
        method = &subframe.fixed.entropy_coding_method;
        seen.subframes.push_back(subframe.fixed.order);
      }
      if (subframe.type == SubframeType::LPC) {
        lent = subframe.lpc.residual;
        method = &subframe.lpc.entropy_coding_method;
        seen.subframes.push_back(subframe.lpc.order);
        seen.subframes.push_back(static_cast<std::uint32_t>(subframe.lpc.qlp_coeff[0]));
      }
      // The hash starts from the length and takes h * 31 + value for each entry, wrapping as
      // unsigned arithmetic does. The values 1 and 2 give 2 * 31 + 1 = 63, then 63 * 31 + 2 =
      // 1955.
      seen.subframes.push_back(lent.size());
      for (const std::int32_t value : lent)
        seen.subframes.back() = seen.subframes.back() * 31 + static_cast<std::uint32_t>(value);
      if (method != nullptr && method->contents != nullptr) {
        seen.subframes.push_back(method->partition_order);
        // The partition order is an exponent: order 3 means 8 partitions with one parameter each.
        for (std::uint32_t p = 0; p < (1u << method->partition_order); ++p)
          seen.subframes.push_back(method->contents->parameters[p]);
      }
    }
    // Only ever grows, so a later frame with fewer channels doesn't throw away samples collected
    // before.
    seen.samples.resize(std::max(seen.samples.size(), channels.size()));
    for (std::size_t c = 0; c < channels.size(); ++c)
      seen.samples[c].insert(seen.samples[c].end(), channels[c], channels[c] + frame.header.blocksize);
    // The counter moves only for 16-bit frames, since && stops at the first false operand. The
    // first, third and fifth of them are handed over and the ones between are left to the decoder,
    // so both ways mix within one signature.
    if (frame.header.bits_per_sample == 16 && frame_count++ % 2 == 0) {
      packed.clear();
      for (std::uint32_t i = 0; i < frame.header.blocksize; ++i)
        for (const std::int32_t* channel : channels) {
          // The signature covers interleaved samples with the low byte first: -2 is 0xFFFE and is
          // written as FE, then FF.
          packed.push_back(static_cast<std::uint8_t>(channel[i]));
          packed.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(channel[i]) >> 8));
        }
      (void)decoder.hash_frame_bytes(packed);  // refused outside a check: the decoder packs them then
    }
    return StreamDecoderWriteStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_metadata_callback([](const StreamMetadata&) {}));
  EXPECT_TRUE(decoder.set_error_callback([&](StreamDecoderErrorStatus status) {
    seen.events.push_back({true, status, 0, 0});
  }));
  EXPECT_TRUE(decoder.set_filename(path));
  EXPECT_TRUE(decoder.set_md5_check(true));
  EXPECT_TRUE(decoder.set_threads(threads));
  EXPECT_EQ(decoder.get_threads(), threads);
  EXPECT_EQ(decoder.init(), FileDecoderState::OK);
  // The steps stop at the first failure, so a refused seek leaves decoded false and skips the
  // decoding. On damaged streams that is a valid outcome, and it must be the same for each thread
  // count.
  seen.decoded = decoder.decode_metadata() && (!seek_to || decoder.seek_to_sample(*seek_to)) && decoder.decode_all();
  // Both states are read before finish(), which resets the decoder and returns the verdict on the
  // signature.
  seen.state = decoder.get_state();
  seen.stream_state = decoder.get_stream_decoder_state();
  seen.signature_agrees = decoder.finish();
  EXPECT_EQ(decoder.get_threads(), 1u);  // finish() restores the default
  return seen;
}

struct DamageCase {
  const char* name;
  StreamSpec spec;
  std::function<void(TestStream&)> damage;
};

// GoogleTest finds this function by its name and argument type and shows the case name instead of
// the raw bytes of the struct.
void PrintTo(const DamageCase& damage_case, std::ostream* out) { *out << damage_case.name; }

// Long enough for several batches of the signature's thread.
const StreamSpec kMusic = {"music", test::SignalKind::music, 2, 16, 1152, 150 * 1152 + 77, 10, true, false};
// The 5 samples past the last full block make a short final frame. kMusic and kWide end unevenly
// as well.
const StreamSpec kVerbatim = {"verbatim", test::SignalKind::noise, 2, 16, 1152, 120 * 1152 + 5, 0, true, true};
const StreamSpec kFalseSyncs = {
    "false syncs", test::SignalKind::noise, 2, 16, 1152, 90 * 1152, 0, true, true, false, false, true};
const StreamSpec kUnsigned = {"no signature", test::SignalKind::music, 2, 16, 1152, 90 * 1152, 0, false, false};
// At 24 bits the write callback hands over no signature bytes, so the packing of all frames is
// left to the decoder.
const StreamSpec kWide = {"24-bit", test::SignalKind::music, 3, 24, 4096, 40 * 4096 + 9, 0, true, false};

const DamageCase kCases[] = {
    {"intact", kMusic, [](TestStream&) {}},
    {"24-bit, three channels", kWide, [](TestStream&) {}},
    {"audio altered under a good CRC", kVerbatim, [](TestStream& s) { alter_audio(s, 77); }},
    {"bit flip inside a frame", kMusic, [](TestStream& s) { s.bytes[s.frame_offsets[40] + 300] ^= 0x04; }},
    {"bit flip in a frame header", kMusic, [](TestStream& s) { s.bytes[s.frame_offsets[63] + 2] ^= 0x20; }},
    {"bit flips in many frames", kVerbatim,
     [](TestStream& s) {
       // Damages frames 3, 20, 37 and so on up to 105, far enough apart for intact frames between
       // them.
       for (std::size_t f = 3; f < s.frame_offsets.size(); f += 17) s.bytes[s.frame_offsets[f] + 99] ^= 0x81;
     }},
    {"cut inside a frame", kMusic, [](TestStream& s) { s.bytes.resize(s.frame_offsets[100] + 555); }},
    {"cut at a frame boundary", kMusic, [](TestStream& s) { s.bytes.resize(s.frame_offsets[70]); }},
    {"frame missing", kVerbatim,
     [](TestStream& s) {
       // Takes out frame 50 whole, so its neighbours stay intact and only the jump in frame
       // numbers from 49 to 51 shows the gap.
       const auto at = s.bytes.begin() + static_cast<std::ptrdiff_t>(s.frame_offsets[50]);
       s.bytes.erase(at, at + static_cast<std::ptrdiff_t>(s.frame_size(50)));
     }},
    {"false sync patterns inside frames", kFalseSyncs, [](TestStream&) {}},
    {"false syncs and a bit flip", kFalseSyncs, [](TestStream& s) { s.bytes[s.frame_offsets[30] + 1000] ^= 1; }},
    {"no signature", kUnsigned, [](TestStream&) {}},
};

class ThreadedFileDecoder : public ::testing::TestWithParam<DamageCase> {};

// The single-threaded run is the reference, not a list of expected errors. The test therefore
// holds for any damage, but says nothing about whether that reference is itself right.
TEST_P(ThreadedFileDecoder, GivesWhatOneThreadGives) {
  TestStream stream = make_stream(GetParam().spec);
  GetParam().damage(stream);
  const TempFile file(stream.bytes);
  const Seen one = decode(file.path(), 1);
  for (const unsigned threads : {2u, 7u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(decode(file.path(), threads), one);
  }
}

TEST_P(ThreadedFileDecoder, SeeksAsOneThreadSeeks) {
  TestStream stream = make_stream(GetParam().spec);
  GetParam().damage(stream);
  const TempFile file(stream.bytes);
  // The targets are the start, a point off the frame boundaries and the middle. With blocks of
  // 1152 the second is sample 3 of frame 40; with the 4096 of kWide, sample 46083 falls in frame
  // 11.
  for (const std::uint64_t target : {std::uint64_t{0}, std::uint64_t{40 * 1152 + 3}, stream.samples() / 2}) {
    SCOPED_TRACE(target);
    const Seen one = decode(file.path(), 1, target);
    EXPECT_EQ(decode(file.path(), 3, target), one);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, ThreadedFileDecoder, ::testing::ValuesIn(kCases));

// The rule of velk/threads.h: 0 is automatic, more than kMaxThreads refused.
TEST(ThreadedFileDecoderSettings, OneByDefaultTheThreadRuleAndOnlyBeforeInit) {
  const TestStream stream = make_stream(kMusic);
  const TempFile file(stream.bytes);
  FileDecoder decoder;
  EXPECT_EQ(decoder.get_threads(), 1u);
  // A refused value must leave the setting as it was, which the next line checks, while
  // kMaxThreads itself is still accepted.
  EXPECT_FALSE(decoder.set_threads(kMaxThreads + 1));
  EXPECT_EQ(decoder.get_threads(), 1u);
  EXPECT_TRUE(decoder.set_threads(0));
  // The getter gives back the 0 that was set, not the number of threads it stands for.
  EXPECT_EQ(decoder.get_threads(), 0u);
  EXPECT_TRUE(decoder.set_threads(kMaxThreads));
  EXPECT_TRUE(decoder.set_threads(4));
  EXPECT_TRUE(decoder.set_write_callback(
      [](const Frame&, std::span<const std::int32_t* const>) { return StreamDecoderWriteStatus::CONTINUE; }));
  EXPECT_TRUE(decoder.set_metadata_callback([](const StreamMetadata&) {}));
  EXPECT_TRUE(decoder.set_error_callback([](StreamDecoderErrorStatus) {}));
  EXPECT_TRUE(decoder.set_filename(file.path()));
  EXPECT_TRUE(decoder.set_md5_check(true));
  ASSERT_EQ(decoder.init(), FileDecoderState::OK);
  EXPECT_FALSE(decoder.set_threads(2));
  EXPECT_EQ(decoder.get_threads(), 4u);
  // decode_all() is called straight after init(), so it has to take the metadata as well as the
  // frames.
  ASSERT_TRUE(decoder.decode_all());
  EXPECT_TRUE(decoder.finish());
}

// A decoder abandoned in the middle of the stream stops its threads without waiting for the end.
TEST(ThreadedFileDecoderSettings, FinishInTheMiddleOfTheStream) {
  const TestStream stream = make_stream(kMusic);
  const TempFile file(stream.bytes);
  FileDecoder decoder;
  unsigned frames = 0;
  EXPECT_TRUE(decoder.set_write_callback([&](const Frame&, std::span<const std::int32_t* const>) {
    // Stops well before the end, as kMusic has 151 frames, so there is plenty of work left when
    // finish() is called.
    return ++frames == 45 ? StreamDecoderWriteStatus::ABORT : StreamDecoderWriteStatus::CONTINUE;
  }));
  EXPECT_TRUE(decoder.set_metadata_callback([](const StreamMetadata&) {}));
  EXPECT_TRUE(decoder.set_error_callback([](StreamDecoderErrorStatus) {}));
  EXPECT_TRUE(decoder.set_filename(file.path()));
  EXPECT_TRUE(decoder.set_md5_check(true));
  EXPECT_TRUE(decoder.set_threads(5));
  ASSERT_EQ(decoder.init(), FileDecoderState::OK);
  EXPECT_FALSE(decoder.decode_all());
  // No further frame may reach the client after ABORT, even if other threads have already decoded
  // some of those that follow.
  EXPECT_EQ(frames, 45u);
  EXPECT_FALSE(decoder.finish());  // half the audio cannot match the signature
}

}  // namespace
}  // namespace velk::seekable_test
