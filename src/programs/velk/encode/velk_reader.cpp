/*
 * Decodes a VELK stream and presents it to the data handler as little-endian PCM. read_velk starts
 * a DecodedStream, derives the PCM format from STREAMINFO and wraps produce() in a ByteSource.
 * Each read of that source drains pending_, and when it is empty decodes further, with on_frame
 * refilling it from inside the decoder's call. Callbacks report their own errors and set failed_,
 * which the calling code tests after the decoder returns. The signature is checked last, once all
 * the audio has been pulled through.
 */
#include "encode/velk_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "format/allocation.h"
#include "common/unread_input_text.h"
#include "velk/seekable_stream_decoder.h"

namespace velk::encode {

namespace {

constexpr unsigned kMaxStoredBits = 24;  // the widest samples the readers hand on

bool all_zero(const std::array<std::uint8_t, 16>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

// The decoder over the input and the frames it has decoded but the handler has not read.
class DecodedStream {
 public:
  DecodedStream(ByteSource& input, InputReport& report, KeptBlocks& kept)
      : input_(input), report_(report), kept_(kept) {}
  // The decoder's callbacks capture `this`; in a copy they would still point at the first object.
  DecodedStream(const DecodedStream&) = delete;
  DecodedStream& operator=(const DecodedStream&) = delete;

  // Up to the first frame: STREAMINFO read and the blocks to keep copied. False after a message.
  [[nodiscard]] bool start();
  const std::optional<StreamInfo>& info() const { return info_; }
  // The layout of the bytes produce() gives; set before the first call.
  void set_format(const PcmFormat& format) { format_ = format; }
  // The producer of a ByteSource: decoded samples as PCM bytes.
  std::size_t produce(std::span<std::uint8_t> out, bool& failed);
  // After the last sample: false, with a message, when the audio disagrees with the signature.
  [[nodiscard]] bool finish();
  // What the input holds after the stream is not encoded: said, and the input stays.
  void note_unread_input();

 private:
  // True does not promise new bytes: the stream may just have ended.
  [[nodiscard]] bool decode_more();
  void report_state(const char* message) const;
  StreamDecoderWriteStatus on_frame(const Frame& frame, std::span<const std::int32_t* const> channels);
  void on_block(const StreamMetadata& block);
  void on_error(StreamDecoderErrorStatus status);

  ByteSource& input_;
  InputReport& report_;
  KeptBlocks& kept_;
  SeekableStreamDecoder decoder_;
  std::optional<StreamInfo> info_;
  PcmFormat format_;
  std::vector<std::uint8_t> pending_;  // the last frame's bytes
  // Bytes of pending_ already handed out; equal to pending_.size() when a new frame is needed, as
  // at the start, when both are 0.
  std::size_t pending_used_ = 0;
  // Decoding is over, though pending_ may still hold bytes to hand out.
  bool ended_ = false;
  bool failed_ = false;  // a message says why; nothing more is decoded
};

void DecodedStream::report_state(const char* message) const {
  const std::string& name = report_.base_name();
  report_.print(1, "%s: ERROR %s\n", name.c_str(), message);
  // Pads by the name's length plus one for the colon, so the state lines up under the message: 6
  // spaces for a 5-letter name.
  report_.print(1, "%*s state = %s\n", static_cast<int>(name.size() + 1), "", decoder_.get_state_string());
}

// The callbacks must be set before init(), and decode_metadata() then fills info_ and kept_
// through on_block.
bool DecodedStream::start() {
  const bool configured =
      decoder_.set_md5_check(true) &&
      decoder_.set_read_callback([this](std::span<std::uint8_t> buffer, std::size_t& bytes) {
        // `bytes` comes in as the room wanted and goes out as the count read. A short count alone
        // is no error; read_error() decides that.
        bytes = input_.read(buffer.first(bytes));
        return input_.read_error() ? SeekableStreamDecoderReadStatus::ERROR : SeekableStreamDecoderReadStatus::OK;
      }) &&
      // The stream is read once from its start to its end; nothing seeks.
      decoder_.set_seek_callback([](std::uint64_t) { return SeekableStreamDecoderSeekStatus::ERROR; }) &&
      decoder_.set_tell_callback([this](std::uint64_t& offset) {
        offset = input_.position();
        return SeekableStreamDecoderTellStatus::OK;
      }) &&
      decoder_.set_length_callback([](std::uint64_t&) { return SeekableStreamDecoderLengthStatus::ERROR; }) &&
      decoder_.set_eof_callback([this] { return input_.at_end(); }) &&
      decoder_.set_write_callback([this](const Frame& frame, std::span<const std::int32_t* const> channels) {
        return on_frame(frame, channels);
      }) &&
      decoder_.set_metadata_callback([this](const StreamMetadata& block) { on_block(block); }) &&
      decoder_.set_error_callback([this](StreamDecoderErrorStatus status) { on_error(status); }) &&
      decoder_.respond_to_all();
  if (!configured || decoder_.init() != SeekableStreamDecoderState::OK) {
    report_state("initializing decoder");
    return false;
  }
  if (!decoder_.decode_metadata()) {
    report_state("while decoding metadata");
    return false;
  }
  // A callback may have failed and printed its message although the decoder reported success.
  if (failed_) return false;
  if (!info_) {
    report_.print(1, "%s: ERROR: no STREAMINFO block found; this is not a VELK stream\n", report_.base_name().c_str());
    return false;
  }
  return true;
}

void DecodedStream::on_block(const StreamMetadata& block) {
  // STREAMINFO is held for this reader's own use and is not put among the kept blocks.
  if (block.type == MetadataType::STREAMINFO) {
    info_ = std::get<StreamInfo>(block.data);
    return;
  }
  // Only the first of each kind: a stream has one.
  std::unique_ptr<StreamMetadata>* slot = block.type == MetadataType::VORBIS_COMMENT ? &kept_.tags
                                          : block.type == MetadataType::CUESHEET     ? &kept_.cue_sheet
                                                                                     : nullptr;
  // A null slot means the type has no single place, and its blocks are all carried; a filled slot
  // drops the later block.
  if (slot != nullptr && *slot) return;
  // The new stream has its own seek table and padding.
  if (block.type == MetadataType::SEEKTABLE || block.type == MetadataType::PADDING) return;
  if (!allocating([&] {
        auto copy = std::make_unique<StreamMetadata>(block);
        // The flag describes the block's place in the input, which says nothing of its place among
        // the kept blocks.
        copy->is_last = false;
        if (slot != nullptr)
          *slot = std::move(copy);
        else
          kept_.carried.push_back(std::move(copy));
      })) {
    report_.print(1, "%s: ERROR allocating memory for metadata\n", report_.base_name().c_str());
    failed_ = true;
  }
}

void DecodedStream::on_error(StreamDecoderErrorStatus status) {
  report_.print(1, "%s: *** Got error code %d:%s\n", report_.base_name().c_str(), static_cast<int>(status),
                name_of(StreamDecoderErrorStatusString, status));
  // This callback cannot return a failure, so the flag carries it: on_frame aborts on it and
  // decode_more stops.
  failed_ = true;
}

// Replaces the content of pending_, which is safe to do because produce() asks for a frame only
// after draining the last one. The frame must match format_, since the handler has already been
// given that layout and cannot follow a change.
StreamDecoderWriteStatus DecodedStream::on_frame(const Frame& frame, std::span<const std::int32_t* const> channels) {
  if (failed_) return StreamDecoderWriteStatus::ABORT;
  const char* name = report_.base_name().c_str();
  const FrameHeader& header = frame.header;
  if (header.bits_per_sample != format_.stored_bits()) {
    report_.print(1, "%s: ERROR, bits-per-sample is %u in frame but %u in STREAMINFO\n", name, header.bits_per_sample,
                  format_.stored_bits());
    failed_ = true;
  } else if (header.channels != format_.channels || channels.size() < format_.channels) {
    report_.print(1, "%s: ERROR, channels is %u in frame but %u in STREAMINFO\n", name, header.channels,
                  format_.channels);
    failed_ = true;
  } else if (!allocating(
                 [&] { pending_.resize(std::size_t{header.blocksize} * format_.bytes_per_interleaved_sample()); })) {
    report_.print(1, "%s: ERROR allocating memory\n", name);
    failed_ = true;
  }
  if (failed_) return StreamDecoderWriteStatus::ABORT;
  pending_used_ = 0;
  const unsigned bytes = format_.bits_per_sample / 8;
  std::uint8_t* out = pending_.data();
  for (std::uint32_t i = 0; i < header.blocksize; ++i) {
    for (unsigned c = 0; c < format_.channels; ++c) {
      // Stored bits move to the top of the container, leaving zeros below. A 20-bit 0x12345 in 24
      // bits is shifted by 4 to 0x123450 and written as 50 34 12. The unsigned cast keeps the bit
      // pattern of negative samples.
      const std::uint32_t value = static_cast<std::uint32_t>(channels[c][i]) << format_.padding_bits;
      for (unsigned k = 0; k < bytes; ++k) *out++ = static_cast<std::uint8_t>(value >> (8 * k));
    }
  }
  return StreamDecoderWriteStatus::CONTINUE;
}

bool DecodedStream::decode_more() {
  if (failed_) return false;
  const bool decoded = decoder_.decode_next();
  // The callback that failed has printed why, so no second message is added.
  if (failed_) return false;
  // Tested before `decoded`, so reaching the end counts as success whatever decode_next()
  // returned.
  if (decoder_.get_inner_decoder_state() == StreamDecoderState::END_OF_STREAM) {
    // Also when the input ends inside a frame: what came before it is good audio, and the
    // signature tells whether anything is missing.
    ended_ = true;
    return true;
  }
  if (!decoded) {
    report_state(decoder_.get_state() == SeekableStreamDecoderState::READ_ERROR ? "during read"
                                                                                : "while decoding data");
    failed_ = true;
    return false;
  }
  return true;
}

// Fills `out` across frame boundaries and returns less than asked only at the end of the stream or
// on failure. A frame larger than `out` is spread over several calls by pending_used_.
std::size_t DecodedStream::produce(std::span<std::uint8_t> out, bool& failed) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (pending_used_ == pending_.size()) {
      // Emptied before decoding, so that a call which delivers no frame cannot cause the old bytes
      // to be handed out again.
      pending_.clear();
      pending_used_ = 0;
      // Looked at only when pending_ is drained, so a frame delivered by the call that met the end
      // still goes out.
      if (ended_) break;
      if (!decode_more()) {
        // Bytes copied before the failure are still counted in the result.
        failed = true;
        break;
      }
      continue;
    }
    const std::size_t piece = std::min(out.size() - done, pending_.size() - pending_used_);
    std::copy_n(pending_.data() + pending_used_, piece, out.data() + done);
    pending_used_ += piece;
    done += piece;
  }
  return done;
}

bool DecodedStream::finish() {
  // Comes first because it relies on the decoder's end-of-stream state and unread input, before
  // finish() ends the decoding.
  note_unread_input();
  if (decoder_.finish()) return true;
  report_.print(1, "%s: ERROR: MD5 signature mismatch: the decoded audio is not what was encoded\n",
                report_.base_name().c_str());
  return false;
}

void DecodedStream::note_unread_input() {
  // Without a proper end of stream there is no telling what would follow it.
  if (decoder_.get_inner_decoder_state() != StreamDecoderState::END_OF_STREAM) return;
  const char* name = report_.base_name().c_str();
  UnreadInput unread;
  if (!decoder_.get_unread_input(unread)) {
    report_.print(1, "%s: WARNING: what follows the end of the stream could not be read\n", name);
    // Input that could not be examined is treated like input known to be left over.
    report_.note_input_unread();
    return;
  }
  for (const std::string& line : program::unread_input_lines(unread))
    report_.print(1, "%s: WARNING: %s", name, line.c_str());
  if (!unread.all_read()) report_.note_input_unread();
}

}  // namespace

