// The metadata blocks an encoded file opens with, after the STREAMINFO the encoder writes
// itself: the seek table template, the cue sheet, the tag block and the padding, with the
// blocks a VELK stream given as input passes on.
#pragma once

#include "common/options.h"
#include "encode/encode_context.h"

namespace velk::encode {

// Reads the --cuesheet file, fills the context's seek table template from the -S texts (a
// point every 10 seconds without any) and the cue sheet's index points (unless
// --no-cued-seekpoints), and builds its metadata list: the template when it holds points, the
// cue sheet (imported, or kept from a VELK input), the tag block (the shared one, or the
// input's tags with the shared block's comments after them), the run's pictures, the other
// blocks kept from the input (APPLICATION, PICTURE, unknown types), and a PADDING block when
// padding is above 0. False after printing why.
[[nodiscard]] bool build_encode_metadata(EncodeContext& context, const program::EncodeOptions& options);

}  // namespace velk::encode
