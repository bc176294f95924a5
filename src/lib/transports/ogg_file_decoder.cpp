// The OggFileDecoder: the shared file layer over the seekable decoder of Ogg input.
#include "velk/ogg_file_decoder.h"

#include "decoder/file_decoding_impl.h"

namespace velk {

template class FileDecoding<OggFileDecoderTraits>;

}  // namespace velk
