// The texts the program documents itself with, all to standard output whatever the
// verbosity: the version line (-v), the short usage (no file names), the help (-h) and the
// explanation (-H).
#pragma once

namespace velk::cli {

void print_version();
void print_banner();
void print_usage();
void print_short_usage();
void print_help();
void print_explanation();

}  // namespace velk::cli
