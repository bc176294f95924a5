// ReplayGain while encoding: a file joins the run's album as a title when it reaches the
// encoder, and every block of samples it encodes is measured.
#pragma once

#include <cstdint>
#include <span>

#include "encode/encode_context.h"
#include "encode/pcm_format.h"

namespace velk::encode {

// Checks the input's format for --replay-gain and readies its title in `album` (the run's,
// null when it could not be made). False after printing why; nothing is measured then.
[[nodiscard]] bool begin_replaygain_title(EncodeContext& context, ReplayGain* album, const PcmFormat& format);

// Measures a block of the title begun. An analysis failure only warns, once per file: the
// encoding goes on.
void measure_replaygain(EncodeContext& context, std::span<const std::int32_t* const> channels, std::uint32_t samples);

}  // namespace velk::encode
