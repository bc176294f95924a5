// A run of velk-tag: every file through the operations, with the ReplayGain of the album
// measured first when --gain asks for it.
#pragma once

#include "tag/tag_options.h"

namespace velk::tag {

// 0 when every file succeeded, 1 otherwise.
[[nodiscard]] int run_tag_operations(const TagOptions& options);

}  // namespace velk::tag
