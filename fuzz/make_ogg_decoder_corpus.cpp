// Writes the seed corpus of the Ogg decoder target: small Ogg streams made by the
// OggStreamEncoder (mono and stereo, with and without metadata blocks and a known total, one
// with headers only) and streams made from them: two chained, two multiplexed page by page,
// one with a damaged page, one with a first packet of another mapping version. With a second
// folder, the seed corpus of the Ogg seekable decoder target too: the same streams and two
// made by the OggSeekableStreamEncoder (signature, totals and a filled seek table), each
// followed by the seek targets and switches that target reads from the input's last bytes.
// Usage: make_ogg_decoder_corpus FOLDER [SEEKABLE_FOLDER] (writes FOLDER/<name> files)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>
#include <vector>

#include "velk/metadata.h"
#include "velk/ogg_seekable_stream_encoder.h"
#include "velk/ogg_stream_encoder.h"

namespace {

using namespace velk;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

void save(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Settings {
  unsigned channels = 1;
  unsigned bits = 16;
  unsigned blocksize = 192;
  unsigned max_lpc_order = 0;
  bool mid_side = false;
  std::uint32_t samples = 1000;
  bool known_total = false;
  bool metadata = false;  // padding, a seek table and a comment
  std::int32_t serial_number = 0;
};

// A sine per channel at the settings' width, encoded into memory.
Bytes encoded(const Settings& s) {
  std::vector<std::vector<std::int32_t>> channels(s.channels, std::vector<std::int32_t>(s.samples));
  const double amplitude = std::ldexp(0.7, static_cast<int>(s.bits) - 1);
  for (unsigned c = 0; c < s.channels; ++c)
    for (std::uint32_t i = 0; i < s.samples; ++i)
      channels[c][i] = static_cast<std::int32_t>(amplitude * std::sin(0.01 * (c + 1) * i));

  auto padding = block_new(MetadataType::PADDING);
  padding->length = 20;
  auto seek_table = block_new(MetadataType::SEEKTABLE);
  auto comment = block_new(MetadataType::VORBIS_COMMENT);
  VorbisCommentEntry title;
  if (!seek_table_add_point(*seek_table, 0) || !seek_table_add_placeholders(*seek_table, 1) ||
      !comment_from_name_value(title, "TITLE", "seed") || !comments_append(*comment, title, true))
    std::exit(1);
  StreamMetadata* blocks[] = {padding.get(), seek_table.get(), comment.get()};

  Bytes out;
  OggStreamEncoder encoder;
  // A new object takes every setting; what init() makes of them is checked.
  (void)encoder.set_streamable_subset(false);
  (void)encoder.set_channels(s.channels);
  (void)encoder.set_bits_per_sample(s.bits);
  (void)encoder.set_blocksize(s.blocksize);
  (void)encoder.set_max_lpc_order(s.max_lpc_order);
  (void)encoder.set_mid_side(s.mid_side);
  (void)encoder.set_serial_number(s.serial_number);
  if (s.known_total) (void)encoder.set_expected_total_samples(s.samples);
  if (s.metadata) (void)encoder.set_metadata(blocks);
  (void)encoder.set_write_callback([&](std::span<const std::uint8_t> bytes, std::uint32_t, std::uint32_t) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return StreamEncoderWriteStatus::OK;
  });
  (void)encoder.set_metadata_callback([](const StreamMetadata&) {});
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : channels) pointers.push_back(channel.data());
  if (encoder.init() != OggStreamEncoderState::OK || (s.samples > 0 && !encoder.encode_channels(pointers, s.samples)) ||
      !encoder.finish()) {
    std::fprintf(stderr, "make_ogg_decoder_corpus: encoding failed: %s\n", encoder.get_state_string());
    std::exit(1);
  }
  return out;
}

// The same through the OggSeekableStreamEncoder, over an output in memory it reads back.
Bytes seekable_encoded(const Settings& s) {
  std::vector<std::vector<std::int32_t>> channels(s.channels, std::vector<std::int32_t>(s.samples));
  const double amplitude = std::ldexp(0.7, static_cast<int>(s.bits) - 1);
  for (unsigned c = 0; c < s.channels; ++c)
    for (std::uint32_t i = 0; i < s.samples; ++i)
      channels[c][i] = static_cast<std::int32_t>(amplitude * std::sin(0.013 * (c + 1) * i));
  auto seek_table = block_new(MetadataType::SEEKTABLE);
  if (!seek_table_add_spaced_points(*seek_table, 4, s.samples)) std::exit(1);
  StreamMetadata* blocks[] = {seek_table.get()};

  Bytes out;
  std::uint64_t position = 0;
  OggSeekableStreamEncoder encoder;
  // A new object takes every setting; what init() makes of them is checked.
  (void)encoder.set_streamable_subset(false);
  (void)encoder.set_channels(s.channels);
  (void)encoder.set_bits_per_sample(s.bits);
  (void)encoder.set_blocksize(s.blocksize);
  (void)encoder.set_max_lpc_order(s.max_lpc_order);
  (void)encoder.set_mid_side(s.mid_side);
  (void)encoder.set_serial_number(s.serial_number);
  if (s.known_total) (void)encoder.set_expected_total_samples(s.samples);
  (void)encoder.set_metadata(blocks);
  (void)encoder.set_read_callback([&](std::span<std::uint8_t> buffer, std::size_t& count) {
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, out.size() - position));
    std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
    position += count;
    return count > 0 ? OggSeekableStreamEncoderReadStatus::CONTINUE : OggSeekableStreamEncoderReadStatus::END_OF_STREAM;
  });
  (void)encoder.set_seek_callback([&](std::uint64_t offset) {
    position = offset;
    return SeekableStreamEncoderSeekStatus::OK;
  });
  (void)encoder.set_tell_callback([&](std::uint64_t& offset) {
    offset = position;
    return SeekableStreamEncoderTellStatus::OK;
  });
  (void)encoder.set_write_callback([&](std::span<const std::uint8_t> bytes, std::uint32_t, std::uint32_t) {
    if (out.size() < position + bytes.size()) out.resize(position + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(position));
    position += bytes.size();
    return StreamEncoderWriteStatus::OK;
  });
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : channels) pointers.push_back(channel.data());
  if (encoder.init() != OggSeekableStreamEncoderState::OK || !encoder.encode_channels(pointers, s.samples) ||
      !encoder.finish()) {
    std::fprintf(stderr, "make_ogg_decoder_corpus: encoding failed: %s\n", encoder.get_finish_state_string());
    std::exit(1);
  }
  return out;
}

