// Compiled with the decoder's view of the tree: the encoder's private headers are not in it,
// so this include must fail.
#include "encoder/lpc.h"
