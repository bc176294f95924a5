#include "reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "failure.h"
#include "velk/format.h"

namespace py = pybind11;

namespace velk::python {

namespace {

std::string frame_text(std::uint64_t frame) { return "frame " + std::to_string(frame); }

bool starts_with(std::span<const std::uint8_t> bytes, const char* marker) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), marker, 4) == 0;
}

}  // namespace

Reader::Reader(std::string path, bool ogg, bool md5_check, unsigned threads)
    : path_(std::move(path)), threads_(std::max(threads, 1u)), md5_check_(md5_check) {
  facts_.ogg = ogg;
  open();
}

Reader::Reader(py::object file, bool md5_check) : md5_check_(md5_check) {
  input_ = std::make_unique<PyInput>(std::move(file));
  const std::span<const std::uint8_t> start = input_->peek(4);
  input_->raise_kept_error();
  facts_.ogg = starts_with(start, "OggS");
  if (!facts_.ogg && !starts_with(start, "vElK")) {
    throw Failure(FailureKind::NOT_VELK, start.size() < 4 ? "not a VELK stream: the input ends before the stream marker"
                                                          : "not a VELK stream: no stream marker at the start");
  }
  open();
}

Reader::~Reader() {
  if (decoder_ && !finished_) (void)decoder_->finish();  // nothing of the read is left to check
}

void Reader::start_decoder() {
  DecoderCallbacks callbacks{
      [this](const Frame& frame, std::span<const std::int32_t* const> channels) { return on_frame(frame, channels); },
      [this](const StreamMetadata& block) { on_metadata(block); },
      [this](StreamDecoderErrorStatus status) {
        if (!damage_) {
          damage_ = status;
          damage_at_ = decoded_to_;
        }
      }};
  std::string state;
  if (input_) {
    decoder_ = make_object_decoder(*input_, facts_.ogg, md5_check_, std::move(callbacks), state);
  } else {
    decoder_ = make_file_decoder(path_, facts_.ogg, md5_check_, threads_, std::move(callbacks), state);
  }
  if (!decoder_) throw Failure(FailureKind::GENERAL, "cannot start decoding: " + state, state);
}

void Reader::open() {
  start_decoder();
  bool ok = false;
  {
    py::gil_scoped_release released;
    ok = decoder_->decode_metadata();
  }
  if (input_) input_->raise_kept_error();
  // Without STREAMINFO there is no stream to read: an Ogg input whose pages carry none is
  // another kind of file, a native one damaged from its start.
  if (!stream_info_seen_ && (facts_.ogg || !damage_)) {
    damage_.reset();
    throw Failure(FailureKind::NOT_VELK, facts_.ogg ? "not a VELK stream: the Ogg input carries no VELK stream"
                                                    : "not a VELK stream: it has no STREAMINFO block");
  }
  if (decoder_->at_end()) {
    // The input ended before the first frame: right for a stream of no audio, and a stream cut
    // short for any other.
    ended_ = true;
    ok = true;
    if (!damage_ && facts_.frames != 0) {
      throw Failure(FailureKind::DAMAGED, "the stream is cut short: it ends before its first frame");
    }
  }
  raise_after_decoding(ok);
}

void Reader::on_metadata(const StreamMetadata& block) {
  if (const auto* info = std::get_if<StreamInfo>(&block.data)) {
    if (stream_info_seen_) return;  // the first one describes the stream
    stream_info_seen_ = true;
    facts_.sample_rate = info->sample_rate;
    facts_.channels = info->channels;
    facts_.bits_per_sample = info->bits_per_sample;
    facts_.frames = info->total_samples;
    facts_.md5 = info->md5sum;
  } else if (const auto* comments = std::get_if<VorbisComment>(&block.data)) {
    facts_.vendor = std::string(comments->vendor_string.view());
    facts_.comments.clear();
    for (const VorbisCommentEntry& entry : comments->comments) facts_.comments.emplace_back(entry.view());
  } else if (block.type == MetadataType::CUESHEET) {
    facts_.cue_sheet = true;
  } else if (block.type == MetadataType::APPLICATION) {
    ++facts_.applications;
  } else if (block.type == MetadataType::PICTURE) {
    ++facts_.pictures;
  }
}

