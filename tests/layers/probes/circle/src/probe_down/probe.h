// A source of the layer probe_down.
#include "probe_up/probe.h"
