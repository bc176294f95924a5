/*
 * Turns interleaved samples, given by the caller or read from a WAVE file, into one encoded file
 * through a native or an Ogg encoder chosen in the constructor. The constructor builds the
 * metadata blocks first, then starts the encoder with pointers to them. After that write and
 * write_wave both feed encode_released, and close finishes the file. They share encoder_, which is
 * null after close or an encoding failure: the writing calls then refuse, while close returns at
 * once. Coding runs with the GIL released, and the GIL is back before an exception reaches Python.
 */
#include "writer.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "failure.h"
#include "velk/encoder_presets.h"
#include "velk/file_encoder.h"
#include "velk/ogg_file_encoder.h"

namespace py = pybind11;

namespace velk::python {

// The file encoder of either transport, behind one interface.
class AnyEncoder {
 public:
  // Writer deletes its encoder through this type, so the destructor must be virtual for the
  // concrete encoder to be destroyed.
  virtual ~AnyEncoder() = default;
  [[nodiscard]] virtual bool encode(std::span<const std::int32_t> interleaved, std::uint32_t frames) = 0;
  [[nodiscard]] virtual bool finish() = 0;
  virtual const char* state_string() const = 0;
  virtual const char* finish_state_string() const = 0;
};

namespace {

constexpr double kSeekPointSeconds = 10.0;  // the program's default: a point every 10 seconds
constexpr std::size_t kSpreadSeekPointRoom = 128;
constexpr std::uint32_t kPadding = 4096;
constexpr std::uint32_t kMaxSeekPoints = kMaxMetadataLength / kSeekPointLength;

template <typename Encoder>
class EncoderOf final : public AnyEncoder {
 public:
  // Gives start_encoder the concrete type, whose setters and init are not part of AnyEncoder.
  Encoder& get() { return encoder_; }
  bool encode(std::span<const std::int32_t> interleaved, std::uint32_t frames) override {
    return encoder_.encode_interleaved(interleaved, frames);
  }
  bool finish() override { return encoder_.finish(); }
  const char* state_string() const override { return encoder_.get_state_string(); }
  const char* finish_state_string() const override { return encoder_.get_finish_state_string(); }

 private:
  Encoder encoder_;
};

template <typename Encoder>
std::unique_ptr<AnyEncoder> start_encoder(const std::string& path, const EncoderSettings& coding,
                                          const WriterSettings& settings, std::span<StreamMetadata* const> metadata,
                                          std::uint64_t spread_spacing, std::size_t spread_room) {
  // The holder owns the encoder from the start, so a throw below destroys it. Every setter must
  // come before init, and the && chain stops at the first one that refuses.
  auto holder = std::make_unique<EncoderOf<Encoder>>();
  Encoder& encoder = holder->get();
  bool configured = true;
  // Compiled for the Ogg encoder alone; the native one is never asked for a serial number.
  if constexpr (std::is_same_v<Encoder, OggFileEncoder>) configured = encoder.set_serial_number(settings.serial_number);
  configured = configured && encoder.set_filename(path) && encoder.set_threads(settings.threads) &&
               encoder.set_settings(coding) && (metadata.empty() || encoder.set_metadata(metadata)) &&
               encoder.set_spread_seek_points(spread_spacing, spread_room);
  if (!configured || static_cast<unsigned>(encoder.init()) != 0) {
    // The state is copied into a string because the throw destroys the holder, and with it the
    // encoder that supplied the text.
    const std::string state = encoder.get_state_string();
    throw Failure(FailureKind::GENERAL, "cannot start encoding: " + state, state);
  }
  return holder;
}

// The points of the program's default seek table text for `total` frames: total / (10 s of
// frames), truncated, spread evenly from frame 0.
std::uint32_t seek_point_count(std::uint64_t total, unsigned sample_rate) {
  // At 44100 Hz a point stands for 441000 frames, so 1102500 frames (25 s) give 2.5 and then 2
  // points. Less than 10 seconds gives 0. The limit is compared as a double, before the cast, so a
  // huge quotient is never converted out of range; a rate of 0 divides to infinity and takes the
  // limit too, which the last line holds to the number of frames.
  const double points = static_cast<double>(total) / (kSeekPointSeconds * static_cast<double>(sample_rate));
  const std::uint64_t count =
      points < static_cast<double>(kMaxSeekPoints) ? static_cast<std::uint64_t>(points) : kMaxSeekPoints;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, total));
}

}  // namespace

Writer::Writer(const std::string& path, const WriterSettings& settings) : channels_(settings.channels) {
  build_metadata(settings);
  std::optional<EncoderSettings> preset = encoder_preset(settings.level, settings.extra_effort);
  if (!preset) throw Failure(FailureKind::GENERAL, "no such level or extra effort");
  EncoderSettings& coding = *preset;
  set_input_format(coding, settings.channels, settings.bits_per_sample, settings.sample_rate);
  coding.verify = settings.verify;
  coding.total_samples_estimate = settings.total_frames;
  // Everything up to the end of the constructor runs without the GIL. A Failure from start_encoder
  // unwinds through this object, which takes the GIL again.
  py::gil_scoped_release released;  // init writes the header
  if (settings.ogg) {
    encoder_ = start_encoder<OggFileEncoder>(path, coding, settings, metadata_, spread_spacing_, spread_room_);
  } else {
    encoder_ = start_encoder<FileEncoder>(path, coding, settings, metadata_, spread_spacing_, spread_room_);
  }
}

