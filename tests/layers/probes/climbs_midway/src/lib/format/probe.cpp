// The bottom layer reaching a program's header through its own folder's name.
#include "format/../cli/help_texts.h"
