// A source of the layer probe_up.
#include "probe_down/probe.h"
