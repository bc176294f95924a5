// The compression levels of the velk program as EncoderSettings: encoder_preset(5) codes what
// `velk -5` codes, and encoder_preset(8, 2) what `velk -8 -x 2` codes, byte for byte, once the
// record is given the input's format.
//
// A preset is coding settings only. The record's channels, bits_per_sample and sample_rate keep
// their defaults and are the client's to set from its input, through set_input_format() below,
// which also drops the stereo choices for input that is not two channels, as velk does (the
// encoder refuses mid-side for any other count); verify is off and the streamable subset on, as
// in the program. What the program writes around the frames is not part of it: velk adds a seek
// table (a point every 10 seconds) and 4096 bytes of padding by default, and the encoder layers
// write only the metadata they are given (and an empty VORBIS_COMMENT block with the vendor
// string). `velk --no-seektable -P 0 -N` gives the same file as a FileEncoder with
// encoder_preset(N) and no metadata.
#pragma once

#include <optional>

#include "velk/encoder_settings.h"

namespace velk {

// -0 is the fastest, -8 the strongest; velk codes at -5 when no level is given.
inline constexpr unsigned kHighestEncoderPreset = 8;
inline constexpr unsigned kDefaultEncoderPreset = 5;

// The settings of level 0 to kHighestEncoderPreset with extra effort 0 to kMaxExtraEffort (see
// stream_encoder.h, the program's -x): the defaults, the level's fields and its block size.
// nullopt for a level or an effort outside those ranges.
[[nodiscard]] std::optional<EncoderSettings> encoder_preset(unsigned level, unsigned extra = 0);

// Sets exactly the nine fields a level covers (the searches, stereo decorrelation, LPC order
// and precision, partition orders), as the program's -N does; every other field stays, the
// block size too. Nothing changes for a level above kHighestEncoderPreset.
void apply_encoder_preset(EncoderSettings& settings, unsigned level);

// The block size used when none is given: 1152 for fixed predictors alone, 4608 with LPC.
unsigned default_blocksize(const EncoderSettings& settings);

// Gives settings the input's format: its channels, width and rate, and no mid-side unless there
// are two channels.
void set_input_format(EncoderSettings& settings, unsigned channels, unsigned bits_per_sample, unsigned sample_rate);

}  // namespace velk
