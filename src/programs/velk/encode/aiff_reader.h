// The AIFF walk: from byte 12 of the file (after "FORM", its size and "AIFF", or "AIFC" for
// AIFF-C of the uncompressed types "NONE" and "sowt") through every chunk, handing the sound
// data of the SSND chunk to the data handler.
#pragma once

#include "encode/byte_source.h"
#include "encode/input_report.h"
#include "encode/pcm_reader.h"

namespace velk::encode {

// True when the walk reached the end of the input after handing one SSND chunk to `on_data`
// (called exactly once, after a valid COMM chunk). Every failure, including an input without
// sound data, is reported once through `report`.
[[nodiscard]] bool read_aiff(ByteSource& source, const PcmInputOptions& options, InputReport& report,
                             const DataSectionHandler& on_data);

}  // namespace velk::encode
