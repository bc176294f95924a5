// The chain's status for a status of the shared file routines.
#pragma once

#include "metadata/stream_io.h"
#include "velk/metadata_chain.h"

namespace velk::metadata_detail {

// Value for value up to MEMORY_ALLOCATION_ERROR; anything else is INTERNAL_ERROR.
constexpr MetadataChainStatus chain_status_of(IoStatus status) {
  const auto value = static_cast<unsigned>(status);
  return value <= static_cast<unsigned>(IoStatus::MEMORY_ALLOCATION_ERROR) ? static_cast<MetadataChainStatus>(value)
                                                                           : MetadataChainStatus::INTERNAL_ERROR;
}

}  // namespace velk::metadata_detail
