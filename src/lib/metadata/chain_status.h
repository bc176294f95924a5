// The chain's status for a status of the shared file routines.
#pragma once

#include "metadata/stream_io.h"
#include "velk/metadata_chain.h"

namespace velk::metadata_detail {

// Value for value up to MEMORY_ALLOCATION_ERROR; the edit-safety statuses by name; anything
// else is INTERNAL_ERROR.
constexpr MetadataChainStatus chain_status_of(IoStatus status) {
  const auto value = static_cast<unsigned>(status);
  if (value <= static_cast<unsigned>(IoStatus::MEMORY_ALLOCATION_ERROR)) return static_cast<MetadataChainStatus>(value);
  switch (status) {
    case IoStatus::FILE_CHANGED:
      return MetadataChainStatus::FILE_CHANGED;
    case IoStatus::FILE_LOCKED:
      return MetadataChainStatus::FILE_LOCKED;
    case IoStatus::MULTIPLE_LINKS:
      return MetadataChainStatus::MULTIPLE_LINKS;
    case IoStatus::ATTRIBUTES_NOT_KEPT:
      return MetadataChainStatus::ATTRIBUTES_NOT_KEPT;
    default:
      return MetadataChainStatus::INTERNAL_ERROR;
  }
}

}  // namespace velk::metadata_detail
