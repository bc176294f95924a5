// The stream encoder's settings: setters, init's checks in their fixed order, the automatic
// coefficient precision and the acceptance of the caller's metadata blocks.
#include <algorithm>
#include <cstring>
#include <new>

#include "encoder/stream_encoder_run.h"
#include "format/allocation.h"
#include "metadata/block_contents.h"
#include "velk/stream_encoder.h"
#include "velk/threads.h"

namespace velk {

namespace {

// The coefficient precision init chooses when none is set: more for wider samples and for
// longer blocks, whose LPC analysis is better founded.
unsigned automatic_qlp_coeff_precision(unsigned bits_per_sample, std::uint32_t blocksize) {
  // Narrow samples get half their width plus 2, whatever the block size: 12 bits give 8, and 4
  // bits would give 4, which the floor raises to 5.
  if (bits_per_sample < 16) return std::max(5u, 2 + bits_per_sample / 2);
  // Each limit is inclusive, so a block of 4608 samples gets 12 and one of 4609 gets 13.
  if (bits_per_sample == 16) {
    if (blocksize <= 192) return 7;
    if (blocksize <= 384) return 8;
    if (blocksize <= 576) return 9;
    if (blocksize <= 1152) return 10;
    if (blocksize <= 2304) return 11;
    if (blocksize <= 4608) return 12;
    return 13;
  }
  // Only samples wider than 16 bits get here: a 24-bit stream in blocks of 4096 is given 15.
  if (blocksize <= 384) return 13;
  if (blocksize <= 1152) return 14;
  return 15;
}

template <std::size_t N>
bool is_one_of(const std::array<std::uint32_t, N>& values, std::uint32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The contents length the block's header must carry, worked out from the contents where they
// determine it; the VORBIS_COMMENT block is written with this library's vendor string.
std::uint64_t written_contents_length(const StreamMetadata& block) {
  switch (block.type) {
    case MetadataType::SEEKTABLE:
      return metadata_detail::seek_table_length(std::get<SeekTable>(block.data));
    case MetadataType::VORBIS_COMMENT: {
      const auto& comment = std::get<VorbisComment>(block.data);
      // The caller's vendor string is taken out and the library's put in. A block of 60 bytes with
      // a vendor string of 20 comes to 70 if the library's string has 30.
      return metadata_detail::vorbis_comment_length(comment) - comment.vendor_string.entry.size() +
             std::strlen(kVendorString);
    }
    case MetadataType::CUESHEET:
      return metadata_detail::cue_sheet_length(std::get<CueSheet>(block.data));
    case MetadataType::PICTURE:
      return picture_length(std::get<Picture>(block.data));
    default:
      // For padding, application and unknown blocks the caller's length field is taken as it
      // stands.
      return block.length;
  }
}

// True if the length field agrees with the contents, so that the block reads back as written.
bool length_matches_contents(const StreamMetadata& block) {
  constexpr std::uint32_t kIdBytes = kApplicationIdBits / 8;
  switch (block.type) {
    case MetadataType::PADDING:
      return true;
    case MetadataType::APPLICATION:
      // The first test has to come first: with a length below the id's size the unsigned
      // subtraction would wrap round to a huge number. Data longer than the length field claims is
      // accepted, shorter data is not.
      return block.length >= kIdBytes && std::get<Application>(block.data).data.size() >= block.length - kIdBytes;
    case MetadataType::SEEKTABLE:
      return block.length == metadata_detail::seek_table_length(std::get<SeekTable>(block.data));
    case MetadataType::VORBIS_COMMENT:
      // The length is held against the caller's own vendor string here, not the one that gets
      // written; written_contents_length deals with that one.
      return block.length == metadata_detail::vorbis_comment_length(std::get<VorbisComment>(block.data));
    case MetadataType::CUESHEET:
      return block.length == metadata_detail::cue_sheet_length(std::get<CueSheet>(block.data));
    case MetadataType::PICTURE:
      return block.length == picture_length(std::get<Picture>(block.data));
    default:
      // std::get throws if the block holds another alternative, so contents_match_type must have
      // passed before this runs. STREAMINFO never gets this far, as metadata_acceptable refuses it
      // earlier.
      return std::get<UnknownBlock>(block.data).data.size() >= block.length;
  }
}

}  // namespace

StreamEncoder::StreamEncoder() = default;

bool StreamEncoder::set_threads(unsigned threads) {
  if (!settable() || threads > kMaxThreads) return false;
  threads_ = threads;
  return true;
}

void StreamEncoder::restore_default_settings() {
  settings_ = EncoderSettings{};
  threads_ = 1;
  // Swapping with a temporary also gives back the vector's memory, which clear() would keep. Only
  // the pointers go; the blocks belong to the caller.
  std::vector<StreamMetadata*>().swap(metadata_);
  write_callback_ = nullptr;
  metadata_callback_ = nullptr;
}

bool StreamEncoder::set_metadata(std::span<StreamMetadata* const> blocks) {
  if (!settable()) return false;
  // Only the pointers are copied, so the blocks must stay alive and unmoved after this call: init
  // reads them through these pointers.
  if (!allocating([&] { metadata_.assign(blocks.begin(), blocks.end()); })) {
    return false;
  }
  return true;
}

bool StreamEncoder::set_write_callback(WriteCallback callback) {
  if (!settable()) return false;
  // An empty callback is taken here without complaint and refused only by check_settings, with
  // INVALID_CALLBACK.
  write_callback_ = std::move(callback);
  return true;
}

bool StreamEncoder::set_metadata_callback(MetadataCallback callback) {
  if (!settable()) return false;
  metadata_callback_ = std::move(callback);
  return true;
}

// ---- state ----

const char* StreamEncoder::get_state_string() const {
  // A state recorded from a worker's decoder comes first, since that is the decoder that failed;
  // the verifier on the caller's thread is asked only when there is none.
  if (state_ == StreamEncoderState::VERIFY_DECODER_ERROR && run_ && run_->worker_verify_state)
    return name_of(StreamDecoderStateString, *run_->worker_verify_state);
  if (state_ == StreamEncoderState::VERIFY_DECODER_ERROR && run_ && run_->verifier.has_decoder())
    return name_of(StreamDecoderStateString, run_->verifier.decoder_state());
  return name_of(StreamEncoderStateString, state_);
}

StreamDecoderState StreamEncoder::get_verify_state() const {
  if (!settings_.verify || !run_) return StreamDecoderState::UNINITIALIZED;
  return run_->worker_verify_state ? *run_->worker_verify_state : run_->verifier.decoder_state();
}

// ---- init ----

StreamEncoderState StreamEncoder::init() {
  // Calling init again without a return to UNINITIALIZED replaces the current state, even an
  // error, with ALREADY_INITIALIZED.
  if (state_ != StreamEncoderState::UNINITIALIZED) return state_ = StreamEncoderState::ALREADY_INITIALIZED;
  state_ = StreamEncoderState::OK;
  finish_state_ = StreamEncoderState::UNINITIALIZED;
  finish_state_string_ = name_of(StreamEncoderStateString, finish_state_);
  state_ = check_settings();
  if (state_ != StreamEncoderState::OK) return state_;
  return start();
}

// The first check to fail decides the state, so the order shows to callers when several settings
// are bad. The checks also write to settings_: mid-side, precision, partition orders and effort
// can come out different from what was set.
StreamEncoderState StreamEncoder::check_settings() {
  using S = StreamEncoderState;
  EncoderSettings& s = settings_;
  missing_callback_ = first_missing_callback(
      {{"write callback", bool(write_callback_)}, {"metadata callback", bool(metadata_callback_)}});
  if (missing_callback_ != nullptr) return S::INVALID_CALLBACK;
  if (s.channels == 0 || s.channels > kMaxChannels) return S::INVALID_NUMBER_OF_CHANNELS;
  if (s.mid_side && s.channels != 2) return S::MID_SIDE_CHANNELS_MISMATCH;
  if (s.adaptive_mid_side && !s.mid_side) return S::ILLEGAL_MID_SIDE_FORCE;
  // Mid-side is switched off here rather than refused. This comes after both mid-side checks, so
  // they still judge the caller's own choice.
  if (s.bits_per_sample >= 32) s.mid_side = false;  // the side channel would need 33 bits
  if (s.bits_per_sample < kMinBitsPerSample || s.bits_per_sample > kMaxBitsPerSample) return S::INVALID_BITS_PER_SAMPLE;
  if (!valid_sample_rate(s.sample_rate)) return S::INVALID_SAMPLE_RATE;
  if (s.blocksize < kMinBlockSize || s.blocksize > kMaxBlockSize) return S::INVALID_BLOCK_SIZE;
  if (s.max_lpc_order > kMaxLpcOrder) return S::INVALID_MAX_LPC_ORDER;
  // The predictor needs as many earlier samples as its order, so order 12 calls for a block of at
  // least 12.
  if (s.blocksize < s.max_lpc_order) return S::BLOCK_SIZE_TOO_SMALL_FOR_LPC_ORDER;
  // Zero asks for the automatic choice, which depends on the sample width and block size checked
  // above: 16 bits and 4096 samples give 12.
  if (s.qlp_coeff_precision == 0) {
    s.qlp_coeff_precision = automatic_qlp_coeff_precision(s.bits_per_sample, s.blocksize);
  } else if (s.qlp_coeff_precision < kMinQlpCoeffPrecision || s.qlp_coeff_precision > kMaxQlpCoeffPrecision) {
    return S::INVALID_QLP_COEFF_PRECISION;
  }
  // This runs before the partition order is capped below, so an order beyond the subset's limit is
  // refused instead of being quietly lowered.
  if (s.streamable_subset &&
      (!is_one_of(kSubsetBlockSizes, s.blocksize) || !is_one_of(kSubsetSampleRates, s.sample_rate) ||
       !is_one_of(kSubsetBitsPerSample, s.bits_per_sample) || s.max_partition_order > kSubsetMaxRicePartitionOrder))
    return S::NOT_STREAMABLE;
  // The maximum is capped first and the minimum then held to the result, which keeps minimum <=
  // maximum: a minimum of 8 with a maximum of 6 becomes 6.
  s.max_partition_order = std::min(s.max_partition_order, kMaxRicePartitionOrder);
  s.min_partition_order = std::min(s.min_partition_order, s.max_partition_order);
  s.extra_effort = std::min(s.extra_effort, kMaxExtraEffort);
  if (!metadata_acceptable()) return S::INVALID_METADATA;
  return S::OK;
}

bool StreamEncoder::metadata_acceptable() const {
  bool seen_seek_table = false;
  bool seen_comment = false;
  // Pictures are gathered here because some rules can only be judged over all of them together,
  // once the loop is done.
  std::vector<const Picture*> pictures;
  for (const StreamMetadata* block : metadata_) {
    // The type must be known to match the contents before the std::get calls below, which would
    // throw on a mismatch.
    if (block == nullptr || !metadata_detail::contents_match_type(*block)) return false;
    switch (block->type) {
      case MetadataType::STREAMINFO:
        return false;  // the encoder writes its own
      case MetadataType::SEEKTABLE:
        if (seen_seek_table || !legal_seek_points(std::get<SeekTable>(block->data))) return false;
        seen_seek_table = true;
        break;
      case MetadataType::VORBIS_COMMENT:
        if (seen_comment) return false;
        seen_comment = true;
        break;
      case MetadataType::CUESHEET: {
        const auto& sheet = std::get<CueSheet>(block->data);
        // The sheet is judged by the is_cd flag it carries itself.
        if (!legal_cue_sheet(sheet, sheet.is_cd)) return false;
        break;
      }
      case MetadataType::PICTURE: {
        const auto& picture = std::get<Picture>(block->data);
        // Running out of memory while noting the picture counts as a refusal too, so init then
        // reports INVALID_METADATA.
        if (!legal_picture(picture) || !allocating([&] { pictures.push_back(&picture); })) return false;
        break;
      }
      default:
        break;
    }
    // A block that would not read back as written is refused before anything is written.
    if (!length_matches_contents(*block) || !metadata_length_fits(written_contents_length(*block))) return false;
  }
  return legal_picture_set(pictures);
}

}  // namespace velk
