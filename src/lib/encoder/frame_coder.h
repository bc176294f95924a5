// The per-frame coding of a block: the channels' signals, the stereo choice, the subframe
// search of every coded channel, and the frame header and subframes written into a BitBuffer.
// The stream encoder owns one FrameCoder, fills its signals as samples arrive and has it code
// each full block; the footer is the stream encoder's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/prediction_slots.h"
#include "encoder/real.h"
#include "encoder/stereo.h"
#include "encoder/subframe_search.h"
#include "format/bitbuffer.h"
#include "velk/format.h"

namespace velk {

// Settings as the stream encoder's init leaves them: already checked, the coefficient
// precision resolved and the partition orders capped (min <= max <= 15).
struct FrameCoderSettings {
  unsigned channels = 2;
  unsigned bits_per_sample = 16;
  std::uint32_t sample_rate = 44100;
  std::uint32_t blocksize = 1152;
  bool mid_side = false;  // two channels only
  bool adaptive_mid_side = false;
  bool streamable_subset = true;
  std::uint32_t min_partition_order = 0;
  std::uint32_t max_partition_order = 0;
  SearchSettings search;

  // The extra effort levels', all off by default.
  bool exact_partitions = false;      // exact sizes, escape partitions (PartitionSettings::exact)
  unsigned rice_search_distance = 0;  // with exact_partitions
  bool stereo_every_frame = false;    // compare the assignments on every frame, adaptive or not
  // Keep the block aside as given, so that any part of it can be coded as a frame of its own
  // (encode_part), for variable block sizes.
  bool keep_block = false;
  // Parts shorter than the block try, in place of the exhaustive model search, the estimated
  // LPC order and kLightPartOrderSearch orders either side of it.
  bool light_parts = false;
};

inline constexpr unsigned kLightPartOrderSearch = 2;
// prepare_estimates keeps the sums of parts down to this many halvings.
inline constexpr unsigned kMaxPreparedDepth = 4;
inline constexpr std::size_t kMaxPreparedParts = std::size_t{1} << kMaxPreparedDepth;

enum class FrameCodingStatus {
  OK,
  MEMORY_ALLOCATION_ERROR,     // the BitBuffer could not be cleared or a search buffer grown
  FRAMING_ERROR,               // the frame header cannot be written
  FATAL_ERROR_WHILE_ENCODING,  // a subframe could not be written
};

class FrameCoder {
 public:
  // Sizes every buffer for settings.blocksize. False when memory runs out.
  [[nodiscard]] bool init(const FrameCoderSettings& settings);
  const FrameCoderSettings& settings() const { return settings_; }
  // Analysis window weights read from `bank` where it has the length (see WindowBank::share).
  void share_windows(const WindowBank* bank) { scratch_.windows.share(bank); }

  // Stores `count` samples of each channel at block positions `at` onwards, from sample
  // `from` of each channel's array (one array per channel); also the mid and side signals
  // when stereo decorrelation is on, and the reals when LPC is on. False, storing nothing,
  // when the samples would not fit in the block.
  [[nodiscard]] bool put_channels(std::span<const std::int32_t* const> channels, std::size_t from, std::uint32_t at,
                                  std::uint32_t count);
  // The same from interleaved samples, starting with the first channel of the first sample.
  [[nodiscard]] bool put_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t at, std::uint32_t count);

  // A channel's block as stored (the configured block size of samples); coding a frame
  // shifts out its wasted bits, so read it before (except with keep_block).
  std::span<const std::int32_t> channel_signal(unsigned channel) const {
    return settings_.keep_block ? block_[channel] : signals_[channel];
  }

  // Codes the first `blocksize` samples of every channel as frame `frame_number`: clears the
  // BitBuffer, then writes the frame header and the subframes. The last frame of a stream,
  // which may be shorter, uses partition order 0 only. A block size of 0 or above the
  // configured one is a FRAMING_ERROR, and so is any call with keep_block.
  FrameCodingStatus encode_subframes(BitBuffer& bb, std::uint32_t frame_number, std::uint32_t blocksize,
                                     bool is_last_frame);

  // With keep_block: codes samples offset .. offset + blocksize - 1 of the block kept aside as
  // a frame numbered by its first sample, `first_sample` (a variable-blocksize stream's frame),
  // as encode_subframes does. The kept block stays as it is.
  FrameCodingStatus encode_part(BitBuffer& bb, std::uint64_t first_sample, std::uint32_t offset,
                                std::uint32_t blocksize, bool is_last_frame);

  // With keep_block: an estimate of the bits a frame of samples offset .. offset + blocksize - 1
  // of the kept block would take, from the prediction errors of its signals, without coding it.
  double estimate_part(std::uint32_t offset, std::uint32_t blocksize);
  // With keep_block, before the estimates of the parts of the first `blocksize` samples halved
  // up to `depth` times: makes once what they share (the mid and side signals, and for samples
  // of up to 16 bits the sums of each smallest part, from which those of larger parts follow
  // exactly). The estimates are the same with it as without; it holds until the block changes.
  void prepare_estimates(std::uint32_t blocksize, unsigned depth);

