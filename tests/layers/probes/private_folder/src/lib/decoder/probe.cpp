// The decoder including a private header of the encoder, which it does not see.
#include "format/crc.h"
#include "encoder/lpc.h"
