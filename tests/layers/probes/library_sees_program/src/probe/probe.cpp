// A source of the library layer probe.
#include "program/console.h"
