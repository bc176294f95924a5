// The metadata blocks an encoded file opens with, after the STREAMINFO the encoder writes
// itself: the seek table template, the tag block and the padding, with the blocks a VELK
// stream given as input passes on.
#pragma once

#include "program/options.h"
#include "encode/encode_context.h"

namespace velk::encode {

// Fills the context's seek table template from the -S texts (a point every 10 seconds
// without any) and builds its metadata list: the template when it holds points, the cue
// sheet kept from a VELK input, the tag block (the shared one, or the input's tags with the
// shared block's comments added), the APPLICATION blocks kept from the input, and a PADDING
// block when padding is above 0. False after printing why.
[[nodiscard]] bool build_encode_metadata(EncodeContext& context, const program::EncodeOptions& options);

}  // namespace velk::encode
