// make_test_velk: encodes a WAVE, AIFF or raw PCM file into a VELK stream with the stream
// encoder alone, so that decoding can be tested on streams that do not depend on the
// program's encode front end. The same input and options give the same bytes.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encode/aiff_reader.h"
#include "encode/byte_source.h"
#include "encode/pcm_unpack.h"
#include "encode/raw_reader.h"
#include "encode/wave_reader.h"
#include "encoder/serialise_metadata.h"
#include "format/bitbuffer.h"
#include "velk/stream_encoder.h"

namespace {

// Turns one input file into one encoded stream held in memory, and opens the output only after the
// encoding has succeeded. main() parses the options, tells the container from its first 12 bytes
// and gives the matching reader a handler that passes the sound data to Encoding::on_data(). That
// sets up the encoder, feeds it pieces of samples and collects the output. complete() must come
// afterwards, because it rewrites STREAMINFO from the block the encoder hands to the metadata
// callback. The exit status is 0 on success, 1 when reading, encoding or writing fails, and 2 for
// a bad command line.
constexpr const char* kUsage =
    "usage: make_test_velk [options] IN OUT.velk\n"
    "  IN is a WAVE or AIFF file (told by its header) or, with --raw, raw PCM; - is standard input.\n"
    "  --raw E,S,C,B,R   raw input: little|big, signed|unsigned, channels, bits, sample rate\n"
    "  --blocksize N     samples per frame (default 1152)\n"
    "  --lpc N           maximum LPC order (default 0: fixed predictors only)\n"
    "  --no-mid-side     code stereo channels independently\n"
    "  --no-total        leave the sample total in STREAMINFO at 0 (the MD5 signature is kept)\n"
    "  --no-md5          leave the MD5 signature in STREAMINFO at 0\n"
    "  --bits N          code N-bit samples (4 to the input width): the input shifted right\n"
    "  --block T:HEX     a metadata block of the unknown type T (7 to 126) holding the bytes\n"
    "                    HEX (two hex digits a byte, none for an empty block); repeatable\n"
    "OUT.velk may be - for standard output.\n";

// An empty raw means the container is told from the header, and empty bits means the input's own
// width. The numbers are kept as parsed: bits can be checked only in on_data(), where the input
// width is known.
struct Options {
  std::optional<velk::encode::RawInputOptions> raw;
  unsigned blocksize = 1152;
  unsigned max_lpc_order = 0;
  std::optional<unsigned> bits;
  bool mid_side = true;
  bool keep_total = true;
  bool keep_md5 = true;
  std::vector<velk::StreamMetadata> blocks;  // --block, in order
  std::string input;
  std::string output;
};

// Returns exit status 2, so that a caller can report the error and stop in one return statement.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "make_test_velk: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// The limit of nine digits stands in for an overflow check: the largest value, 999999999, fits a
// 32-bit unsigned. Leading zeros count towards the nine, and signs and spaces are refused.
std::optional<unsigned> parse_unsigned(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(digit - '0');
  }
  return value;
}

// Keeps empty parts, so "a,,b" gives three parts and an empty text gives one; this lets a caller
// find a missing field by counting. The parts are views into text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    // After a trailing separator, start equals the size of the text, where substr() is still
    // defined and gives the empty last part.
    start = end + 1;
  }
}

// Takes exactly five fields, such as "little,signed,2,16,44100". The two words must match in full;
// for the numbers only the form is checked here, not the range.
std::optional<velk::encode::RawInputOptions> parse_raw(std::string_view text) {
  const auto parts = split(text, ',');
  if (parts.size() != 5) return std::nullopt;
  velk::encode::RawInputOptions raw;
  if (parts[0] != "little" && parts[0] != "big") return std::nullopt;
  if (parts[1] != "signed" && parts[1] != "unsigned") return std::nullopt;
  raw.big_endian = parts[0] == "big";
  raw.unsigned_samples = parts[1] == "unsigned";
  const auto channels = parse_unsigned(parts[2]), bits = parse_unsigned(parts[3]), rate = parse_unsigned(parts[4]);
  if (!channels || !bits || !rate) return std::nullopt;
  raw.channels = *channels;
  raw.bits_per_sample = *bits;
  raw.sample_rate = *rate;
  return raw;
}