  // The frame last written: its header and the subframes in stream order. The subframes
  // borrow this coder's buffers, valid until the next frame is coded.
  const Frame& frame() const { return frame_; }
  // The bits of each written subframe as the search counted them (wasted-bits unary excluded).
  std::span<const std::uint64_t> subframe_bits() const {
    return std::span(subframe_bits_).first(frame_.header.channels);
  }
  const EncoderPredictionSlots& slots() const { return slots_; }
  const StereoHistory& stereo_history() const { return stereo_; }
  // Takes the stereo choice back to an earlier point, when frames coded on trial are dropped.
  void restore_stereo_history(const StereoHistory& history) { stereo_ = history; }

 private:
  // Index of the mid and side signals after the channels.
  unsigned mid_index() const { return settings_.channels; }
  unsigned side_index() const { return settings_.channels + 1; }
  bool has_mid_side() const { return settings_.mid_side && settings_.channels == 2; }
  bool has_reals() const { return settings_.search.max_lpc_order > 0; }
  bool fits(std::uint32_t at, std::uint32_t count) const {
    return at <= settings_.blocksize && count <= settings_.blocksize - at;
  }
  // Fills the mid and side signals (and their reals) at block positions at .. at + count - 1
  // from the two channels stored there.
  void store_mid_side(std::uint32_t at, std::uint32_t count);
  void store_reals(unsigned index, std::uint32_t at, std::uint32_t count);
  // The autocorrelation of every signal in `indices` into its workspace, two at a time.
  void autocorrelate_signals(std::span<const unsigned> indices, std::uint32_t blocksize);

  // What estimate_signal can be given rather than compute: the bits per sample of each FIXED
  // order, and the sums for the LPC search's lags.
  struct SignalSums {
    const std::array<Real, kMaxFixedOrder + 1>* fixed_bits = nullptr;
    std::span<const double> autoc;
  };
  double estimate_signal(std::span<const std::int32_t> signal, unsigned sbps, const SignalSums& given);
  // From those of the smallest parts, for signal `index` (the channels, then mid and side) over
  // samples offset .. offset + n - 1: its LPC sums, and its FIXED bits. False where
  // prepare_estimates left none.
  bool prepared_sums(unsigned index, std::uint32_t offset, std::uint32_t n, std::span<double> autoc) const;
  bool prepared_fixed_bits(unsigned index, std::uint32_t offset, std::uint32_t n,
                           std::array<Real, kMaxFixedOrder + 1>& bits) const;
  const std::int32_t* estimated_signal(unsigned index) const {
    return index < settings_.channels ? block_[index].data() : estimate_stereo_[index - mid_index()].data();
  }
  [[nodiscard]] bool search(unsigned index, std::uint32_t blocksize, unsigned sbps_before_wasted,
                            const PartitionSettings& partitions);
  FrameCodingStatus code(BitBuffer& bb, FrameNumberType number_type, std::uint64_t number, std::uint32_t blocksize,
                         bool is_last_frame);

  FrameCoderSettings settings_;
  bool precompute_ = false;
  EncoderPredictionSlots slots_;
  StereoHistory stereo_;
  std::vector<std::vector<std::int32_t>> signals_;  // channels, then mid and side
  std::vector<std::vector<std::int32_t>> block_;    // with keep_block: the channels as given
  std::vector<double> estimate_reals_;              // estimate_part's copy of one signal
  // prepare_estimates': the kept block's mid and side, and the sums of each smallest part of
  // each signal, sums_[(signal * parts + part) * lags + lag].
  struct PreparedEstimates {
    std::uint32_t blocksize = 0;  // 0: nothing prepared
    std::uint32_t unit = 0;       // the smallest part's length; 0: no sums
    unsigned lags = 0;            // 0: no LPC sums
    std::size_t parts = 0;
  } prepared_;
  std::vector<std::vector<std::int32_t>> estimate_stereo_;
  std::vector<double> prepared_sums_;
  // The FIXED magnitude sums of each smallest part of each signal without its first samples,
  // and of those first samples (their history in the part before), 2 * (signal * parts + part).
  std::vector<std::array<std::uint64_t, kMaxFixedOrder + 1>> prepared_fixed_;
  // The signals as reals, widened to double for the autocorrelation (every value a Real).
  std::vector<std::vector<double>> reals_;
  std::vector<ChannelWorkspace> workspaces_;
  SearchScratch scratch_;
  Frame frame_;
  std::array<std::uint64_t, kMaxChannels> subframe_bits_{};
};

}  // namespace velk
