// velk-tag's help, version line and usage errors.
#pragma once

namespace velk::tag {

void print_tag_help();
void print_tag_version();

// "ERROR: ..." on standard error (verbosity 1 and up). Returns false, so that a check can hand
// it on.
[[nodiscard]] bool refuse_tag_usage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The hint to the help that ends a usage error.
void print_tag_usage_hint();

}  // namespace velk::tag
