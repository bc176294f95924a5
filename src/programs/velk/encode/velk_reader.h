// A VELK stream as encoder input: decoded, checked against its MD5 signature, and handed to
// the data handler as PCM bytes, so that it is encoded again with new settings.
#pragma once

#include "encode/byte_source.h"
#include "encode/input_report.h"
#include "encode/kept_blocks.h"
#include "encode/pcm_reader.h"

namespace velk::encode {

// Decodes the stream in `input` (from its first byte, the stream marker), keeps its tags, cue
// sheet and other blocks (all but its seek table and padding) in `kept` before the sound data
// begins, and calls `on_data` once with the decoded samples: little-endian, signed, in whole
// bytes, a width between whole bytes left-justified as the padding bits of the format say. Everything the handler
// leaves is decoded too, so that the signature covers the whole stream. True when the handler succeeded and the audio
// matched the signature (or the stream has none). A damaged frame, a signature mismatch or a stream the encoder cannot
// take fails with a message.
[[nodiscard]] bool read_velk(ByteSource& input, const PcmInputOptions& options, InputReport& report, KeptBlocks& kept,
                             const DataSectionHandler& on_data);

}  // namespace velk::encode
