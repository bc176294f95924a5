// The decoder using the encoder's public header, and through it the encoder's settings.
#include "velk/stream_decoder.h"
#include <velk/stream_encoder.h>