StreamDecoderWriteStatus Reader::on_frame(const Frame& frame, std::span<const std::int32_t* const> channels) {
  const unsigned count = facts_.channels;
  // Frames must match the stream they are in; one that does not is damage, however it decoded.
  if (frame.header.channels != count || channels.size() < count || count == 0 ||
      frame.header.bits_per_sample != facts_.bits_per_sample) {
    if (!damage_) {
      damage_ = StreamDecoderErrorStatus::BAD_HEADER;
      damage_at_ = decoded_to_;
    }
    return StreamDecoderWriteStatus::ABORT;
  }
  const std::size_t samples = frame.header.blocksize;
  std::size_t direct = 0;
  if (target_ != nullptr) {
    direct = std::min(samples, target_room_);
    if (target_->data != nullptr) {
      copy_samples(*target_, target_row_, channels, 0, direct);
      if (direct == samples) offer_signature_bytes(*target_, target_row_, samples);
    }
    target_row_ += direct;
    target_room_ -= direct;
  }
  if (direct < samples) {
    try {
      pending_.resize(count);
      for (unsigned c = 0; c < count; ++c) pending_[c].assign(channels[c] + direct, channels[c] + samples);
    } catch (const std::bad_alloc&) {
      return StreamDecoderWriteStatus::ABORT;
    }
    pending_at_ = 0;
    pending_count_ = samples - direct;
  }
  decoded_to_ += samples;
  return StreamDecoderWriteStatus::CONTINUE;
}

void Reader::offer_signature_bytes(const SampleTarget& target, std::size_t row, std::size_t samples) {
  // 16-bit samples read as int16 (or 32-bit ones as int32) are, row after row, the bytes the
  // signature hashes: the decoder need not pack them a second time.
  if constexpr (std::endian::native != std::endian::little) return;
  const bool same_form = (target.kind == SampleKind::INT16 && target.bits == 16) ||
                         (target.kind == SampleKind::INT32 && target.bits == 32);
  if (!same_form) return;
  const std::size_t width = target.kind == SampleKind::INT16 ? 2 : 4;
  const auto* bytes = static_cast<const std::uint8_t*>(target.data) + row * target.channels * width;
  (void)decoder_->hash_frame_bytes(std::span(bytes, samples * target.channels * width));  // false: it packs them
}

std::size_t Reader::take_pending(const SampleTarget* target, std::size_t row, std::size_t frames) {
  const std::size_t taken = std::min(frames, pending_count_);
  if (taken == 0) return 0;
  if (target != nullptr && target->data != nullptr) {
    std::array<const std::int32_t*, kMaxChannels> planes{};
    for (std::size_t c = 0; c < pending_.size(); ++c) planes[c] = pending_[c].data();
    copy_samples(*target, row, std::span(planes.data(), pending_.size()), pending_at_, taken);
  }
  pending_at_ += taken;
  pending_count_ -= taken;
  return taken;
}

std::size_t Reader::read(const SampleTarget& target, std::size_t frames) {
  if (!decoder_) throw Failure(FailureKind::GENERAL, "the file is closed");
  std::size_t row = take_pending(&target, 0, frames);
  bool ok = true;
  if (!ended_ && (row < frames || (facts_.frames != 0 && position_ + row >= facts_.frames))) {
    {
      py::gil_scoped_release released;
      target_ = &target;
      target_row_ = row;
      target_room_ = frames - row;
      // A read that reaches the stream's length goes on to its end, where the signature is
      // checked and a stream that goes on beyond its length shows.
      const auto more_wanted = [this] {
        return target_room_ > 0 || (facts_.frames != 0 && position_ + target_row_ >= facts_.frames);
      };
      while (more_wanted() && !ended_) {
        ok = decoder_->decode_next();
        if (decoder_->at_end()) {
          ok = true;  // a stream ending inside a frame ends there, as any other
          ended_ = true;
        }
        if (!ok || damage_) break;
      }
      row = target_row_;
      target_ = nullptr;
    }
    position_ += row;
    raise_after_decoding(ok);
    if (ended_) reached_end();
    return row;
  }
  position_ += row;
  return row;
}