bool read_velk(ByteSource& input, const PcmInputOptions& options, InputReport& report, KeptBlocks& kept,
               const DataSectionHandler& on_data) {
  const char* name = report.base_name().c_str();
  // Declared before the ByteSource whose producer refers to it, so it is destroyed after it.
  DecodedStream stream(input, report, kept);
  if (!stream.start()) return false;
  const StreamInfo& info = *stream.info();
  if (info.bits_per_sample < kMinStoredBits || info.bits_per_sample > kMaxStoredBits) {
    report.print(1, "%s: ERROR: unsupported bits per sample %u\n", name, info.bits_per_sample);
    return false;
  }
  if (options.sector_align) {
    if (info.channels != 2) {
      report.print(1, "%s: ERROR: file has %u channels, must be 2 for --sector-align\n", name, info.channels);
      return false;
    }
    if (info.bits_per_sample != 16) {
      report.print(1, "%s: ERROR: file has %u bits per sample, must be 16 for --sector-align\n", name,
                   info.bits_per_sample);
      return false;
    }
    if (info.sample_rate != 44100) {
      report.print(1, "%s: ERROR: file's sample rate is %u, must be 44100 for --sector-align\n", name,
                   info.sample_rate);
      return false;
    }
    // A total of 0 in STREAMINFO means unknown, and sector alignment needs the length to plan its
    // reads.
    if (info.total_samples == 0) {
      report.print(1, "%s: ERROR: can't --sector-align when the input size is unknown\n", name);
      return false;
    }
  }
  if (all_zero(info.md5sum)) {
    report.print(1, "%s: WARNING: the stream has no MD5 signature; its decoded audio cannot be checked\n", name);
  }

  // Rounds up to whole bytes: 20 bits give 27 / 8 = 3 bytes, a 24-bit container with 4 padding
  // bits; 16 bits stay 16 with none.
  const unsigned container = (info.bits_per_sample + 7) / 8 * 8;
  const PcmFormat format{info.channels, container, info.sample_rate, false, false, container - info.bits_per_sample};
  stream.set_format(format);
  std::optional<std::uint64_t> data_bytes;
  // The size of the decoded audio, not of the compressed input; left empty when the total is
  // unknown.
  if (info.total_samples > 0) data_bytes = info.total_samples * format.bytes_per_interleaved_sample();

  ByteSource decoded([&stream](std::span<std::uint8_t> out, bool& failed) { return stream.produce(out, failed); });
  // After a handler failure the rest is neither decoded nor checked.
  if (!on_data(decoded, format, data_bytes, kRawHeaderSize)) return false;
  // What the handler left (after --until) is decoded all the same, for the signature.
  std::array<std::uint8_t, 8192> discard;
  // A full buffer means there may be more; a short read is either the end or a failure, which
  // read_error() then tells apart.
  while (decoded.read(discard) == discard.size()) {
  }
  if (decoded.read_error()) return false;
  return stream.finish();
}

}  // namespace velk::encode
