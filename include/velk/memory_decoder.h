// decode_from_memory: a whole stream held in memory decoded in one call, with everything the
// decoder reported. For callers that have the bytes already (tests, tools, small files); a
// StreamDecoder with callbacks does the same for a stream that arrives in pieces.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "velk/format.h"
#include "velk/stream_decoder.h"

namespace velk {

struct DecodedStream {
  // Decoded to the end of the stream: no abort, nothing unparseable, memory sufficed. Damaged
  // frames that were skipped show in `errors` only.
  bool completed = false;
  StreamDecoderState state = StreamDecoderState::UNINITIALIZED;  // where the decoder stopped
  std::optional<StreamInfo> stream_info;
  std::vector<StreamMetadata> blocks;  // every metadata block after STREAMINFO, in order
  std::vector<StreamDecoderErrorStatus> errors;
  std::vector<std::vector<std::int32_t>> samples;  // one array per channel, every frame's samples
  // The MD5 signature of the samples against STREAMINFO's; none when the stream has no
  // signature (all zero) or no STREAMINFO.
  std::optional<bool> signature_matches;
};

// `on_frame` (optional) sees every decoded frame as it is delivered; its subframes' residual
// views are valid during the call only.
[[nodiscard]] DecodedStream decode_from_memory(std::span<const std::uint8_t> stream,
                                               const std::function<void(const Frame&)>& on_frame = {});

}  // namespace velk
