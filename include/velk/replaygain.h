// ReplayGain for the program: measuring titles and an album from integer samples (ReplayGain),
// the four tags in a VORBIS_COMMENT block, and the scale factor a decoder applies.
//
// Tags: REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK, REPLAYGAIN_ALBUM_GAIN and
// REPLAYGAIN_ALBUM_PEAK, gains written as "%+2.2f dB" and peaks as "%1.8f", always with "." as
// the decimal separator, whatever the locale. A peak is the largest absolute sample divided by
// 2^(bits per sample - 1), so full scale is 1.0.
//
// The error texts are static; null means success.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "velk/format.h"
#include "velk/gain_analysis.h"

namespace velk {

inline constexpr const char* kReplayGainTrackGain = "REPLAYGAIN_TRACK_GAIN";
inline constexpr const char* kReplayGainTrackPeak = "REPLAYGAIN_TRACK_PEAK";
inline constexpr const char* kReplayGainAlbumGain = "REPLAYGAIN_ALBUM_GAIN";
inline constexpr const char* kReplayGainAlbumPeak = "REPLAYGAIN_ALBUM_PEAK";

// A stored gain beyond this many dB either way is not believed (treated as missing).
inline constexpr double kReplayGainMaxStoredGain = 64.0;

// True for the rates the analysis has filters for: 8000, 11025, 12000, 16000, 22050, 24000,
// 32000, 44100 and 48000 Hz.
[[nodiscard]] bool replaygain_rate_is_valid(std::uint32_t sample_rate);

struct ReplayGainResult {
  float gain = 0.0f;  // dB, or kGainAnalysisNoWindows
  float peak = 0.0f;  // 1.0 is full scale
};

// Why begin_title() refused a title.
enum class ReplayGainTitleStatus : unsigned { OK = 0, INVALID_SAMPLE_RATE = 1, SAMPLE_RATE_DIFFERS = 2 };
inline constexpr std::array<const char*, 3> ReplayGainTitleStatusString = {
    "VELK__REPLAYGAIN_TITLE_OK",
    "VELK__REPLAYGAIN_TITLE_INVALID_SAMPLE_RATE",
    "VELK__REPLAYGAIN_TITLE_SAMPLE_RATE_DIFFERS",
};

// The measurement of one album (one run of the encoder), title by title. One object per album;
// objects are independent of each other.
//
// Usage: begin_title() with each title's rate before its first samples, analyze() for every
// block of samples, then title_result() for a title that is done or discard_title() for one
// that failed; album_result() after the last title. init() starts a new album at a given rate
// explicitly; begin_title() does that itself for the first title kept. The object holds its
// buffers inside (about 110 KiB) and never allocates.
class ReplayGain {
 public:
  ReplayGain();

  // Clears both peaks and the analysis and selects the rate. False for a rate without filters.
  [[nodiscard]] bool init(std::uint32_t sample_rate);

  // Readies a title at this rate, dropping whatever was analysed since the last title result.
  // Until a title has been kept (title_result()), the album starts over at this rate; after
  // that every title must have the album's rate, since one album gain needs one set of filters.
  [[nodiscard]] ReplayGainTitleStatus begin_title(std::uint32_t sample_rate);

  // Adds `samples` samples of channels[0] (and of channels[1] when stereo) at bits_per_sample
  // (1 to 32), converted to the analysis' 16-bit scale, and tracks the peak. False, changing
  // nothing, before init() or begin_title(), for a width out of range or too few channels.
  [[nodiscard]] bool analyze(std::span<const std::int32_t* const> channels, bool stereo, unsigned bits_per_sample,
                             std::size_t samples);

  // The title's gain and peak; the title then counts in the album, and the next one starts.
  ReplayGainResult title_result();

  // Forgets the title being analysed, windows and peak: the album is as before it.
  void discard_title();

  // The album's gain and peak over every title kept; the album peak then starts again at 0.
  ReplayGainResult album_result();

