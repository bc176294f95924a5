// A source of the library layer probe.
#include "common/console.h"
