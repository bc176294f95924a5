// The RIFF WAVE walk: from byte 12 of the file (after "RIFF", its size and "WAVE", or "RF64"
// and "BW64" in place of "RIFF") through every sub-chunk, handing the sound data to the data
// handler. Every odd-sized chunk is followed by a pad byte.
#pragma once

#include "encode/byte_source.h"
#include "encode/input_report.h"
#include "encode/pcm_reader.h"

namespace velk::encode {

// True when the walk reached the end of the input after handing one "data" sub-chunk to
// `on_data` (called exactly once, after a valid "fmt " sub-chunk). Every failure, including
// an input without sound data, is reported once through `report`.
[[nodiscard]] bool read_wave(ByteSource& source, const PcmInputOptions& options, InputReport& report,
                             const DataSectionHandler& on_data);

}  // namespace velk::encode