  bool is_initialized() const { return analysis_.is_initialized(); }
  std::uint32_t sample_rate() const { return analysis_.sample_rate(); }

 private:
  static constexpr std::size_t kPiece = 2048;  // samples handed to the analysis at a time

  GainAnalysis analysis_;
  double title_peak_ = 0.0;
  double album_peak_ = 0.0;  // of the titles kept
  bool title_kept_ = false;  // since the last init()
  std::array<float, kPiece> left_{};
  std::array<float, kPiece> right_{};
};

// ---- A finished file measured ------------------------------------------------------------

// Decodes the named VELK file (native, without checking its MD5 signature) and measures it as
// the next title of `album`: `result` is its title result, and the title counts in the album as
// any title does. The stream must have one or two channels at a rate with filters, the rate of
// the album's earlier titles, and frames that agree with its STREAMINFO. Null on success, else
// "memory allocation error", "initializing decoder" (the file cannot be opened, or is not a
// stream) or "decoding file" (damage, a frame that disagrees, a rate or channel count the
// analysis cannot take); after a failure the album is as it was before the call and `result`
// is untouched.
[[nodiscard]] const char* replaygain_analyze_file(ReplayGain& album, const std::string& filename,
                                                  ReplayGainResult& result);
// The same for one file alone: its own album of one title.
[[nodiscard]] const char* replaygain_analyze_file(const std::string& filename, ReplayGainResult& result);

// ---- Tags in a VORBIS_COMMENT block -------------------------------------------------------

// Replaces the block's REPLAYGAIN_TRACK_GAIN and REPLAYGAIN_TRACK_PEAK comments (every one,
// whatever the case of its name) with new ones at the end of the list, peak before gain. Null
// on success, else "memory allocation error" (or "not a VORBIS_COMMENT block"); after a failure
// the block may have lost its old tags.
const char* replaygain_store_title(StreamMetadata& block, float gain, float peak);
// The same with the ALBUM names.
const char* replaygain_store_album(StreamMetadata& block, float gain, float peak);
// Title first, then album; the first error text, else null.
const char* replaygain_store_all(StreamMetadata& block, float title_gain, float title_peak, float album_gain,
                                 float album_peak);

// ---- Tags in a finished file ------------------------------------------------------------

// Replaces the title tags in the first VORBIS_COMMENT block of the named VELK file, native or
// in Ogg (adding one, with the default vendor string, after its last block when it has none)
// and writes the metadata back through a MetadataChain, which holds the file's lock from the
// read to the write: in place when the file's padding has room (which the encoder's reserve
// for these tags gives) and the bytes that change lie within one page, otherwise, and always
// for Ogg, by rewriting the whole file. A file without the owner-write bit gets it for the
// write and has its mode back afterwards, whether the write succeeded or not; with
// preserve_file_stats it keeps its times as well. Null on success, else "memory allocation
// error" or the chain's status name; the file is untouched when the tags could not be made.
const char* replaygain_store_title_in_file(const std::string& filename, float gain, float peak,
                                           bool preserve_file_stats);
// The same with the ALBUM names.
const char* replaygain_store_album_in_file(const std::string& filename, float gain, float peak,
                                           bool preserve_file_stats);
// Title and album tags in one write.
const char* replaygain_store_all_in_file(const std::string& filename, float title_gain, float title_peak,
                                         float album_gain, float album_peak, bool preserve_file_stats);

// Reads the gain (dB) and peak of the title, or of the album when `album`, from the first
// comments of those names. False, leaving gain and peak alone, when either is missing, has no
// number at the start of its value, is not finite, or the gain is beyond
// +-kReplayGainMaxStoredGain dB.
[[nodiscard]] bool replaygain_read_gain(const StreamMetadata& block, bool album, double& gain, double& peak);

// The linear factor for a gain and preamp in dB, as a 32-bit float; with prevent_clipping and
// a positive peak, no more than 1 / peak.
double replaygain_scale_factor(double peak, double gain, double preamp, bool prevent_clipping);

}  // namespace velk
