// Writes the decoder fuzz target's seed corpus: small streams, built by hand, that between
// them reach every metadata type, subframe kind, stereo assignment and header form.
// Usage: make_decoder_corpus FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/stream_builder.h"

namespace {

using namespace velk;
using namespace velk::test;

// Creates no folder of its own, so main() must make it first. Binary mode keeps bytes such as 0x0A
// from being translated on platforms that do so.
void save(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each channel's signal is seeded with number * 8 + c, so with up to eight channels no two frames
// share a seed: frame 0 uses 0 to 7, frame 1 starts at 8. Where subframes declare wasted bits,
// callers pass the same count as zero_bits.
FrameSpec frame_of(std::uint32_t blocksize, unsigned channels, unsigned bits, ChannelAssignment assignment,
                   const std::vector<SubframeSpec>& subframes, std::uint64_t number, unsigned zero_bits = 0) {
  FrameSpec frame;
  frame.bits_per_sample = bits;
  frame.assignment = assignment;
  frame.number = number;
  for (unsigned c = 0; c < channels; ++c)
    frame.samples.push_back(test_signal(blocksize, bits, static_cast<std::uint32_t>(number * 8 + c), zero_bits));
  frame.subframes = subframes;
  return frame;
}

// Suits streams whose only metadata block is STREAMINFO, hence the true that marks it as the last.
// A total of 0 declares the length unknown.
Bytes with_stream_info(std::uint32_t blocksize, unsigned channels, unsigned bits, const std::vector<FrameSpec>& frames,
                       std::uint64_t total) {
  StreamBuilder stream;
  stream.marker().stream_info(stream_info_for(blocksize, channels, bits, 44100, total), true);
  for (const auto& frame : frames) stream.frame(frame);
  return stream.bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_decoder_corpus FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  using CA = ChannelAssignment;
  const std::uint32_t n = 64;

  // Every stereo assignment with FIXED subframes of every order.
  const CA assignments[] = {CA::INDEPENDENT, CA::LEFT_SIDE, CA::RIGHT_SIDE, CA::MID_SIDE};
  const char* assignment_names[] = {"independent", "left_side", "right_side", "mid_side"};
  for (unsigned a = 0; a < 4; ++a) {
    std::vector<FrameSpec> frames;
    // The channels run through the orders in opposite directions, (0,4), (1,3), (2,2), (3,1),
    // (4,0), so both meet all five. The order doubles as the frame number.
    for (unsigned order = 0; order <= 4; ++order)
      frames.push_back(
          frame_of(n, 2, 16, assignments[a], {fixed_subframe(order, 2), fixed_subframe(4 - order, 1)}, order));
    save(folder, std::string("fixed_") + assignment_names[a], with_stream_info(n, 2, 16, frames, 5 * n));
  }

  // Constant, verbatim and wasted bits; LPC narrow and wide; escaped partitions.
  save(folder, "constant_verbatim_wasted",
       with_stream_info(n, 2, 16,
                        {frame_of(n, 2, 16, CA::INDEPENDENT, {constant_subframe(), verbatim_subframe()}, 0),
                         frame_of(n, 2, 16, CA::INDEPENDENT, {verbatim_subframe(3), fixed_subframe(1, 0, 3)}, 1, 3)},
                        0));
  // Two coefficients, then 32, the longest predictor the format allows; a block of 64 still leaves
  // 32 samples to predict after the warm-up.
  save(folder, "lpc_orders",
       with_stream_info(
           n, 1, 16,
           {frame_of(n, 1, 16, CA::INDEPENDENT, {lpc_subframe({3000, -1100}, 13, 11, 1)}, 0),
            frame_of(n, 1, 16, CA::INDEPENDENT, {lpc_subframe(std::vector<std::int32_t>(32, 9), 15, 8)}, 1)},
           2 * n));
  SubframeSpec escape = fixed_subframe(1, 2);
  // 15, all ones in a four-bit parameter, is the escape code: the residuals follow as plain
  // integers, here 17 bits wide.
  escape.rice_parameter = 15;
  escape.escape_bits = 17;
  save(folder, "lpc_wide_24_escape",
       with_stream_info(n, 1, 24,
                        {frame_of(n, 1, 24, CA::INDEPENDENT, {lpc_subframe({16383, -8191, 40}, 15, 14)}, 0),
                         frame_of(n, 1, 24, CA::INDEPENDENT, {escape}, 1)},
                        0));

  // Eight channels at 8 bits, a 32-bit stereo frame, header tails and STREAMINFO codes.
  save(folder, "eight_channels_8_bit",
       with_stream_info(n, 8, 8,
                        {frame_of(n, 8, 8, CA::INDEPENDENT, std::vector<SubframeSpec>(8, fixed_subframe(2)), 0)}, n));
  {
    // The difference of two 32-bit channels needs 33 bits. The side subframe declares one wasted
    // bit, which leaves 32 to store.
    FrameSpec wide = frame_of(n, 2, 32, CA::LEFT_SIDE, {verbatim_subframe(), verbatim_subframe(1)}, 0, 1);
    // Code 0 sends the decoder to STREAMINFO for the sample size, so the 32 given there must
    // match.
    wide.sample_size_code = 0;
    save(folder, "side_32_bit", with_stream_info(n, 2, 32, {wide}, n));
  }
  {
    StreamInfo info = stream_info_for(1, 1, 12, 12345, 0);
    // The blocks hold 1, 300 and 20 samples, so the maximum has to cover the longest.
    info.max_blocksize = 300;
    StreamBuilder stream;
    stream.marker().stream_info(info, true);
    FrameSpec a = frame_of(1, 1, 12, CA::INDEPENDENT, {verbatim_subframe()}, 0);
    // Numbers now count samples, not frames: a starts at 0, b at 1 and c at 1 + 300 = 301.
    // Changing a block size means renumbering the frames after it.
    a.sample_number = true;
    a.sample_rate = 192000;
    FrameSpec b = frame_of(300, 1, 12, CA::INDEPENDENT, {fixed_subframe(2, 2)}, 1);
    b.sample_number = true;
    b.sample_rate_code = 0;
    b.sample_size_code = 0;
    FrameSpec c = frame_of(20, 1, 12, CA::INDEPENDENT, {constant_subframe()}, 301);
    c.sample_number = true;
    c.sample_rate = 88200;
    stream.frame(a).frame(b).frame(c);
    save(folder, "variable_blocksize_tails", stream.bytes());
  }

  // Every metadata type, an ID3v2 tag before the marker, and a stream without metadata.
  {
    CueSheet sheet;
    // Two seconds at 44100 Hz. On a CD the lead-out is track 170, and its offset of 588 samples is
    // one CD frame, 44100 / 75.
    sheet.lead_in = 88200;
    sheet.is_cd = true;
    CueSheetTrack track;
    track.number = 1;
    track.indices = {{0, 1}};
    CueSheetTrack lead_out;
    lead_out.number = 170;
    lead_out.offset = 588;
    sheet.tracks = {track, lead_out};
    StreamBuilder stream;
    // The last four header bytes give the size, seven bits each: 4, for the four x bytes. The
    // marker therefore starts at byte 14.
    const Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 'x', 'x', 'x', 'x'};
    stream.raw(tag).marker().stream_info(stream_info_for(n, 1, 16, 44100, n), false);
    // Placeholders must come after the real points.
    stream.seek_table({{0, 0, n}, kPlaceholderSeekPoint}, false);
    stream.vorbis_comment("velk", {"TITLE=seed", "ARTIST=corpus"}, false);
    stream.cue_sheet(sheet, false);
    stream.block(2, false, {'a', 'p', 'p', 'l', 1, 2, 3});
    stream.block(1, false, Bytes(8, 0));
    // 100 is a type the format leaves unassigned, so a reader can only skip it by its length. As
    // the final block it alone carries the last flag.
    stream.block(100, true, {5, 6});
    stream.frame(frame_of(n, 1, 16, CA::INDEPENDENT, {fixed_subframe(2)}, 0));
    save(folder, "all_metadata_id3", stream.bytes());
  }
  {
    StreamBuilder stream;
    for (unsigned f = 0; f < 3; ++f) stream.frame(frame_of(192, 1, 16, CA::INDEPENDENT, {fixed_subframe(1, 1)}, f));
    save(folder, "no_metadata", stream.bytes());
  }

  // Damage the decoder must survive: a broken footer, a broken header, garbage between frames.
  {
    FrameSpec bad_footer = frame_of(n, 1, 16, CA::INDEPENDENT, {fixed_subframe(2)}, 0);
    bad_footer.break_footer_crc = true;
    FrameSpec bad_header = frame_of(n, 1, 16, CA::INDEPENDENT, {fixed_subframe(2)}, 1);
    bad_header.break_header_crc = true;
    StreamBuilder stream;
    stream.marker().stream_info(stream_info_for(n, 1, 16, 44100, 0), true).frame(bad_footer).frame(bad_header);
    // A near miss for the sync code: 0xFF begins one, but neither 0xFF nor 0x12 can continue it.
    // The second 0xFF has to be tried as a new start.
    stream.raw({0x00, 0xFF, 0xFF, 0x12});
    // An intact frame at the end gives the decoder something to find again after the damage.
    stream.frame(frame_of(n, 1, 16, CA::INDEPENDENT, {verbatim_subframe()}, 2));
    save(folder, "damaged_frames", stream.bytes());
  }
  return 0;
}
