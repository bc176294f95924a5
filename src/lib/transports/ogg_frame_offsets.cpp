// Where the frames of the VELK stream of an Ogg file begin.
#include <cstdio>
#include <memory>
#include <string>

#include "format/allocation.h"
#include "metadata/stream_io.h"
#include "transports/ogg_page_loop.h"
#include "velk/ogg_metadata.h"

namespace velk {

MetadataChainStatus ogg_frame_offsets(std::string_view filename, std::vector<std::uint64_t>& offsets) {
  offsets.clear();
  std::string name;
  if (!allocating([&] { name.assign(filename); })) return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(name.c_str(), "rb"));
  if (!file) return MetadataChainStatus::ERROR_OPENING_FILE;
  HeaderPages pages([](std::span<const std::uint8_t>) { return MetadataChainStatus::OK; });
  // The file offset that counts as 0: where the first page after the header pages begins, or
  // would begin were the audio sharing the last header page on a page of its own.
  std::uint64_t base = 0;
  bool failed = false;
  const auto packets_beginning = [&](const OggPageView& page, std::size_t from, std::uint64_t at) {
    const std::span<const std::uint8_t> lacing = page.lacing();
    bool beginning = from > 0 || !page.continued();
    for (std::size_t i = from; i < lacing.size() && !failed; ++i) {
      // The empty packet that ends a stream is no frame.
      if (beginning && lacing[i] != 0) failed = !allocating([&] { offsets.push_back(at); });
      beginning = lacing[i] < 255;
    }
  };
  const MetadataChainStatus status = walk_ogg_pages(
      metadata_detail::file_callbacks(file.get()), pages, [&](const PageWalk::Unit& unit, HeaderPages::Role role) {
        const OggPageView page{unit.bytes};
        if (role == HeaderPages::Role::AUDIO) {
          packets_beginning(page, 0, unit.offset - base);
        } else if (role != HeaderPages::Role::OTHER && pages.headers_ended()) {
          const std::size_t tail = pages.tail_at();
          std::size_t body = 0;
          for (std::size_t i = 0; i < tail; ++i) body += page.lacing()[i];
          // The tail's page: a header, its lacing values and the rest of the body.
          const std::uint64_t tail_length =
              kOggPageHeaderBytes + (page.lacing().size() - tail) + page.body().size() - body;
          const std::uint64_t end = unit.offset + unit.bytes.size();
          if (tail < page.lacing().size()) {
            base = end - tail_length;
            packets_beginning(page, tail, 0);
          } else {
            base = end;
          }
        }
        return failed ? PageLoopStep::STOP : PageLoopStep::GO_ON;
      });
  if (failed) return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
  return status;
}

}  // namespace velk
