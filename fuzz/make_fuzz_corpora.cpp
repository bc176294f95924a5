// Writes the seed corpora of the seekable decoder, encoder, positions, seek point, tag option
// and cue sheet targets: small streams made by the seekable encoder (with the seek targets and
// switches the seekable decoder target reads from the last bytes), settings and samples laid
// out as the encoder target reads them, the option texts the manual gives as examples, and
// cue sheets good and bad behind the mode byte of the cue sheet target.
// Usage: make_fuzz_corpora FUZZ_FOLDER (writes FUZZ_FOLDER/corpus/<target>/)
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/seekpoint_spec.h"
#include "velk/metadata.h"
#include "velk/seekable_stream_encoder.h"

namespace {

using namespace velk;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

void save(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A file name that shows the text: its letters and digits, every other byte as "_", and a
// number that keeps the names apart.
std::string name_for(const std::string& prefix, int number, const std::string& text) {
  std::string name = prefix + std::to_string(number) + "_";
  for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

struct StreamSettings {
  unsigned channels = 1;
  unsigned bits = 16;
  unsigned blocksize = 192;
  unsigned max_lpc_order = 0;
  bool mid_side = false;
  std::uint32_t samples = 2000;
  std::string seek_points;    // -S text; empty: no SEEKTABLE
  bool forward_only = false;  // nothing rewritten: no total, no signature
};

// A sine per channel at the settings' width, encoded into memory.
Bytes encoded_stream(const StreamSettings& s) {
  std::vector<std::vector<std::int32_t>> channels(s.channels, std::vector<std::int32_t>(s.samples));
  const double amplitude = std::ldexp(0.7, static_cast<int>(s.bits) - 1);
  for (unsigned c = 0; c < s.channels; ++c)
    for (std::uint32_t i = 0; i < s.samples; ++i)
      channels[c][i] = static_cast<std::int32_t>(amplitude * std::sin(0.01 * (c + 1) * i));

  const std::unique_ptr<StreamMetadata> seek_table = block_new(MetadataType::SEEKTABLE);
  bool real_points = false;
  auto& table = std::get<SeekTable>(seek_table->data);
  (void)program::parse_seekpoint_spec(s.seek_points, s.forward_only, s.samples, 44100, table, real_points);
  seek_table->length = static_cast<std::uint32_t>(table.points.size() * kSeekPointLength);
  StreamMetadata* blocks[] = {seek_table.get()};

  Bytes out;
  std::size_t position = 0;
  SeekableStreamEncoder encoder;
  // A new object takes every setting; what init() makes of them is checked.
  (void)encoder.set_streamable_subset(false);
  (void)encoder.set_channels(s.channels);
  (void)encoder.set_bits_per_sample(s.bits);
  (void)encoder.set_blocksize(s.blocksize);
  (void)encoder.set_max_lpc_order(s.max_lpc_order);
  (void)encoder.set_mid_side(s.mid_side);
  (void)encoder.set_forward_only(s.forward_only);
  if (!table.points.empty()) (void)encoder.set_metadata(blocks);
  (void)encoder.set_write_callback([&](std::span<const std::uint8_t> bytes, std::uint32_t, std::uint32_t) {
    if (position + bytes.size() > out.size()) out.resize(position + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(position));
    position += bytes.size();
    return StreamEncoderWriteStatus::OK;
  });
  // A new object takes every setting; what init() makes of them is checked.
  (void)encoder.set_seek_callback([&](std::uint64_t offset) {
    position = static_cast<std::size_t>(offset);
    return SeekableStreamEncoderSeekStatus::OK;
  });
  (void)encoder.set_tell_callback([&](std::uint64_t& offset) {
    offset = position;
    return SeekableStreamEncoderTellStatus::OK;
  });
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : channels) pointers.push_back(channel.data());
  if (encoder.init() != SeekableStreamEncoderState::OK || !encoder.encode_channels(pointers, s.samples) ||
      !encoder.finish()) {
    std::fprintf(stderr, "make_fuzz_corpora: encoding failed\n");
    std::exit(1);
  }
  return out;
}

// The seekable decoder target reads four 16-bit seek targets (fractions of the total) and a
// switch byte from the end of its input.
Bytes with_seeks(Bytes stream, std::initializer_list<std::uint16_t> targets, std::uint8_t switches) {
  for (const std::uint16_t target : targets) {
    stream.push_back(static_cast<std::uint8_t>(target));
    stream.push_back(static_cast<std::uint8_t>(target >> 8));
  }
  stream.push_back(switches);
  return stream;
}

void seekable_decoder_corpus(const fs::path& folder) {
  StreamSettings mono;
  mono.seek_points = "5x;";
  save(folder, "mono_seek_table", with_seeks(encoded_stream(mono), {0x8000, 0x1000, 0xF000, 0x0100}, 0x02));
  StreamSettings stereo;
  stereo.channels = 2;
  stereo.mid_side = true;
  stereo.blocksize = 1152;
  stereo.max_lpc_order = 8;
  stereo.samples = 5000;
  save(folder, "stereo_lpc_no_seek_table", with_seeks(encoded_stream(stereo), {0xFFFF, 0x4000, 0, 0xC000}, 0x14));
  StreamSettings wide;
  wide.channels = 3;
  wide.bits = 24;
  wide.blocksize = 100;
  wide.samples = 1234;
  wide.seek_points = "X;0.005s;";
  save(folder, "three_channels_24_bit_placeholders",
       with_seeks(encoded_stream(wide), {0x7777, 0x0001, 0xFFFE, 0x3333}, 0x0B));
  StreamSettings unknown;
  unknown.forward_only = true;
  unknown.bits = 8;
  save(folder, "no_total_failing_seek", with_seeks(encoded_stream(unknown), {50, 700, 1999, 3000}, 0x61));
}

// The encoder target's nine setting bytes (see encoder_fuzz.cpp) and some sample bytes.
Bytes encoder_input(std::initializer_list<std::uint8_t> settings, std::size_t data_bytes, std::uint32_t seed) {
  Bytes input(settings);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < data_bytes; ++i) {
    state = state * 1664525u + 1013904223u;
    input.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  return input;
}

void encoder_corpus(const fs::path& folder) {
  // preset, channels|seek points|rate, width, block size (2 bytes), coding, signal, orders,
  // extra effort|subset.
  save(folder, "preset5_stereo_16_walk_subset_block",
       encoder_input({5, 0x01, 12, 2, 0x80, 0x00, 0x61, 0x00, 0}, 600, 1));
  save(folder, "preset8_mono_24_smooth_seek_points",
       encoder_input({8, 0x18, 20, 40, 0x00, 0x00, 0x42, 0x00, 0}, 900, 2));
  save(folder, "preset0_eight_channels_8_noise", encoder_input({0, 0x27, 4, 8, 0x80, 0x10, 0x20, 0x00, 0}, 512, 3));
  save(folder, "impractical_stereo_12_extremes", encoder_input({9, 0x11, 8, 0, 0x00, 0x07, 0x23, 0x73, 0}, 300, 4));
  save(folder, "preset3_five_channels_4_wasted", encoder_input({3, 0x44, 0, 5, 0x00, 0x9A, 0x4D, 0x2F, 0}, 400, 5));
  save(folder, "preset8_debug_switches_chunks", encoder_input({0x76, 0x09, 16, 1, 0x80, 0x68, 0x81, 0x05, 0}, 700, 6));
  save(folder, "no_samples", encoder_input({4, 0x01, 12, 2, 0x80, 0x00, 0x00, 0x00, 0}, 0, 7));
  save(folder, "extra3_stereo_16_walk_subset", encoder_input({8, 0x01, 12, 2, 0x80, 0x00, 0x61, 0x00, 0x83}, 1400, 8));
  save(folder, "extra1_mono_24_noise_escapes", encoder_input({5, 0x00, 20, 1, 0x80, 0x00, 0x41, 0x00, 1}, 1500, 9));
  save(folder, "extra6_odd_block_lax_chunks", encoder_input({2, 0x09, 12, 99, 0x00, 0x68, 0x41, 0x07, 6}, 800, 10));
  save(folder, "extra4_preset1_adaptive_stereo", encoder_input({1, 0x01, 8, 2, 0x80, 0x00, 0x62, 0x00, 0x84}, 900, 11));
}

// Texts, each followed by a NUL and the bytes the target reads its numbers from.
void positions_corpus(const fs::path& folder) {
  const char* texts[] = {"44100", "+5",      "-100", "1:30", "0:02.5", "2:", "-0:10", "1:2:3",
                         "1.5",   "2.1-3.1", "2.1",  "2.1-", "-3.1",   "-",  "a.1",   ":5"};
  const Bytes numbers = {0x44, 0xAC, 0, 0, 0x64, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0, 0, 0,
                         0,    0,    0, 0, 2,    1, 0, 0, 1, 0, 2, 1, 0x10, 4,    1, 0, 0, 1};
  int n = 0;
  for (const char* text : texts) {
    Bytes input = text_bytes(text);
    input.push_back(0);
    input.insert(input.end(), numbers.begin(), numbers.end());
    save(folder, name_for("position", n++, text), input);
  }
}

// Nine setting bytes (total samples, shift, sample rate, rate factor and the standard output
// flag), then the -S text.
void seekpoint_spec_corpus(const fs::path& folder) {
  struct Seed {
    const char* text;
    std::uint64_t total;
    bool to_stdout;
  };
  const Seed seeds[] = {{"10s;", 1000000, false}, {"4x;", 100, false},          {"4x;", 0, false},
                        {"X;X;", 100, false},     {"100;100;", 100, false},     {"0.5s;", 44100, false},
                        {"0s;", 44100, false},    {"10s;100;X;", 441000, true}, {"-;", 10, false}};
  int n = 0;
  for (const Seed& seed : seeds) {
    Bytes input;
    for (int i = 0; i < 5; ++i) input.push_back(static_cast<std::uint8_t>(seed.total >> (8 * i)));
    input.push_back(0);     // no shift
    input.push_back(0xAC);  // 0xAC44 = 44100 Hz ...
    input.push_back(0x44);
    input.push_back(seed.to_stdout ? 0x81 : 0x01);  // ... times 1
    const Bytes text = text_bytes(seed.text);
    input.insert(input.end(), text.begin(), text.end());
    save(folder, name_for("spec", n++, seed.text), input);
  }
}

// A character set byte (7: UTF-8, 0: ISO-8859-1; see tag_option_fuzz.cpp), then the -T text.
void tag_option_corpus(const fs::path& folder) {
  const char* texts[] = {"ARTIST=Some One",
                         "artist=x",
                         "TITLE=",
                         "=x",
                         "A=B=C",
                         "NOEQUALS",
                         "BAD~NAME=x",
                         "TAB\tNAME=x",
                         "TITLE=caf\xc3\xa9",
                         "TITLE=\xf0\x9f\x8e\xb5",
                         "TITLE=\xc3"};
  int n = 0;
  for (const char* text : texts) {
    Bytes input = {static_cast<std::uint8_t>(n % 2 == 0 ? 7 : 0)};
    const Bytes bytes = text_bytes(text);
    input.insert(input.end(), bytes.begin(), bytes.end());
    save(folder, name_for("tag", n++, text), input);
  }
}

}  // namespace

// The first byte: bit 0 CD-DA mode, bits 1 and 2 the lead-out offset (1: ten minutes).
void cuesheet_corpus(const fs::path& folder) {
  const struct {
    const char* name;
    std::uint8_t mode;
    const char* text;
  } sheets[] = {
      {"cd_three_tracks", 3,
       "CATALOG 0724384260928\nFILE \"album.wav\" WAVE\n  TRACK 01 AUDIO\n    FLAGS DCP PRE\n"
       "    ISRC US-S1Z-99-00001\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:10:00\n"
       "    INDEX 01 00:12:00\n  TRACK 03 MODE1/2352\n    INDEX 01 01:00:00\n"
       "REM VELK__lead-in 88200\nREM VELK__lead-out 170 26460000\n"},
      {"samples_off_cd_crlf", 2,
       "catalog \"Disc 1 side A\"\r\ntrack 1 audio\r\nindex 0 0\r\nindex 1 4410\r\ntrack 300 data\r\n"
       "index 1 1:2:3\r\nrem VELK__lead-in 12345\r\nREM VELK__lead-out 7 26460000"},
      {"cd_lead_out_elsewhere", 1, "TRACK 01 AUDIO\nINDEX 01 00:00:00\nREM VELK__lead-out 170 26460000\n"},
      {"cd_offsets_going_back", 3,
       "TRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:02:00\nTRACK 02 AUDIO\nINDEX 01 00:01:74\n"},
      {"big_numbers", 6,
       "TRACK 2147483647 AUDIO\nINDEX 01 9223372036854775807\nTRACK 2147483648 AUDIO\n"
       "INDEX 01 3485779303422:00:00\n"},
      {"flags_isrc_misplaced", 0, "FLAGS PRE\nTRACK 01 AUDIO\nINDEX 01 0\nISRC USS1Z9900001\n"},
      {"empty", 1, ""},
  };
  for (const auto& sheet : sheets) {
    Bytes input = {sheet.mode};
    const Bytes bytes = text_bytes(sheet.text);
    input.insert(input.end(), bytes.begin(), bytes.end());
    save(folder, sheet.name, input);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpora FUZZ_FOLDER\n");
    return 2;
  }
  const fs::path corpus = fs::path(argv[1]) / "corpus";
  seekable_decoder_corpus(corpus / "seekable_decoder");
  encoder_corpus(corpus / "encoder");
  positions_corpus(corpus / "positions");
  seekpoint_spec_corpus(corpus / "seekpoint_spec");
  tag_option_corpus(corpus / "tag_option");
  cuesheet_corpus(corpus / "cuesheet");
  return 0;
}
