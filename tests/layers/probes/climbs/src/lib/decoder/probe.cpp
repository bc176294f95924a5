// The decoder reaching the encoder's private headers by climbing out of its folder.
#include "../encoder/wrap.h"
