// What the seekable and file encoder layers leave to the transport: how the stream's pieces
// reach the client's output (plain bytes, or packets in pages), and how the header is mended in
// place at the end. The layers themselves (encoder/seekable_core.h, encoder/file_core.h) are
// the same for every transport.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>

#include "velk/format.h"
#include "velk/seekable_encoder_base.h"
#include "velk/stream_encoder.h"

namespace velk {

// The seekable layer's conditions, the union of what its faces name; each face maps them onto
// its own state values and names. TRANSPORT_ERROR is the transport's own fault (a page that
// could not be made or found again).
enum class SeekableCoreState : unsigned {
  OK,
  STREAM_ENCODER_ERROR,
  TRANSPORT_ERROR,
  MEMORY_ALLOCATION_ERROR,
  WRITE_ERROR,
  READ_ERROR,
  SEEK_ERROR,
  TELL_ERROR,
  ALREADY_INITIALIZED,
  INVALID_CALLBACK,
  INVALID_SEEKTABLE,
  UNINITIALIZED,
};
inline constexpr std::size_t kSeekableCoreStates = 12;
// A face's name for each core state, in the order above.
using SeekableStateNames = std::array<const char*, kSeekableCoreStates>;
// A face's state for each core state, in the order above.
template <typename FaceState>
using FaceStates = std::array<FaceState, kSeekableCoreStates>;

// How a face names the core states: its state for each, and its name of that state.
template <typename FaceState>
struct FaceStateMap {
  FaceStates<FaceState> states;
  SeekableStateNames names;

  FaceState operator()(SeekableCoreState state) const { return states[static_cast<unsigned>(state)]; }
};

template <typename FaceState, std::size_t N>
constexpr FaceStateMap<FaceState> face_state_map(const FaceStates<FaceState>& states,
                                                 const std::array<const char*, N>& names) {
  FaceStateMap<FaceState> map{states, {}};
  for (std::size_t i = 0; i < kSeekableCoreStates; ++i) map.names[i] = names[static_cast<unsigned>(states[i])];
  return map;
}

// The frames `samples` samples make in blocks of `blocksize` (0 without a block size).
inline std::uint32_t frames_for(std::uint64_t samples, std::uint32_t blocksize) {
  if (blocksize == 0) return 0;
  const std::uint64_t frames = samples / blocksize + (samples % blocksize != 0 ? 1 : 0);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, std::numeric_limits<std::uint32_t>::max()));
}

enum class TransportReadStatus : unsigned { CONTINUE = 0, END_OF_STREAM = 1, ABORT = 2 };

// The client's output, as the seekable layer was given it.
struct EncodeOutput {
  using ReadCallback = std::function<TransportReadStatus(std::span<std::uint8_t> buffer, std::size_t& bytes)>;

  ReadCallback read;  // only a transport that reads its pages back asks for it
  SeekableEncoderBase::SeekCallback seek;
  SeekableEncoderBase::TellCallback tell;
  SeekableEncoderBase::WriteCallback write;
  bool forward_only = false;  // nothing can be sought, told or rewritten
};

// Where the header pieces landed, for the rewrite.
struct HeaderMarks {
  std::uint64_t streaminfo_offset = 0;
  std::uint64_t seektable_offset = 0;
};

class EncodeTransport {
 public:
  virtual ~EncodeTransport() = default;

  // The first callback this transport needs and was not given ("seek callback", ...), or null.
  virtual const char* missing_callback(const EncodeOutput& output) const = 0;
  // The metadata list the stream encoder is given (the caller's, or a new order of it, valid
  // until the next call); nothing when the transport cannot carry it or memory runs out.
  [[nodiscard]] virtual std::optional<std::span<StreamMetadata* const>> arrange_metadata(
      std::span<StreamMetadata* const> blocks) = 0;
  // A run begins, before the stream encoder's init writes the header: OK or the failure.
  // `metadata` is the list arranged above; `seek_points` the template's size (0 without one).
  [[nodiscard]] virtual SeekableCoreState start(const EncodeOutput& output, std::span<StreamMetadata* const> metadata,
                                                std::size_t seek_points) = 0;
  // Whether the pieces' positions are followed and the header rewritten at the end.
  virtual bool rewrites(const EncodeOutput& output) const = 0;
  // Whether the seek table template is filled as frames pass (it may be written as it is).
  virtual bool fills_seek_table() const = 0;
  // The bytes that go out for the first SEEKTABLE block; nothing when memory runs out.
  [[nodiscard]] virtual std::optional<std::span<const std::uint8_t>> seek_table_piece(
      std::span<const std::uint8_t> block) = 0;
  // One piece of the stream to the output: OK or the failure.
  [[nodiscard]] virtual SeekableCoreState write(const EncodeOutput& output, std::span<const std::uint8_t> bytes,
                                                std::uint32_t samples, std::uint32_t current_frame) = 0;
  // After the last frame: anything still held goes out. OK or the failure.
  [[nodiscard]] virtual SeekableCoreState end(const EncodeOutput& output) = 0;
  // What a rewrite that finds no STREAMINFO to mend is named.
  virtual SeekableCoreState header_fault() const = 0;
  // The final STREAMINFO fields, over the block written at `marks.streaminfo_offset`.
  [[nodiscard]] virtual SeekableCoreState rewrite_stream_info(const EncodeOutput& output, const HeaderMarks& marks,
                                                              const StreamInfo& info) = 0;
  // The sorted seek points, over the first of the block written at `marks.seektable_offset`.
  [[nodiscard]] virtual SeekableCoreState rewrite_seek_points(const EncodeOutput& output, const HeaderMarks& marks,
                                                              std::span<const SeekPoint> points) = 0;
  // The samples and frames that are on the output after a write of `samples` samples of frame
  // `current_frame`, given those counted before; nothing when the write completed no frame.
  struct Progress {
    std::uint64_t samples = 0;
    std::uint32_t frames = 0;
  };
  virtual std::optional<Progress> progress(const Progress& before, std::uint32_t samples, std::uint32_t current_frame,
                                           std::uint32_t blocksize) const = 0;
  // The run ended: what it held is let go.
  virtual void end_run() = 0;
  // The transport's own settings return to their defaults.
  virtual void restore_default_settings() = 0;
};

}  // namespace velk