void Reader::raise_after_decoding(bool ok) {
  if (input_) input_->raise_kept_error();
  if (damage_) {
    const char* name = name_of(StreamDecoderErrorStatusString, *damage_);
    damage_.reset();
    ended_ = false;
    throw Failure(FailureKind::DAMAGED, "damaged data near " + frame_text(damage_at_) + ": " + name, name);
  }
  if (!ok) {
    const std::string state = decoder_->state_string();
    // A stream whose bytes cannot be parsed is damaged; running out of memory or the input
    // failing is not.
    const bool unparseable = decoder_->stream_state() == StreamDecoderState::UNPARSEABLE_STREAM;
    throw Failure(unparseable ? FailureKind::DAMAGED : FailureKind::GENERAL, "decoding failed: " + state, state);
  }
}

void Reader::reached_end() {
  if (facts_.frames != 0 && decoded_to_ < facts_.frames) {
    throw Failure(FailureKind::DAMAGED, "the stream is cut short: it ends at " + frame_text(decoded_to_) + " of " +
                                            std::to_string(facts_.frames));
  }
  if (!md5_check_ || sought_ || finished_) return;
  finished_ = true;
  if (!decoder_->finish()) {
    throw Failure(FailureKind::MD5_MISMATCH, "MD5 signature mismatch: the decoded audio is not what was encoded");
  }
}

void Reader::seek(std::uint64_t frame) {
  if (!decoder_) throw Failure(FailureKind::GENERAL, "the file is closed");
  if (frame == position_) return;
  if (!seekable()) {
    if (frame < position_) {
      throw Failure(FailureKind::GENERAL, "cannot go back in input that cannot be sought in (a pipe)");
    }
    const SampleTarget nowhere{};
    while (position_ < frame) {
      const std::uint64_t left = frame - position_;
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 20));
      if (read(nowhere, step) < step) break;
    }
    sought_ = true;
    return;
  }
  if (finished_) {
    // Read through to the end and finished: start again for the seek.
    decoder_.reset();
    finished_ = false;
    if (input_ && !input_->seek(0)) input_->raise_kept_error();
    stream_info_seen_ = false;
    facts_.applications = 0;
    facts_.pictures = 0;
    facts_.cue_sheet = false;
    open();
  }
  sought_ = true;
  pending_count_ = 0;
  pending_at_ = 0;
  ended_ = false;
  position_ = frame;
  decoded_to_ = frame;
  if (facts_.frames != 0 && frame >= facts_.frames) {
    ended_ = true;  // at the end: nothing to decode
    return;
  }
  bool ok = false;
  {
    py::gil_scoped_release released;
    ok = decoder_->seek_to_sample(frame);
  }
  if (ok && decoder_->at_end()) ended_ = true;  // damage cost the frames from there on
  if (!ok) {
    if (input_) input_->raise_kept_error();
    // Every frame of a stream within its length can be found: one that cannot is damage.
    damage_.reset();
    const std::string state = decoder_->state_string();
    throw Failure(FailureKind::DAMAGED, "cannot find " + frame_text(frame) + ": the stream is damaged (" + state + ")",
                  state);
  }
  raise_after_decoding(ok);
}

void Reader::close() {
  if (decoder_ && !finished_) (void)decoder_->finish();  // a partial read has nothing to check
  finished_ = true;
  decoder_.reset();
  input_.reset();
}

}  // namespace velk::python
