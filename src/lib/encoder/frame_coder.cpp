/*
 * Turns a stored block into a frame header and subframes. After init, samples go straight into the
 * working signals, or with keep_block into a copy from which each part is taken when it is coded.
 * Coding gathers the autocorrelations, searches each candidate signal, picks the stereo assignment
 * and writes the winners. The search shifts the working signals in place, so they must be filled
 * again before every frame. The estimating side prices parts of the kept block without writing
 * anything, and can reuse sums prepared once for the whole block until new samples arrive.
 */
#include "encoder/frame_coder.h"
#include "format/allocation.h"

#include <algorithm>
#include <new>

#include "encoder/bit_estimates.h"
#include "encoder/fixed.h"
#include "encoder/lpc_refinement.h"
#include "encoder/serialise_frame.h"
#include "encoder/wrap.h"

namespace velk {

bool FrameCoder::init(const FrameCoderSettings& settings) {
  settings_ = settings;
  settings_.max_partition_order = std::min(settings_.max_partition_order, kMaxRicePartitionOrder);
  // The minimum is lowered to the capped maximum, so 8 with a maximum of 5 becomes 5. Precomputing
  // is then switched on only if more than one order remains to compare.
  settings_.min_partition_order = std::min(settings_.min_partition_order, settings_.max_partition_order);
  precompute_ = settings_.max_partition_order > settings_.min_partition_order;

  CpuInfo cpu;
  detect_cpu(cpu);
  // The width of the FIXED sums is settled here from the configured block size, even for shorter
  // parts. prepared_fixed_bits asks use_wide_by_block the same question, and the two must stay
  // alike for prepared and direct estimates to agree.
  slots_ = make_encoder_prediction_slots(cpu, use_wide_by_block(settings_.bits_per_sample, settings_.blocksize));
  stereo_ =
      StereoHistory(settings_.adaptive_mid_side, adaptive_mid_side_period(settings_.sample_rate, settings_.blocksize));
  frame_ = Frame{};
  subframe_bits_ = {};

  const std::uint32_t blocksize = settings_.blocksize;
  // Signals are indexed with the channels first, then mid and side: stereo with mid/side has four,
  // six channels have six.
  const unsigned signal_count = settings_.channels + (has_mid_side() ? 2 : 0);
  const std::uint32_t max_partition_order =
      std::min(partition_order_limit_from_block_size(blocksize), settings_.max_partition_order);
  if (!allocating([&] {
        signals_.assign(signal_count, std::vector<std::int32_t>(blocksize));
        block_.assign(settings_.keep_block ? settings_.channels : 0, std::vector<std::int32_t>(blocksize));
        estimate_reals_.assign(settings_.keep_block ? blocksize : 0, 0.0);
        estimate_stereo_.assign(settings_.keep_block && has_mid_side() ? 2 : 0, std::vector<std::int32_t>(blocksize));
        // Sized for the largest number of parts and lags. prepare_estimates packs the entries by
        // the numbers it really uses, so the index formula there and in prepared_sums must stay
        // the same. Without keep_block the buffer is empty.
        prepared_sums_.assign(
            settings_.keep_block ? std::size_t{signal_count} * kMaxPreparedParts * (kMaxLpcOrder + 1) : 0, 0.0);
        prepared_fixed_.assign(settings_.keep_block ? std::size_t{2} * signal_count * kMaxPreparedParts : 0,
                               std::array<std::uint64_t, kMaxFixedOrder + 1>{});
        prepared_ = PreparedEstimates{};
        reals_.assign(has_reals() ? signal_count : 0, std::vector<double>(blocksize));
        // Clearing before resizing gives a second init freshly built workspaces, with nothing left
        // from the earlier settings.
        workspaces_.clear();
        workspaces_.resize(signal_count);
      })) {
    return false;
  }
  for (ChannelWorkspace& ws : workspaces_)
    if (!ws.reserve(blocksize, max_partition_order)) return false;
  return scratch_.partition.reserve(blocksize, max_partition_order, precompute_);
}

// The detour through Real rounds each sample to that type before widening it. estimate_signal and
// prepare_estimates convert straight to double instead, so their sums need not match those made
// from these reals.
void FrameCoder::store_reals(unsigned index, std::uint32_t at, std::uint32_t count) {
  if (!has_reals()) return;
  const std::int32_t* from = signals_[index].data() + at;
  double* to = reals_[index].data() + at;
  for (std::uint32_t i = 0; i < count; ++i) to[i] = static_cast<double>(static_cast<Real>(from[i]));
}

// Both channels must already be stored over this range. Left 5 and right 2 give mid 7 >> 1 = 3 and
// side 3. The bit that mid drops is the low bit of side, since a sum and a difference have the
// same parity, so nothing is lost: the sum is 2 * 3 + 1 = 7.
void FrameCoder::store_mid_side(std::uint32_t at, std::uint32_t count) {
  const std::int32_t* left = signals_[0].data() + at;
  const std::int32_t* right = signals_[1].data() + at;
  std::int32_t* mid = signals_[mid_index()].data() + at;
  std::int32_t* side = signals_[side_index()].data() + at;
  for (std::uint32_t i = 0; i < count; ++i) {
    mid[i] = wrap::s(wrap::u(left[i]) + wrap::u(right[i])) >> 1;
    side[i] = wrap::s(wrap::u(left[i]) - wrap::u(right[i]));
  }
  store_reals(mid_index(), at, count);
  store_reals(side_index(), at, count);
}

// The range is checked against the block only. The caller must see to it that every channel's
// array holds from + count samples.
bool FrameCoder::put_channels(std::span<const std::int32_t* const> channels, std::size_t from, std::uint32_t at,
                              std::uint32_t count) {
  if (!fits(at, count) || channels.size() < settings_.channels) return false;
  // Any new samples make the prepared sums stale, even if they replace just part of the block, so
  // everything prepared is dropped.
  prepared_ = PreparedEstimates{};
  if (settings_.keep_block) {
    // Only the kept copy is filled here. The working signals, mid, side and reals are made later,
    // for the part that encode_part takes.
    for (unsigned c = 0; c < settings_.channels; ++c) std::copy_n(channels[c] + from, count, block_[c].data() + at);
    return true;
  }
  for (unsigned c = 0; c < settings_.channels; ++c) {
    std::copy_n(channels[c] + from, count, signals_[c].data() + at);
    store_reals(c, at, count);
  }
  if (has_mid_side()) store_mid_side(at, count);
  return true;
}

bool FrameCoder::put_interleaved(std::span<const std::int32_t> interleaved, std::uint32_t at, std::uint32_t count) {
  const unsigned channels = settings_.channels;
  // Dividing counts whole samples and avoids a product that could overflow: 7 values in 2 channels
  // are 3 samples, so a count of 4 is refused.
  if (!fits(at, count) || interleaved.size() / channels < count) return false;
  prepared_ = PreparedEstimates{};
  for (unsigned c = 0; c < channels; ++c) {
    std::int32_t* to = (settings_.keep_block ? block_[c] : signals_[c]).data() + at;
    for (std::uint32_t i = 0; i < count; ++i) to[i] = interleaved[std::size_t{i} * channels + c];
    if (!settings_.keep_block) store_reals(c, at, count);
  }
  if (settings_.keep_block) return true;
  if (has_mid_side()) store_mid_side(at, count);
  return true;
}

// Works through the signals in fours, then pairs, then a single one: six signals make one four and
// one pair, five make a four and a single. Blocks shorter than four samples get no lags.
void FrameCoder::autocorrelate_signals(std::span<const unsigned> indices, std::uint32_t blocksize) {
  const unsigned lags = blocksize >= kFixedEstimateHistory ? lpc_lags(settings_.search, blocksize) : 0;
  // The flags are cleared before the early return, so that a workspace cannot offer the previous
  // frame's autocorrelation as this one's.
  for (const unsigned index : indices) workspaces_[index].has_autoc = false;
  if (!has_reals() || lags == 0) return;
  const auto reals = [&](unsigned index) { return std::span<const double>(reals_[index]).first(blocksize); };
  std::size_t k = 0;
  for (; k + 3 < indices.size(); k += 4) {
    const std::array<std::span<const double>, 4> signals = {reals(indices[k]), reals(indices[k + 1]),
                                                            reals(indices[k + 2]), reals(indices[k + 3])};
    const std::array<std::span<Real>, 4> autoc = {workspaces_[indices[k]].autoc, workspaces_[indices[k + 1]].autoc,
                                                  workspaces_[indices[k + 2]].autoc, workspaces_[indices[k + 3]].autoc};
    // When the four-way routine declines, k has not moved, so the same four signals go on to the
    // pair loop below.
    if (!autocorrelate_widened_four(signals, lags, autoc)) break;
    for (std::size_t j = k; j < k + 4; ++j) workspaces_[indices[j]].has_autoc = true;
  }
  for (; k + 1 < indices.size(); k += 2) {
    ChannelWorkspace& first = workspaces_[indices[k]];
    ChannelWorkspace& second = workspaces_[indices[k + 1]];
    autocorrelate_widened_pair(reals(indices[k]), reals(indices[k + 1]), lags, first.autoc, second.autoc);
    first.has_autoc = second.has_autoc = true;
  }
  if (k < indices.size()) {
    ChannelWorkspace& last = workspaces_[indices[k]];
    autocorrelate_widened(reals(indices[k]), lags, last.autoc);
    last.has_autoc = true;
  }
}

// Searches one signal for its best subframe and leaves the result in that signal's workspace,
// where code compares and writes it.
bool FrameCoder::search(unsigned index, std::uint32_t blocksize, unsigned sbps_before_wasted,
                        const PartitionSettings& partitions) {
  ChannelWorkspace& ws = workspaces_[index];
  const std::span<std::int32_t> signal = std::span(signals_[index]).first(blocksize);
  // This shifts the signal in place. 16-bit samples that are all multiples of 4 but not all of 8
  // lose 2 bits and are searched as 14-bit ones. The autocorrelation has to be taken before this,
  // as the reals still hold the unshifted samples.
  const unsigned wasted = remove_wasted_bits(signal);
  // Both subframe slots get the count, so it is right whichever of them ends up as the best.
  ws.subframe[0].wasted_bits = ws.subframe[1].wasted_bits = wasted;
  ws.sbps = sbps_before_wasted - wasted;
  // The reals went into the autocorrelation beforehand.
  if (blocksize < settings_.blocksize && settings_.search.exhaustive_model_search && settings_.light_parts) {
    SearchSettings lighter = settings_.search;
    lighter.exhaustive_model_search = false;
    // The larger value is kept: a configured 0 becomes 2, while 3 stays 3.
    lighter.lpc_order_search = std::max(lighter.lpc_order_search, kLightPartOrderSearch);
    return choose_subframe(lighter, slots_, partitions, signal, {}, ws, scratch_);
  }
  return choose_subframe(settings_.search, slots_, partitions, signal, {}, ws, scratch_);
}

FrameCodingStatus FrameCoder::encode_subframes(BitBuffer& bb, std::uint32_t frame_number, std::uint32_t blocksize,
                                               bool is_last_frame) {
  if (blocksize == 0 || blocksize > settings_.blocksize) return FrameCodingStatus::FRAMING_ERROR;
  if (settings_.keep_block) return FrameCodingStatus::FRAMING_ERROR;  // frames of a kept block are parts
  return code(bb, FrameNumberType::FRAME_NUMBER, frame_number, blocksize, is_last_frame);
}

// The part is copied to the front of the working signals, so the shifting done by the search
// touches only the copy and the same samples can be coded again under another split. The offset
// counts within the block, first_sample within the stream: offset 1152 in a block starting at 8192
// is sample 9344.
FrameCodingStatus FrameCoder::encode_part(BitBuffer& bb, std::uint64_t first_sample, std::uint32_t offset,
                                          std::uint32_t blocksize, bool is_last_frame) {
  if (!settings_.keep_block || blocksize == 0 || !fits(offset, blocksize)) return FrameCodingStatus::FRAMING_ERROR;
  for (unsigned c = 0; c < settings_.channels; ++c) {
    std::copy_n(block_[c].data() + offset, blocksize, signals_[c].data());
    store_reals(c, 0, blocksize);
  }
  if (has_mid_side()) store_mid_side(0, blocksize);
  return code(bb, FrameNumberType::SAMPLE_NUMBER, first_sample, blocksize, is_last_frame);
}

// Takes the cheapest of storing the samples as they are, the five FIXED orders and the LPC orders.
// Sums the caller did not supply are computed here in estimate_reals_, which has room only with
// keep_block.
double FrameCoder::estimate_signal(std::span<const std::int32_t> signal, unsigned sbps, const SignalSums& given) {
  const auto n = static_cast<std::uint32_t>(signal.size());
  // The starting point is the plain size: 1152 samples of 16 bits cost 18432. Signals too short
  // for the FIXED estimate keep this price.
  double best = static_cast<double>(n) * sbps;
  if (n < kFixedEstimateHistory) return best;
  std::array<Real, kMaxFixedOrder + 1> fixed_bits{};
  if (given.fixed_bits != nullptr)
    fixed_bits = *given.fixed_bits;
  else
    slots_.fixed_best_order(signal, fixed_bits);
  // Negative bit estimates count as 0. Each order pays for its warm-up samples in full: order 2 at
  // 5 bits over 1152 samples of 16 bits costs 5 * 1150 + 2 * 16 = 5782.
  for (unsigned order = 0; order <= kMaxFixedOrder; ++order)
    best = std::min(best, std::max(0.0, static_cast<double>(fixed_bits[order])) * (n - order) + order * sbps);
  const unsigned lags = lpc_lags(settings_.search, n);
  if (lags == 0) return best;
  std::array<double, kMaxLpcOrder + 1> autoc{};
  if (given.autoc.size() >= lags) {
    std::copy_n(given.autoc.begin(), lags, autoc.begin());
  } else {
    for (std::uint32_t i = 0; i < n; ++i) estimate_reals_[i] = static_cast<double>(signal[i]);
    autocorrelate_precise(std::span<const double>(estimate_reals_.data(), n), lags, autoc);
  }
  // The sum of squares is zero only when every sample is zero. Such a signal is priced at nothing,
  // and the recursion below is spared a division by zero energy.
  if (autoc[0] == 0.0) return 0.0;
  std::array<double, kMaxLpcOrder> error{};
  levinson_durbin(std::span<const double>(autoc.data(), lags), lags - 1, scratch_.lp_coeff, error);
  const unsigned precision = settings_.search.qlp_coeff_precision;
  for (unsigned order = 1; order < lags; ++order) {
    // Besides the residual, each order adds a warm-up sample and a coefficient: order 8 with
    // 16-bit samples and 14-bit coefficients adds 8 * 30 = 240 bits, plus the two fixed fields.
    const double bits = expected_residual_bits(error[order - 1], n - order) * (n - order) + order * (sbps + precision) +
                        kSubframeLpcQlpCoeffPrecisionBits + kSubframeLpcQlpShiftBits;
    best = std::min(best, bits);
  }
  return best;
}

// Samples of up to 16 bits (and their side, of 17) have products below 2^32, so every sum of
// fewer than 2^21 of them is exact in double: the sums of a part are those of its smallest
// parts plus the products across their borders, in any order, to the bit.
void FrameCoder::prepare_estimates(std::uint32_t blocksize, unsigned depth) {
  // Everything is reset first, so an early return leaves estimate_part to work from the samples.
  prepared_ = PreparedEstimates{};
  if (!settings_.keep_block || !fits(0, blocksize)) return;
  if (has_mid_side()) {
    const std::int32_t* left = block_[0].data();
    const std::int32_t* right = block_[1].data();
    for (std::uint32_t i = 0; i < blocksize; ++i) {
      estimate_stereo_[0][i] = wrap::s(wrap::u(left[i]) + wrap::u(right[i])) >> 1;
      estimate_stereo_[1][i] = wrap::s(wrap::u(left[i]) - wrap::u(right[i]));
    }
  }
  // Set before the divisibility test on purpose: mid and side are ready by now and usable even if
  // the block cannot be cut evenly, in which case unit stays 0 and no sums are offered.
  prepared_.blocksize = blocksize;
  const std::size_t parts = std::size_t{1} << std::min(depth, kMaxPreparedDepth);
  // 4096 samples at depth 4 make 16 parts of 256. 1000 samples leave a remainder of 8, so no sums
  // are prepared for them.
  if (blocksize % parts != 0 || blocksize / parts < kFixedEstimateHistory) return;
  const auto unit = static_cast<std::uint32_t>(blocksize / parts);
  // Beyond 16 bits the LPC sums could round differently when added in parts, so they are left out.
  // The integer FIXED sums are still made.
  const unsigned lags = settings_.bits_per_sample > 16 ? 0 : lpc_lags(settings_.search, blocksize);
  prepared_.unit = unit;
  prepared_.lags = lags;
  prepared_.parts = parts;
  const unsigned signal_count = settings_.channels + (has_mid_side() ? 2 : 0);
  for (unsigned index = 0; index < signal_count; ++index) {
    const std::span<const std::int32_t> signal(estimated_signal(index), blocksize);
    for (std::size_t part = 0; part < parts; ++part) {
      const std::size_t at = part * unit;
      // Each part has two entries: the samples after its first four, and those first four with
      // history from the part before. They are kept apart because a part that opens a frame has no
      // usable history, so its second entry must be left out.
      std::array<std::uint64_t, kMaxFixedOrder + 1>* fixed = &prepared_fixed_[2 * (index * parts + part)];
      fixed_magnitude_sums(signal, at + kFixedEstimateHistory, at + unit, fixed[0]);
      // Part 0 has nothing before it and its second entry is not written. prepared_fixed_bits does
      // not read it either, as it takes second entries only of parts after the first.
      if (part > 0) fixed_magnitude_sums(signal, at, at + kFixedEstimateHistory, fixed[1]);
      if (lags == 0) continue;
      for (std::uint32_t i = 0; i < unit; ++i) estimate_reals_[i] = static_cast<double>(signal[at + i]);
      // These sums hold only products of two samples inside the same smallest part. prepared_sums
      // adds the products that cross a border.
      autocorrelate_precise(std::span<const double>(estimate_reals_.data(), unit), lags,
                            std::span(prepared_sums_).subspan((index * parts + part) * lags, lags));
    }
  }
}

bool FrameCoder::prepared_fixed_bits(unsigned index, std::uint32_t offset, std::uint32_t n,
                                     std::array<Real, kMaxFixedOrder + 1>& bits) const {
  const std::uint32_t unit = prepared_.unit;
  // Only runs that start and end on borders of the smallest parts can be put together from the
  // sums.
  if (unit == 0 || offset % unit != 0 || n % unit != 0 || n == 0 || offset + n > prepared_.blocksize) return false;
  std::array<std::uint64_t, kMaxFixedOrder + 1> sums{};
  const std::size_t first = offset / unit;
  for (std::size_t part = first; part < first + n / unit; ++part) {
    const std::array<std::uint64_t, kMaxFixedOrder + 1>* fixed = &prepared_fixed_[2 * (index * prepared_.parts + part)];
    for (unsigned k = 0; k <= kMaxFixedOrder; ++k) sums[k] += fixed[0][k] + (part > first ? fixed[1][k] : 0);
  }
  // Two parts of 256 contribute 252 + 4 + 252 = 508 samples, which is the length less the opening
  // history.
  fixed_bits_from_sums(sums, n - kFixedEstimateHistory,
                       use_wide_by_block(settings_.bits_per_sample, settings_.blocksize), bits);
  return true;
}

bool FrameCoder::prepared_sums(unsigned index, std::uint32_t offset, std::uint32_t n, std::span<double> autoc) const {
  const std::uint32_t unit = prepared_.unit;
  if (unit == 0 || prepared_.lags < autoc.size() || offset % unit != 0 || n % unit != 0 || n == 0 ||
      offset + n > prepared_.blocksize)
    return false;
  const std::int32_t* signal = estimated_signal(index);
  const std::size_t first = offset / unit;
  const std::size_t count = n / unit;
  const std::uint32_t end = offset + n;
  for (unsigned c = 0; c < autoc.size(); ++c) {
    double sum = 0.0;
    for (std::size_t part = first; part < first + count; ++part)
      sum += prepared_sums_[(index * prepared_.parts + part) * prepared_.lags + c];
    // The products of samples in different smallest parts, each counted at the first border
    // above its earlier sample.
    for (std::uint32_t border = offset + unit; border < end; border += unit) {
      // With parts of 4, a run of 12 and lag 6, the border at 4 takes samples 0 to 3 and the
      // border at 8 takes 4 and 5, which are all six pairs once each. The limit of unit keeps a
      // long lag from reaching back past the previous border and counting a pair twice.
      for (std::uint32_t at = border - std::min(unit, c); at < border && at + c < end; ++at)
        sum += static_cast<double>(signal[at]) * static_cast<double>(signal[at + c]);
    }
    autoc[c] = sum;
  }
  return true;
}

double FrameCoder::estimate_part(std::uint32_t offset, std::uint32_t blocksize) {
  // A frame's header and footer, its subframe headers and their partition parameters, about.
  constexpr double kFrameOverheadBits = 160;
  const unsigned bps = settings_.bits_per_sample;
  const bool prepared =
      prepared_.blocksize != 0 && fits(offset, blocksize) && offset + blocksize <= prepared_.blocksize;
  const unsigned lags = lpc_lags(settings_.search, blocksize);
  // The lambda below refills these two buffers for every signal and hands out views of them, so
  // each signal's estimate must finish before the next one's sums are fetched.
  std::array<double, kMaxLpcOrder + 1> sums{};
  std::array<Real, kMaxFixedOrder + 1> fixed_bits{};
  // What is prepared of signal `index`.
  const auto sums_of = [&](unsigned index) {
    SignalSums given;
    if (!prepared) return given;
    const std::span<double> wanted(sums.data(), lags);
    // A failed lookup leaves the field empty, which tells estimate_signal to compute that item
    // itself.
    if (lags > 0 && prepared_sums(index, offset, blocksize, wanted)) given.autoc = wanted;
    if (prepared_fixed_bits(index, offset, blocksize, fixed_bits)) given.fixed_bits = &fixed_bits;
    return given;
  };
  std::array<double, kMaxChannels + 2> bits{};
  for (unsigned c = 0; c < settings_.channels; ++c)
    bits[c] = estimate_signal(std::span(block_[c]).subspan(offset, blocksize), bps, sums_of(c));
  double total = 0;
  for (unsigned c = 0; c < settings_.channels; ++c) total += bits[c];
  if (has_mid_side()) {
    std::span<const std::int32_t> mid, side;
    if (prepared) {
      mid = std::span(estimate_stereo_[0]).subspan(offset, blocksize);
      side = std::span(estimate_stereo_[1]).subspan(offset, blocksize);
    } else {
      // Without prepared signals, the front of the working signals serves as scratch space.
      // encode_part fills it again before coding, so an estimate does not disturb a later frame.
      for (unsigned c = 0; c < 2; ++c) std::copy_n(block_[c].data() + offset, blocksize, signals_[c].data());
      store_mid_side(0, blocksize);
      mid = std::span(signals_[mid_index()]).first(blocksize);
      side = std::span(signals_[side_index()]).first(blocksize);
    }
    const double mid_bits = estimate_signal(mid, bps, sums_of(mid_index()));
    const double side_bits = estimate_signal(side, bps + 1, sums_of(side_index()));
    // The four stereo assignments compete: with left 5000, right 5200, mid 4900 and side 1000 the
    // totals are 10200, 6000, 6200 and 5900, so mid/side wins and the overhead makes it 6060.
    total = std::min({total, bits[0] + side_bits, bits[1] + side_bits, mid_bits + side_bits});
  }
  return total + kFrameOverheadBits;
}

// Codes the first blocksize samples of the working signals, which encode_subframes or encode_part
// must have ready. An error can leave the BitBuffer partly written.
FrameCodingStatus FrameCoder::code(BitBuffer& bb, FrameNumberType number_type, std::uint64_t number,
                                   std::uint32_t blocksize, bool is_last_frame) {
  const std::uint32_t max_order = is_last_frame ? 0
                                                : std::min(partition_order_limit_from_block_size(settings_.blocksize),
                                                           settings_.max_partition_order);
  // The minimum follows the maximum down, so a last frame has both at 0 and precomputing off.
  const std::uint32_t min_order = std::min(settings_.min_partition_order, max_order);
  // The precision search compares its candidates on their exact sizes: on the estimate's, a
  // finer precision can look cheaper than it codes.
  const PartitionSettings partitions{min_order,
                                     max_order,
                                     precompute_ && min_order < max_order,
                                     settings_.exact_partitions,
                                     settings_.rice_search_distance,
                                     settings_.search.qlp_coeff_precision_search};

  // The buffer must hold this frame alone, as the header's checksum is read back below as the last
  // byte written.
  if (!bb.clear()) return FrameCodingStatus::MEMORY_ALLOCATION_ERROR;

  FrameHeader header;
  header.blocksize = blocksize;
  header.sample_rate = settings_.sample_rate;
  header.channels = settings_.channels;
  header.bits_per_sample = settings_.bits_per_sample;
  header.channel_assignment = ChannelAssignment::INDEPENDENT;
  header.number_type = number_type;
  header.number = number;

  const bool compares = settings_.stereo_every_frame || stereo_.compares_this_frame();
  bool do_independent = true;
  bool do_mid_side = false;
  if (has_mid_side()) {
    if (compares) {
      do_mid_side = true;
    } else {
      // A frame that does not compare searches just one pair of signals, either the channels or
      // mid and side. This relies on kept_assignment being INDEPENDENT or MID_SIDE, since the
      // mixed assignments need a signal from each pair.
      do_independent = stereo_.kept_assignment() == ChannelAssignment::INDEPENDENT;
      do_mid_side = !do_independent;
    }
  }

  // The signals to search, their autocorrelations computed together.
  std::array<unsigned, kMaxChannels + 2> searched{};
  std::size_t searched_count = 0;
  if (do_independent)
    for (unsigned c = 0; c < settings_.channels; ++c) searched[searched_count++] = c;
  if (do_mid_side) {
    searched[searched_count++] = mid_index();
    searched[searched_count++] = side_index();
  }
  if (settings_.search.window_count > 0) {
    if (!scratch_.windows.prepare(settings_.search.analysis_windows(), blocksize))
      return FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
    // With analysis windows the autocorrelation is left to the subframe search, so the flags are
    // cleared to keep it from taking up an earlier frame's values.
    for (std::size_t k = 0; k < searched_count; ++k) workspaces_[searched[k]].has_autoc = false;
  } else {
    autocorrelate_signals(std::span<const unsigned>(searched.data(), searched_count), blocksize);
  }

  const unsigned bps = settings_.bits_per_sample;
  if (do_independent) {
    for (unsigned c = 0; c < settings_.channels; ++c)
      if (!search(c, blocksize, bps, partitions)) return FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
  }
  if (do_mid_side) {
    // The side signal needs one bit more: 32767 - (-32768) = 65535 does not fit in 16 signed bits.
    if (!search(mid_index(), blocksize, bps, partitions) || !search(side_index(), blocksize, bps + 1, partitions))
      return FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
  }

  // The coded signals in stream order.
  std::array<unsigned, kMaxChannels> coded{};
  // Maps each position in the stream to a signal index. Left/side replaces the second entry and
  // right/side the first, so in the latter the side signal is written before the right channel.
  for (unsigned c = 0; c < settings_.channels; ++c) coded[c] = c;
  if (do_mid_side) {
    // Exact sizes count the wasted bits' unary code too, which differs between the signals.
    const auto bits = [this](unsigned index) {
      const ChannelWorkspace& ws = workspaces_[index];
      return ws.best_bits + (settings_.exact_partitions ? ws.best_subframe().wasted_bits : 0u);
    };
    header.channel_assignment =
        compares ? cheapest_channel_assignment(bits(0), bits(1), bits(mid_index()), bits(side_index()))
                 : stereo_.kept_assignment();
    switch (header.channel_assignment) {
      case ChannelAssignment::INDEPENDENT:
        break;
      case ChannelAssignment::LEFT_SIDE:
        coded[1] = side_index();
        break;
      case ChannelAssignment::RIGHT_SIDE:
        coded[0] = side_index();
        break;
      case ChannelAssignment::MID_SIDE:
        coded = {mid_index(), side_index()};
        break;
    }
  }

  // Refinement comes after the stereo choice, so only signals that will be written pay for it. The
  // assignment is not reconsidered afterwards.
  if (settings_.search.lpc_refinements > 0) {
    for (unsigned c = 0; c < settings_.channels; ++c) {
      ChannelWorkspace& ws = workspaces_[coded[c]];
      const std::span<const std::int32_t> signal = std::span(signals_[coded[c]]).first(blocksize);
      if (!refine_lpc(settings_.search, slots_, partitions, signal, ws, scratch_))
        return FrameCodingStatus::MEMORY_ALLOCATION_ERROR;
    }
  }

  if (!write_frame_header(header, settings_.streamable_subset, bb)) return FrameCodingStatus::FRAMING_ERROR;
  // The header ends with its checksum byte, so this must be read before any subframe is appended.
  header.crc = bb.written_bytes().back();
  frame_.header = header;

  for (unsigned c = 0; c < settings_.channels; ++c) {
    const ChannelWorkspace& ws = workspaces_[coded[c]];
    // The sample width passed on is the one left after the wasted bits were removed, matching the
    // shifted samples.
    if (!write_subframe(ws.best_subframe(), blocksize, ws.sbps, bb))
      return FrameCodingStatus::FATAL_ERROR_WHILE_ENCODING;
    frame_.subframes[c] = ws.best_subframe();
    subframe_bits_[c] = ws.best_bits;
  }

  // Reached only when the whole frame has been written, so a failed frame does not advance the
  // stereo history.
  stereo_.frame_done(header.channel_assignment);
  return FrameCodingStatus::OK;
}

}  // namespace velk