// A stream for the seekable target: four seek targets (two bytes each) and the switches last.
Bytes with_seeks(Bytes stream, std::uint8_t switches) {
  const std::uint8_t targets[] = {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x10, 0x40};
  stream.insert(stream.end(), std::begin(targets), std::end(targets));
  stream.push_back(switches);
  return stream;
}

// The whole pages of a stream, each as its bytes.
std::vector<Bytes> pages_of(const Bytes& stream) {
  std::vector<Bytes> pages;
  std::size_t at = 0;
  while (at + 27 <= stream.size()) {
    const std::size_t segments = stream[at + 26];
    std::size_t length = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) length += stream[at + 27 + i];
    pages.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                       stream.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return pages;
}

// The page checksum of the Ogg framing (CRC-32, polynomial 0x04C11DB7), set in place.
void reseal(Bytes& page) {
  for (int i = 22; i < 26; ++i) page[static_cast<std::size_t>(i)] = 0;
  std::uint32_t crc = 0;
  for (const std::uint8_t byte : page) {
    crc ^= std::uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  for (int i = 0; i < 4; ++i) page[22 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
}

Bytes join(const std::vector<Bytes>& pages) {
  Bytes all;
  for (const Bytes& page : pages) all.insert(all.end(), page.begin(), page.end());
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_ogg_decoder_corpus FOLDER [SEEKABLE_FOLDER]\n");
    return 2;
  }
  const fs::path folder = argv[1];

  Settings mono;
  mono.bits = 8;
  save(folder, "mono_8_bit", encoded(mono));

  Settings stereo;
  stereo.channels = 2;
  stereo.mid_side = true;
  stereo.blocksize = 576;
  stereo.max_lpc_order = 8;
  stereo.samples = 3000;
  stereo.known_total = true;
  stereo.metadata = true;
  stereo.serial_number = 7;
  const Bytes stereo_stream = encoded(stereo);
  save(folder, "stereo_lpc_metadata_known_total", stereo_stream);

  Settings wide;
  wide.channels = 3;
  wide.bits = 24;
  wide.blocksize = 100;
  wide.samples = 650;
  wide.serial_number = -3;
  const Bytes wide_stream = encoded(wide);
  save(folder, "three_channels_24_bit", wide_stream);

  Settings empty;
  empty.samples = 0;
  save(folder, "headers_only", encoded(empty));

  const Bytes mono_stream = encoded(mono);
  Bytes chained = mono_stream;
  chained.insert(chained.end(), mono_stream.begin(), mono_stream.end());
  save(folder, "chained_same_serial_number", chained);

  // Two logical streams, their first pages first, then their pages in turn.
  const std::vector<Bytes> a = pages_of(wide_stream), b = pages_of(stereo_stream);
  std::vector<Bytes> multiplexed = {a[0], b[0]};
  for (std::size_t i = 1; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size()) multiplexed.push_back(a[i]);
    if (i < b.size()) multiplexed.push_back(b[i]);
  }
  save(folder, "multiplexed_two_streams", join(multiplexed));

  std::vector<Bytes> damaged = pages_of(wide_stream);
  damaged[damaged.size() / 2].back() ^= 0x10;  // the checksum no longer matches
  save(folder, "damaged_page", join(damaged));

  std::vector<Bytes> version = pages_of(mono_stream);
  version[0][27 + version[0][26] + 5] = 2;  // mapping major version
  reseal(version[0]);
  save(folder, "mapping_version_2", join(version));

  if (argc == 3) {
    const fs::path seekable = argv[2];
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      save(seekable, entry.path().filename().string(), with_seeks(bytes, 0x06));
    }
    save(seekable, "seekable_stereo_known_total", with_seeks(seekable_encoded(stereo), 0x02));
    Settings unknown = wide;
    unknown.samples = 2000;
    save(seekable, "seekable_three_channels_unknown_total", with_seeks(seekable_encoded(unknown), 0x1C));
  }
  return 0;
}
