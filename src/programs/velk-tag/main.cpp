/*
 * Passes the command line to velk_tag_main and returns its result.
 */
#include "tag/tag_program.h"

int main(int argc, char** argv) { return velk::tag::velk_tag_main(argc, argv); }
