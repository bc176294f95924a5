// A public header is installed alone: it cannot include a layer's private header.
#include "velk/format.h"
#include "format/crc.h"
