// The FileDecoder: the shared file layer over the seekable decoder of the stream's own bytes.
#include "velk/file_decoder.h"

#include "decoder/file_decoding_impl.h"

namespace velk {

template class FileDecoding<FileDecoderTraits>;

}  // namespace velk
