// What a simple iterator keeps of its file's status to give back after an edit.
#pragma once

#include "metadata/file_stats.h"
#include "velk/metadata_simple_iterator.h"

namespace velk {

struct MetadataSimpleIterator::SavedStats {
  metadata_detail::FileStats stats;
};

}  // namespace velk
