/*
 * Hands the command line to velk_main and returns its result.
 */
#include "cli/program.h"

int main(int argc, char** argv) { return velk::cli::velk_main(argc, argv); }
