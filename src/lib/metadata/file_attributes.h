// What a whole-file rewrite gives the new file of the old one besides its bytes: owner,
// extended attributes and permission bits.
#pragma once

#include <sys/stat.h>

#include "metadata/stream_io.h"

namespace velk::metadata_detail {

// Gives `target` the owner, the extended attributes and the permission bits of `source` (as
// `original` describes it), in that order: a new owner clears set-id bits and capabilities,
// which the later steps give back. The user.* attributes and access lists must all arrive;
// the trusted.* and security.* ones and any other system.* ones where the caller may set them
// (a source whose file system keeps no attributes has none to give). ATTRIBUTES_NOT_KEPT when
// something that must arrive cannot: the new file would then differ from the old one in who
// may do what with it.
[[nodiscard]] IoStatus copy_file_attributes(int source, int target, const struct stat& original);

}  // namespace velk::metadata_detail
