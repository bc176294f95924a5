// Reader: one VELK stream, native or Ogg, from a named file or a Python file object, decoded
// into the caller's arrays frame by frame, with sample-exact seeking. Decoding runs with the
// GIL released; damage, a stream cut short, input that is not a stream and an MD5 mismatch of
// a read from the start to the end become Failures.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "any_decoder.h"
#include "py_input.h"
#include "sample_copy.h"

namespace velk::python {

struct StreamFacts {
  unsigned sample_rate = 0;
  unsigned channels = 0;
  unsigned bits_per_sample = 0;
  std::uint64_t frames = 0;  // 0: unknown
  std::array<std::uint8_t, 16> md5{};
  std::string vendor;
  std::vector<std::string> comments;  // NAME=value, as stored
  bool cue_sheet = false;
  unsigned applications = 0;  // APPLICATION blocks
  unsigned pictures = 0;      // PICTURE blocks
  bool ogg = false;
};

class Reader {
 public:
  // A named file (the caller has read its first bytes: `ogg` says which transport). `threads`
  // is at least 1.
  Reader(std::string path, bool ogg, bool md5_check, unsigned threads);
  // A file object; its first bytes tell the transport.
  Reader(pybind11::object file, bool md5_check);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const StreamFacts& facts() const { return facts_; }
  bool seekable() const { return input_ == nullptr || input_->seekable(); }
  std::uint64_t tell() const { return position_; }

  // Up to `frames` frames into the rows of the target from its first; the number written, fewer
  // only at the end of the stream.
  std::size_t read(const SampleTarget& target, std::size_t frames);
  // The next read starts at this frame (at most the stream's length). Input that cannot be
  // sought in is read forward to it; going back there is refused.
  void seek(std::uint64_t frame);
  void close();

 private:
  void open();
  void start_decoder();
  StreamDecoderWriteStatus on_frame(const Frame& frame, std::span<const std::int32_t* const> channels);
  void on_metadata(const StreamMetadata& block);
  void raise_after_decoding(bool ok);
  void reached_end();
  void offer_signature_bytes(const SampleTarget& target, std::size_t row, std::size_t samples);
  std::size_t take_pending(const SampleTarget* target, std::size_t row, std::size_t frames);
  void discard(std::uint64_t frames);

  std::string path_;  // of a named file
  unsigned threads_ = 1;
  bool md5_check_ = true;
  std::unique_ptr<PyInput> input_;  // of a file object
  std::unique_ptr<AnyDecoder> decoder_;
  StreamFacts facts_;
  bool stream_info_seen_ = false;

  // Where the write callback puts a frame: the caller's rows first, the rest held back.
  const SampleTarget* target_ = nullptr;
  std::size_t target_row_ = 0;
  std::size_t target_room_ = 0;
  std::vector<std::vector<std::int32_t>> pending_;
  std::size_t pending_at_ = 0;
  std::size_t pending_count_ = 0;
  unsigned frame_bits_ = 0;  // of the frame held back

  std::uint64_t position_ = 0;    // the frame the next read gives
  std::uint64_t decoded_to_ = 0;  // the frame after the last one decoded
  bool sought_ = false;           // the MD5 signature can no longer be checked
  bool ended_ = false;
  bool finished_ = false;  // the decoder was finished at the end of a read through
  std::optional<StreamDecoderErrorStatus> damage_;
  std::uint64_t damage_at_ = 0;
};

}  // namespace velk::python