// Defined here because AnyEncoder is incomplete in the header. encoder_ is declared after the
// metadata blocks and so is destroyed before them, which keeps its pointers to them valid for its
// whole life.
Writer::~Writer() = default;  // an unfinished encoder closes the file as it stands

void Writer::build_metadata(const WriterSettings& settings) {
  seek_table_ = block_new(MetadataType::SEEKTABLE);
  tags_ = block_new(MetadataType::VORBIS_COMMENT);
  padding_ = block_new(MetadataType::PADDING);
  if (!seek_table_ || !tags_ || !padding_) throw std::bad_alloc();
  if (settings.total_frames > 0) {
    const std::uint32_t count = seek_point_count(settings.total_frames, settings.sample_rate);
    if (count > 0 && !seek_table_add_spaced_points(*seek_table_, count, settings.total_frames)) throw std::bad_alloc();
  } else {
    // A length known only at the end: placeholders that become a point every 10 seconds.
    const double spacing = std::max(1.0, std::floor(kSeekPointSeconds * static_cast<double>(settings.sample_rate)));
    // 441000 frames at 44100 Hz. With a known length both spread fields keep their 0.
    spread_spacing_ = static_cast<std::uint64_t>(spacing);
    spread_room_ = kSpreadSeekPointRoom;
    if (!seek_table_add_placeholders(*seek_table_, static_cast<std::uint32_t>(spread_room_))) throw std::bad_alloc();
  }
  for (const std::string& comment : settings.comments) {
    VorbisCommentEntry entry;
    entry.entry.assign(comment.begin(), comment.end());
    if (!legal_comment_entry(entry.entry)) {
      throw py::value_error("a tag must be NAME=value with a printable ASCII name (no '=') and a UTF-8 value: " +
                            comment);
    }
    if (!comments_append(*tags_, entry, false)) throw std::bad_alloc();
  }
  padding_->length = kPadding;
  // A known length under 10 seconds leaves the table without points, and then no seek table is
  // handed over. The order of these calls is the order in which the encoder gets the blocks.
  if (!std::get<SeekTable>(seek_table_->data).points.empty()) metadata_.push_back(seek_table_.get());
  metadata_.push_back(tags_.get());
  metadata_.push_back(padding_.get());
}

bool Writer::encode_released(std::span<const std::int32_t> interleaved, std::size_t frames) {
  constexpr std::size_t kStep = 1u << 20;  // frames a call: the count is 32-bit
  for (std::size_t done = 0; done < frames;) {
    // 2500000 frames go out as 1048576, 1048576 and 402848. With 0 frames the encoder is not
    // called and the result is true.
    const std::size_t step = std::min(kStep, frames - done);
    if (!encoder_->encode(interleaved.subspan(done * channels_, step * channels_), static_cast<std::uint32_t>(step))) {
      return false;
    }
    done += step;
  }
  return true;
}

void Writer::raise_encoding_failure() {
  // The text is copied before the reset destroys the encoder. From then on encoder_ is null, so a
  // later write reports a closed file.
  const std::string state = encoder_->state_string();
  encoder_.reset();
  throw Failure(FailureKind::GENERAL, "encoding failed: " + state, state);
}

void Writer::write(std::span<const std::int32_t> interleaved, std::size_t frames) {
  if (!encoder_) throw Failure(FailureKind::GENERAL, "the file is closed");
  if (interleaved.size() != frames * channels_) throw py::value_error("the samples must have one column a channel");
  bool ok = true;
  {
    py::gil_scoped_release released;
    ok = encode_released(interleaved, frames);
  }
  if (!ok) raise_encoding_failure();
  // Counted only when the whole call succeeded, so a failure part way adds nothing, even if
  // earlier steps were encoded.
  frames_written_ += frames;
}

std::string Writer::write_wave(const std::string& path, const WaveLayout& layout) {
  if (!encoder_) throw Failure(FailureKind::GENERAL, "the file is closed");
  if (layout.channels != channels_) throw py::value_error("the WAVE data has not the file's channels");
  WaveData data(layout);
  bool ok = true;
  {
    py::gil_scoped_release released;
    if (data.open(path)) {
      for (std::span<const std::int32_t> piece = data.next(); ok && !piece.empty(); piece = data.next()) {
        ok = encode_released(piece, data.piece_frames());
        // Counted piece by piece, since a read error later in the data leaves the earlier pieces
        // encoded. A failed open skips the loop and is reported through data.error() below, with
        // the encoder still usable.
        if (ok) frames_written_ += data.piece_frames();
      }
    }
  }
  if (!ok) raise_encoding_failure();
  return data.error();
}

void Writer::close() {
  if (!encoder_) return;
  bool ok = false;
  {
    py::gil_scoped_release released;
    ok = encoder_->finish();
  }
  // Read before the reset for the same reason as in raise_encoding_failure. The encoder is dropped
  // whether or not finish succeeded, so a second close does nothing.
  const std::string state = ok ? "" : encoder_->finish_state_string();
  encoder_.reset();
  if (!ok) throw Failure(FailureKind::GENERAL, "finishing the file failed: " + state, state);
}

}  // namespace velk::python
