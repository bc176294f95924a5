// The walk every Ogg metadata operation makes: each unit of the file in order with its role,
// the header pages of the VELK stream told apart on the way.
#pragma once

#include <functional>

#include "transports/header_pages.h"
#include "transports/page_walk.h"
#include "velk/metadata_callbacks.h"
#include "velk/metadata_chain.h"

namespace velk {

enum class PageLoopStep { GO_ON, STOP };
using PageLoopVisit = std::function<PageLoopStep(const PageWalk::Unit& unit, HeaderPages::Role role)>;

// From offset 0 of the source (read and seek): each unit to `visit`, bytes that are no page as
// OTHER. OK once visit says STOP, or at the end of the file when the stream's header packets
// were all found; NOT_A_VELK_FILE without such a stream, BAD_METADATA when its header pages
// end first, or the failure of reading or of the header pages.
[[nodiscard]] MetadataChainStatus walk_ogg_pages(const MetadataIoCallbacks& source, HeaderPages& pages,
                                                 const PageLoopVisit& visit);

}  // namespace velk