// "T:HEX" as a block of unknown type T.
std::optional<velk::StreamMetadata> parse_block(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto type = parse_unsigned(text.substr(0, colon));
  const std::string_view hex = text.substr(colon + 1);
  constexpr auto kLastKnownType = static_cast<unsigned>(velk::MetadataType::PICTURE);
  // The number must lie above the last known type, so that the contents can be held as an
  // UnknownBlock. Refusing an odd count of digits here is also what keeps hex[k + 1] in range in
  // the loop below.
  if (!type || *type <= kLastKnownType || *type > velk::kMaxMetadataTypeCode || hex.size() % 2 != 0) {
    return std::nullopt;
  }
  velk::UnknownBlock contents;
  for (std::size_t k = 0; k < hex.size(); k += 2) {
    // Gives -1 for a character that is no hex digit, which a valid digit's 0 to 15 can't be
    // mistaken for.
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int high = digit(hex[k]), low = digit(hex[k + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two digits make one byte, the high one first: "0a" gives 0 * 16 + 10 = 10 and "fF" gives 15
    // * 16 + 15 = 255.
    contents.data.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  velk::StreamMetadata block;
  block.type = static_cast<velk::MetadataType>(*type);
  // The length is read before contents is moved into the block, since its size can't be relied on
  // after the move.
  block.length = static_cast<std::uint32_t>(contents.data.size());
  block.data = std::move(contents);
  return block;
}

// Returns nothing when the program should go on, 0 after printing the help and 2 after a usage
// error. Options and file names may be mixed in any order.
std::optional<int> parse(int argc, char** argv, Options& options) {
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--no-mid-side") {
      options.mid_side = false;
    } else if (argument == "--no-total") {
      options.keep_total = false;
    } else if (argument == "--no-md5") {
      options.keep_md5 = false;
    } else if (argument == "--raw" || argument == "--blocksize" || argument == "--lpc" || argument == "--bits" ||
               argument == "--block") {
      if (k + 1 >= argc) return usage_error(std::string(argument) + " needs a value");
      // The value is taken as it stands, even if it begins with two dashes, and k moves past it so
      // that the loop does not read it again as an argument.
      const std::string_view value = argv[++k];
      if (argument == "--block") {
        auto block = parse_block(value);
        if (!block) return usage_error("bad --block " + std::string(value));
        // Blocks add up in the order given, whereas for the other options with a value the last
        // one given wins.
        options.blocks.push_back(std::move(*block));
      } else if (argument == "--raw") {
        options.raw = parse_raw(value);
        if (!options.raw) return usage_error("bad --raw " + std::string(value));
      } else {
        const auto number = parse_unsigned(value);
        if (!number) return usage_error("bad number for " + std::string(argument));
        if (argument == "--bits") {
          options.bits = *number;
        } else {
          (argument == "--blocksize" ? options.blocksize : options.max_lpc_order) = *number;
        }
      }
    } else if (argument.size() > 1 && argument.substr(0, 2) == "--") {
      return usage_error("unknown option " + std::string(argument));
    } else {
      // A lone "-" also ends up here, as the name for standard input or standard output.
      files.emplace_back(argument);
    }
  }
  if (files.size() != 2) return usage_error("give one input and one output");
  options.input = files[0];
  options.output = files[1];
  return std::nullopt;
}

// Encodes the sound data a reader hands over.
class Encoding {
 public:
  // Keeps a reference to the options, which must therefore outlive this object, but copies the
  // blocks, because the encoder is given non-const pointers to them.
  explicit Encoding(const Options& options) : options_(options), blocks_(options.blocks) {}

  // Runs the whole encoding, from the encoder's settings to finish(), so it serves one data
  // section per object. An empty data_bytes means the length is unknown and the input is read to
  // its end.
  bool on_data(velk::encode::ByteSource& source, const velk::encode::PcmFormat& format,
               std::optional<std::uint64_t> data_bytes) {
    const unsigned frame_bytes = format.bytes_per_interleaved_sample();
    const unsigned bits = options_.bits.value_or(format.bits_per_sample);
    if (bits < 4 || bits > format.bits_per_sample) {
      std::fprintf(stderr, "make_test_velk: --bits must be 4 to %u for this input\n", format.bits_per_sample);
      return false;
    }
    // With 24-bit input and --bits 16 the shift is 8, so a sample of 1000 becomes 3 and one of
    // -1000 becomes -4, as the shift rounds down.
    const unsigned shift = format.bits_per_sample - bits;
    // A new object takes every setting; what init() makes of them is checked.
    (void)encoder_.set_channels(format.channels);
    (void)encoder_.set_bits_per_sample(bits);
    (void)encoder_.set_sample_rate(format.sample_rate);
    (void)encoder_.set_blocksize(options_.blocksize);
    (void)encoder_.set_max_lpc_order(options_.max_lpc_order);
    (void)encoder_.set_mid_side(options_.mid_side && format.channels == 2);
    (void)encoder_.set_streamable_subset(false);
    (void)encoder_.set_min_partition_order(0);
    (void)encoder_.set_max_partition_order(3);
    // The division drops an incomplete last sample: 4410 bytes at 4 bytes per interleaved sample
    // are announced as 1102 samples. With an unknown length no total is announced.
    if (data_bytes) (void)encoder_.set_expected_total_samples(*data_bytes / frame_bytes);
    // These pointers stay good only while blocks_ is not resized; nothing changes it after
    // construction.
    for (velk::StreamMetadata& block : blocks_) block_pointers_.push_back(&block);
    if (!block_pointers_.empty()) (void)encoder_.set_metadata(block_pointers_);
    (void)encoder_.set_write_callback([this](std::span<const std::uint8_t> bytes, std::uint32_t, std::uint32_t) {
      // The stream is gathered in memory rather than written out, because complete() goes back to
      // change its start.
      stream_.insert(stream_.end(), bytes.begin(), bytes.end());
      return velk::StreamEncoderWriteStatus::OK;
    });
    // A new object takes every setting; what init() makes of them is checked.
    (void)encoder_.set_metadata_callback([this](const velk::StreamMetadata& block) { final_info_ = block; });
    if (encoder_.init() != velk::StreamEncoderState::OK) {
      std::fprintf(stderr, "make_test_velk: encoder init: %s\n", encoder_.get_state_string());
      return false;
    }
    constexpr std::size_t kPiece = 4096;
    std::vector<std::uint8_t> bytes(kPiece * frame_bytes);
    std::vector<std::vector<std::int32_t>> channels(format.channels, std::vector<std::int32_t>(kPiece));
    std::vector<std::int32_t*> pointers;
    for (auto& channel : channels) pointers.push_back(channel.data());
    // An unknown length becomes the largest count, so that in practice the loop ends at a short
    // read instead.
    std::uint64_t left = data_bytes.value_or(~std::uint64_t{0});
    while (left >= frame_bytes) {
      // Asks for whole interleaved samples only. With 4-byte samples and 10 bytes left, want is 2,
      // so 8 bytes are read and the remaining 2 end the loop.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), left)) / frame_bytes;
      const std::size_t got = source.read(std::span(bytes).first(want * frame_bytes));
      // A short read may stop inside an interleaved sample; rounding down leaves those bytes out.
      const std::size_t samples = got / frame_bytes;
      if (samples > 0) {
        if (!velk::encode::unpack_samples(bytes, samples, format, pointers)) return false;
        for (auto& channel : channels) {
          // Shifting in place is fine because the next piece is unpacked over these buffers.
          for (std::size_t k = 0; k < samples; ++k) channel[k] >>= shift;
        }
        if (!encoder_.encode_channels(std::vector<const std::int32_t*>(pointers.begin(), pointers.end()),
                                      static_cast<std::uint32_t>(samples))) {
          std::fprintf(stderr, "make_test_velk: encoding: %s\n", encoder_.get_state_string());
          return false;
        }
      }
      left -= got;
      // Less than was asked for is taken as the end of the input, after the samples that did
      // arrive have been encoded.
      if (got < want * frame_bytes) break;
    }
    // finish() has to come before the stream is used, and final_info_ must have been filled by the
    // metadata callback, since complete() builds on it.
    if (!encoder_.finish() || !final_info_) {
      std::fprintf(stderr, "make_test_velk: finish: %s\n", encoder_.get_finish_state_string());
      return false;
    }
    return true;
  }

  // The stream with its STREAMINFO rewritten from the finished encoding.
  bool complete(std::vector<std::uint8_t>& out) {
    // Byte 4, the first of the block after the 4-byte stream marker, is read below, so at least 5
    // bytes are needed.
    if (!final_info_ || stream_.size() < 5) return false;
    velk::StreamMetadata info = *final_info_;
    auto& contents = std::get<velk::StreamInfo>(info.data);
    if (!options_.keep_total) contents.total_samples = 0;
    if (!options_.keep_md5) contents.md5sum = {};
    // The flag is bit 7 of the block's first byte. It is taken from the stream because it depends
    // on whether other metadata blocks follow, and the rewritten block must not change that.
    info.is_last = (stream_[4] & 0x80) != 0;  // as written at init
    velk::BitBuffer buffer;
    if (!buffer.init() || !velk::write_metadata_block(info, buffer)) return false;
    const auto block = buffer.written_bytes();
    if (stream_.size() < 4 + block.size()) return false;
    // Overwriting in place leaves the length of the stream alone, so everything behind the block
    // keeps its offset.
    std::copy(block.begin(), block.end(), stream_.begin() + 4);
    // Moves the collected bytes out, so a second call can't deliver the stream again.
    out = std::move(stream_);
    return true;
  }

 private:
  const Options& options_;
  std::vector<velk::StreamMetadata> blocks_;  // the encoder borrows them
  std::vector<velk::StreamMetadata*> block_pointers_;
  // Declared after the blocks it borrows, so it is destroyed before them.
  velk::StreamEncoder encoder_;
  std::vector<std::uint8_t> stream_;
  std::optional<velk::StreamMetadata> final_info_;
};

// Compares bytes 0 to 3 and 8 to 11 and skips the four between them, which hold the container's
// size. Both names must have at least four characters.
bool starts_as(const std::array<std::uint8_t, 12>& head, const char* first, const char* form) {
  return std::memcmp(head.data(), first, 4) == 0 && std::memcmp(head.data() + 8, form, 4) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = parse(argc, argv, options)) return *status;
  const bool from_stdin = options.input == "-";
  std::FILE* input = from_stdin ? stdin : std::fopen(options.input.c_str(), "rb");
  if (input == nullptr) {
    std::fprintf(stderr, "make_test_velk: cannot open %s\n", options.input.c_str());
    return 1;
  }
  std::array<std::uint8_t, 12> head{};
  std::size_t head_size = 0;
  // Raw input has no header, so nothing is read ahead here; its first bytes are already samples.
  if (!options.raw) head_size = std::fread(head.data(), 1, head.size(), input);
  // The readers start after the 12 bytes that name the container.
  velk::encode::ByteSource source(input);
  velk::encode::InputReport report(options.input, {});
  Encoding encoding(options);
  const velk::encode::DataSectionHandler handler =
      [&](velk::encode::ByteSource& data, const velk::encode::PcmFormat& format,
          std::optional<std::uint64_t> data_bytes, unsigned) { return encoding.on_data(data, format, data_bytes); };
  bool ok = false;
  if (options.raw) {
    struct stat status {};
    // Only a named file is asked for its size; for standard input, or when stat() fails,
    // input_size keeps its default.
    if (!from_stdin && ::stat(options.input.c_str(), &status) == 0) {
      options.raw->input_size = static_cast<std::uint64_t>(status.st_size);
    }
    ok = velk::encode::read_raw(source, *options.raw, report, handler);
  } else if (head_size == head.size() && starts_as(head, "RIFF", "WAVE")) {
    ok = velk::encode::read_wave(source, {}, report, handler);
  } else if (head_size == head.size() && starts_as(head, "FORM", "AIFF")) {
    ok = velk::encode::read_aiff(source, {}, report, handler);
  } else {
    // Input shorter than 12 bytes comes here too. ok stays false, which leads to exit status 1
    // below.
    std::fprintf(stderr, "make_test_velk: %s is neither WAVE nor AIFF; give --raw\n", options.input.c_str());
  }
  if (!from_stdin) std::fclose(input);
  std::vector<std::uint8_t> stream;
  // Stopping before the output is opened leaves an existing file of that name untouched when the
  // input can't be encoded.
  if (!ok || !encoding.complete(stream)) return 1;

  const bool to_stdout = options.output == "-";
  std::FILE* output = to_stdout ? stdout : std::fopen(options.output.c_str(), "wb");
  if (output == nullptr) {
    std::fprintf(stderr, "make_test_velk: cannot create %s\n", options.output.c_str());
    return 1;
  }
  bool written = std::fwrite(stream.data(), 1, stream.size(), output) == stream.size();
  // The flush or close stands to the left of && so that it runs even after a failed write. Its
  // result counts because buffered bytes may fail to reach the file only at this point.
  written = (to_stdout ? std::fflush(output) == 0 : std::fclose(output) == 0) && written;
  if (!written) {
    std::fprintf(stderr, "make_test_velk: cannot write %s\n", options.output.c_str());
    // Removes the partial file, so that a later step can't take it for a complete stream.
    if (!to_stdout) std::remove(options.output.c_str());
    return 1;
  }
  return 0;
}
