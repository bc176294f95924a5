// Entry points of the encode driver: one input file into one encoded file. Each has printed its
// own messages and removed any partial output when it returns.
//
// input: the open input, positioned after the look-ahead bytes; the driver owns it from here.
// input_size: its size in bytes, -1 when unknown. output_name: "-" for standard output.
// lookahead: the bytes already read from the input (up to 12).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/options.h"
#include "common/owned_file.h"

namespace velk::encode {

struct EncodeResult {
  int status = 1;  // 0 success, 1 failure
  // False also after a success on an input that ended before the samples its header
  // announced: what was missing is not in the output, so the input must stay.
  bool input_deletable = false;
  // Only part of the input was asked for (--skip, --until): the input stays whatever the
  // result.
  bool excerpt = false;
  // The input holds sound data that was not read (a second data chunk): it stays, with a note.
  bool not_all_read = false;
  // Sector alignment: the samples carried in from the files before are not in this output
  // but carried on with this file's to the next one.
  bool carry_in_kept = false;
};

EncodeResult encode_from_wave(program::OwnedFile input, std::int64_t input_size, const std::string& input_name,
                              const std::string& output_name, std::span<const std::uint8_t> lookahead,
                              program::EncodeOptions options);
EncodeResult encode_from_aiff(program::OwnedFile input, std::int64_t input_size, const std::string& input_name,
                              const std::string& output_name, std::span<const std::uint8_t> lookahead,
                              program::EncodeOptions options);
// A VELK stream, decoded and encoded again; lookahead holds its first bytes.
EncodeResult encode_from_velk(program::OwnedFile input, std::int64_t input_size, const std::string& input_name,
                              const std::string& output_name, std::span<const std::uint8_t> lookahead,
                              program::EncodeOptions options);
EncodeResult encode_from_raw(program::OwnedFile input, std::int64_t input_size, const std::string& input_name,
                             const std::string& output_name, std::span<const std::uint8_t> lookahead,
                             program::EncodeOptions options);

}  // namespace velk::encode
