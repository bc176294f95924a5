// Walking the units of an Ogg file with their roles.
#include "transports/ogg_page_loop.h"

#include <cstdio>

namespace velk {

MetadataChainStatus walk_ogg_pages(const MetadataIoCallbacks& source, HeaderPages& pages, const PageLoopVisit& visit) {
  if (!source.read || !source.seek) return MetadataChainStatus::INVALID_CALLBACKS;
  // The walk starts from byte 0 wherever the source stands, so a caller need not rewind.
  if (!source.seek(0, SEEK_SET)) return MetadataChainStatus::SEEK_ERROR;
  PageWalk walk(source.read);
  for (;;) {
    PageWalk::Unit unit;
    switch (walk.next(unit)) {
      case PageWalk::Step::UNIT:
        break;
      case PageWalk::Step::END:
        if (!pages.found()) return MetadataChainStatus::NOT_A_VELK_FILE;
        return pages.headers_ended() ? MetadataChainStatus::OK : MetadataChainStatus::BAD_METADATA;
      case PageWalk::Step::READ_ERROR:
        return MetadataChainStatus::READ_ERROR;
      case PageWalk::Step::NO_MEMORY:
        return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
    }
    HeaderPages::Role role = HeaderPages::Role::OTHER;
    if (unit.is_page) {
      // The page is taken in before the visitor runs, so the visitor finds headers_ended() and the
      // other answers of `pages` already covering it.
      const MetadataChainStatus status = pages.take(OggPageView{unit.bytes}, role);
      if (status != MetadataChainStatus::OK) return status;
    }
    // Stopping counts as success, even before the headers have ended; a visitor that stops on an
    // error must keep the error itself.
    if (visit(unit, role) == PageLoopStep::STOP) return MetadataChainStatus::OK;
  }
}

}  // namespace velk
