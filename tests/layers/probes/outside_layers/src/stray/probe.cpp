// A folder of src/ that no layer of the table claims would escape every rule.
#include "encoder/lpc.h"
