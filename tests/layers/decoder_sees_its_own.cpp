// The control of decoder_sees_encoder.cpp: the decoder's own and the format's private headers
// are in its view.
#include "decoder/stream_decoder_core.h"
#include "format/crc.h"
