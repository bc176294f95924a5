/*
 * Checks, before an album is encoded, that its inputs share one sample rate and one channel count.
 * For each named input the file is opened and its kind detected; the format then comes from the
 * options for raw samples, from fixed header bytes for VELK, or from a chunk walk for WAVE and
 * AIFF. The main loop compares it with the first acceptable format and carries on after a misfit,
 * so one run reports them all.
 */
#include "cli/album_check.h"

#include <cstdio>
#include <optional>
#include <string>

#include "cli/input_format.h"
#include "encode/aiff_reader.h"
#include "encode/byte_source.h"
#include "encode/input_report.h"
#include "encode/wave_reader.h"
#include "common/console.h"
#include "common/input_file.h"
#include "common/owned_file.h"
#include "velk/format.h"
#include "velk/replaygain.h"

namespace velk::cli {

namespace {

// The pair that must match across the album. The defaulted comparison covers every field, so a
// field added here would also have to match.
struct AlbumFormat {
  unsigned channels = 0;
  std::uint32_t sample_rate = 0;
  bool operator==(const AlbumFormat&) const = default;
};

// Bytes shorter than the text are no match, so a short or empty lookahead needs no check by the
// caller.
bool begins_with(std::span<const std::uint8_t> bytes, const char* text) {
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    if (i >= bytes.size() || bytes[i] != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

// The rate and channels of a VELK stream: STREAMINFO comes first, right after the marker.
std::optional<AlbumFormat> velk_format(std::FILE* file) {
  std::uint8_t bytes[26];
  // Seeks to the start because detection has already been given this handle. A file of fewer than
  // 26 bytes yields no format.
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
    return std::nullopt;
  }
  if ((bytes[4] & 0x7F) != 0) return std::nullopt;  // the first block is not STREAMINFO
  // The rate is 20 bits over three bytes, and the next three bits hold the channels less one.
  // Bytes 0x0A, 0xC4, 0x42 give 0xA000 + 0xC40 + 4 = 44100 Hz, and (0x42 >> 1) & 7 = 1 means 2
  // channels.
  const std::uint32_t rate = std::uint32_t{bytes[18]} << 12 | std::uint32_t{bytes[19]} << 4 | bytes[20] >> 4;
  return AlbumFormat{((bytes[20] >> 1) & 0x07u) + 1, rate};
}

// The rate and channels of a WAVE or AIFF file, from a walk that stops at the sound data.
std::optional<AlbumFormat> pcm_format(std::FILE* file, InputFormat format, std::span<const std::uint8_t> lookahead,
                                      const program::ProgramOptions& options, const std::string& name) {
  std::optional<AlbumFormat> found;
  // Returning false ends the walk once the format is copied. If the walk fails before the sound
  // data, the handler is not reached and found stays empty.
  const encode::DataSectionHandler stop = [&found](encode::ByteSource&, const encode::PcmFormat& pcm,
                                                   std::optional<std::uint64_t>, unsigned) {
    found = AlbumFormat{pcm.channels, pcm.sample_rate};
    return false;
  };
  encode::ByteSource source(file);
  // The empty callback drops the messages of this trial walk.
  encode::InputReport quiet(name, [](int, std::string_view) {});
  encode::PcmInputOptions walk;
  walk.rf64 = begins_with(lookahead, "RF64") || begins_with(lookahead, "BW64");
  // The form type sits at byte 8, and the length is tested first because subspan(8) on fewer than
  // 8 bytes is undefined.
  walk.aifc = lookahead.size() >= 12 && begins_with(lookahead.subspan(8), "AIFC");
  walk.channel_map_none = options.channel_map_none;
  if (format == InputFormat::WAVE) {
    (void)encode::read_wave(source, walk, quiet, stop);  // stopped on purpose at the data
  } else {
    (void)encode::read_aiff(source, walk, quiet, stop);
  }
  return found;
}

std::optional<AlbumFormat> format_of(const std::string& name, const program::ProgramOptions& options) {
  int error = 0;
  const program::OwnedFile file = program::open_input_file(name, error);
  if (!file) return std::nullopt;
  const DetectedInput detected = detect_input_format(file.get(), name, options.force_raw_format);
  switch (detected.format) {
    case InputFormat::RAW:
      // Raw samples carry no header, so both values must come from the options; without either one
      // the file is left out of the comparison.
      if (!options.raw_channels || !options.raw_sample_rate) return std::nullopt;
      return AlbumFormat{static_cast<unsigned>(*options.raw_channels),
                         static_cast<std::uint32_t>(*options.raw_sample_rate)};
    case InputFormat::VELK:
      return velk_format(file.get());
    case InputFormat::WAVE:
    case InputFormat::AIFF:
      return pcm_format(file.get(), detected.format, detected.lookahead_bytes(), options, name);
  }
  return std::nullopt;
}

}  // namespace

bool album_inputs_agree(const program::ProgramOptions& options) {
  std::optional<AlbumFormat> album;
  std::string album_name;
  bool agree = true;
  for (const std::string& name : options.file_names) {
    if (name == "-") continue;
    const std::optional<AlbumFormat> format = format_of(name, options);
    if (!format) continue;
    const std::string_view base = program::base_name_of(name);
    // Channels and rate are tested before the album format is chosen, so a refused file does not
    // become the one the others are measured against.
    if (format->channels < 1 || format->channels > 2) {
      program::file_message(program::MessageKind::ERROR, base, ", number of channels (%u) must be 1 or 2 for %s\n",
                            format->channels, "--replay-gain");
      agree = false;
    } else if (!replaygain_rate_is_valid(format->sample_rate)) {
      program::file_message(program::MessageKind::ERROR, base, ", invalid sample rate (%u) for %s\n",
                            format->sample_rate, "--replay-gain");
      agree = false;
    } else if (!album) {
      album = format;
      album_name = base;
    } else if (*format != *album) {
      program::file_message(program::MessageKind::ERROR, base,
                            ", %u Hz with %u channel%s differs from the %u Hz with %u channel%s of %s; "
                            "--replay-gain needs one rate and one channel count for the album\n",
                            format->sample_rate, format->channels, format->channels == 1 ? "" : "s", album->sample_rate,
                            album->channels, album->channels == 1 ? "" : "s", album_name.c_str());
      agree = false;
    }
  }
  if (!agree) program::level_print(stderr, 1, "ERROR: --replay-gain: no file was encoded\n");
  return agree;
}

}  // namespace velk::cli
