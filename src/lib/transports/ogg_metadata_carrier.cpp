// Reading the metadata blocks of a VELK stream from its Ogg header packets, and writing a new
// file with other blocks.
#include <algorithm>
#include <array>
#include <cstdio>

#include "format/allocation.h"
#include "metadata/block_reader.h"
#include "metadata/block_writer.h"
#include "metadata/chain_status.h"
#include "transports/header_order.h"
#include "transports/header_pages.h"
#include "transports/header_paging.h"
#include "transports/ogg_page_loop.h"
#include "velk/metadata.h"
#include "velk/ogg_metadata.h"

namespace velk {

using metadata_detail::chain_status_of;

namespace {

constexpr std::uint8_t kLastBlockFlag = 0x80;

MetadataChainStatus parse_packet(std::span<const std::uint8_t> packet, std::unique_ptr<StreamMetadata>& block) {
  const unsigned type = packet[0] & 0x7Fu;
  if (type > kMaxMetadataTypeCode) return MetadataChainStatus::BAD_METADATA;
  block = block_new(static_cast<MetadataType>(type));
  if (block == nullptr) return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
  block->is_last = (packet[0] & kLastBlockFlag) != 0;
  // The length comes from the packet's size, so the length field in the block header plays no
  // part.
  block->length = static_cast<std::uint32_t>(packet.size() - metadata_detail::kBlockHeaderLength);
  return chain_status_of(
      metadata_detail::parse_block_contents(packet.subspan(metadata_detail::kBlockHeaderLength), *block));
}

// The block's bytes as a packet, marked last or not whatever its own flag says.
MetadataChainStatus packet_of(const StreamMetadata& block, bool last, std::vector<std::uint8_t>& packet) {
  packet.clear();
  // The callback can only answer yes or no, so this flag remembers that memory ran out; it is
  // tested before the writer's status to report that cause.
  bool stored = true;
  const metadata_detail::IoStatus status = metadata_detail::write_block(
      [&](std::span<const std::uint8_t> bytes) {
        stored = stored && allocating([&] { packet.insert(packet.end(), bytes.begin(), bytes.end()); });
        return stored;
      },
      block);
  if (!stored) return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
  if (status != metadata_detail::IoStatus::OK) return chain_status_of(status);
  // Only the top bit changes: type 4 comes out as 0x84 when last and 0x04 otherwise. write_file()
  // may reorder the blocks, so their own flags can't be used.
  packet[0] = static_cast<std::uint8_t>((packet[0] & 0x7F) | (last ? kLastBlockFlag : 0));
  return MetadataChainStatus::OK;
}

class OggMetadataCarrier final : public MetadataCarrier {
 public:
  bool carries(std::span<const std::uint8_t> first_bytes) const override {
    static constexpr std::array<std::uint8_t, 4> kCapture = {'O', 'g', 'g', 'S'};
    return first_bytes.size() >= kCapture.size() && std::equal(kCapture.begin(), kCapture.end(), first_bytes.begin());
  }

  MetadataChainStatus read_blocks(const MetadataIoCallbacks& source,
                                  std::vector<std::unique_ptr<StreamMetadata>>& blocks) const override;
  MetadataChainStatus write_file(std::span<const StreamMetadata* const> blocks, const MetadataIoCallbacks& source,
                                 const MetadataIoCallbacks::WriteCallback& sink) const override;
};

// The later header packets are parsed into `found` as the walk meets them, then STREAMINFO is put
// in front. `blocks` is emptied at once and filled only on success, so a failure leaves it empty.
MetadataChainStatus OggMetadataCarrier::read_blocks(const MetadataIoCallbacks& source,
                                                    std::vector<std::unique_ptr<StreamMetadata>>& blocks) const {
  blocks.clear();
  std::vector<std::unique_ptr<StreamMetadata>> found;
  HeaderPages pages([&](std::span<const std::uint8_t> packet) {
    std::unique_ptr<StreamMetadata> block;
    const MetadataChainStatus status = parse_packet(packet, block);
    if (status != MetadataChainStatus::OK) return status;
    return allocating([&] { found.push_back(std::move(block)); }) ? MetadataChainStatus::OK
                                                                  : MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
  });
  MetadataChainStatus status = walk_ogg_pages(source, pages, [&](const PageWalk::Unit&, HeaderPages::Role) {
    // Nothing after the header pages is needed.
    return pages.headers_ended() ? PageLoopStep::STOP : PageLoopStep::GO_ON;
  });
  if (status != MetadataChainStatus::OK) return status;
  // STREAMINFO as the first packet holds it.
  std::unique_ptr<StreamMetadata> info;
  // An OK walk means the headers have ended, so the first packet is complete. Skipping its 9
  // mapping bytes and the 4 of the marker leaves the 38 bytes of the STREAMINFO block out of 51.
  status = parse_packet(pages.first_packet().subspan(kOggMappingPrefixBytes + kStreamMarker.size()), info);
  if (status != MetadataChainStatus::OK) return status;
  if (!allocating([&] { found.insert(found.begin(), std::move(info)); })) {
    return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
  }
  blocks = std::move(found);
  return MetadataChainStatus::OK;
}

// Copies the source unit by unit to the sink, with newly paged header packets in place of the old
// ones; the stream's pages after them are copied renumbered. The sink may already have received
// part of a file when an error is returned.
MetadataChainStatus OggMetadataCarrier::write_file(std::span<const StreamMetadata* const> blocks,
                                                   const MetadataIoCallbacks& source,
                                                   const MetadataIoCallbacks::WriteCallback& sink) const {
  // STREAMINFO is not counted among the later headers, hence size() - 1; testing for empty first
  // keeps front() valid and the subtraction from wrapping.
  if (blocks.empty() || blocks.front()->type != MetadataType::STREAMINFO || blocks.size() - 1 > kOggMaxHeaderCount) {
    return MetadataChainStatus::ILLEGAL_INPUT;
  }
  // Points at the caller's blocks and owns none of them. The const_cast below only suits the
  // element type; packet_of() takes the blocks as const again.
  std::vector<StreamMetadata*> later;
  {
    std::vector<StreamMetadata*> given;
    if (!allocating([&] {
          for (const StreamMetadata* block : blocks.subspan(1)) given.push_back(const_cast<StreamMetadata*>(block));
        }) ||
        !order_comment_first(given, later)) {
      return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
    }
  }
  HeaderPages pages([](std::span<const std::uint8_t>) { return MetadataChainStatus::OK; });
  HeaderPaging paging;
  std::vector<std::uint8_t> packet;
  // The old header packets can span several pages, but the new ones go out together at the first
  // of them.
  bool later_written = false;
  // Unsigned arithmetic lets the numbers go down too: when 5 header pages become 2, the shift is
  // 2^32 - 3, and sequence number 5 wraps to 2.
  std::uint32_t shift = 0;  // added to the sequence number of every later page of the stream

  // The first packet: the mapping's bytes with the count made right, then STREAMINFO.
  const auto put_first = [&] {
    MetadataChainStatus status = packet_of(*blocks.front(), later.empty(), packet);
    if (status != MetadataChainStatus::OK) return status;
    std::array<std::uint8_t, kOggFirstPacketBytes> first{};
    std::copy_n(pages.first_packet().begin(), kOggMappingPrefixBytes + kStreamMarker.size(), first.begin());
    first[kOggHeaderCountAt] = static_cast<std::uint8_t>(later.size() >> 8);
    first[kOggHeaderCountAt + 1] = static_cast<std::uint8_t>(later.size());
    if (packet.size() != kOggStreamInfoBlockBytes) return MetadataChainStatus::ILLEGAL_INPUT;
    std::copy(packet.begin(), packet.end(), first.end() - kOggStreamInfoBlockBytes);
    status = paging.init(pages.serial_number(), pages.first_sequence());
    return status == MetadataChainStatus::OK ? paging.put(first, true, false, sink) : status;
  };
  const auto put_later = [&] {
    later_written = true;
    for (std::size_t i = 0; i < later.size(); ++i) {
      MetadataChainStatus status = packet_of(*later[i], i + 1 == later.size(), packet);
      if (status == MetadataChainStatus::OK) status = paging.put(packet, false, false, sink);
      if (status != MetadataChainStatus::OK) return status;
    }
    return MetadataChainStatus::OK;
  };
  // Where the header pages end: what shared the last of them, or the end of a stream without
  // frames, and how far the stream's later pages move.
  const auto put_end = [&](const PageWalk::Unit& unit) {
    const OggPageView page{unit.bytes};
    MetadataChainStatus status = MetadataChainStatus::OK;
    // Three cases: no frames, so an empty packet ends the stream; audio behind the headers on the
    // same page, so that tail is paged anew; or headers that fill the page to its end, so nothing
    // is added.
    if (pages.ended_with_headers()) {
      status = paging.put({}, false, true, sink);
    } else if (pages.tail_at() < page.lacing().size()) {
      status = paging.put_tail(page, pages.tail_at(), sink);
    }
    shift = paging.pages() - pages.header_pages();
    return status;
  };

  std::vector<std::uint8_t> renumbered;
  // STOP makes the walk return OK, so the visitor's error is kept here and takes precedence at the
  // end.
  MetadataChainStatus failure = MetadataChainStatus::OK;
  const MetadataChainStatus walked =
      walk_ogg_pages(source, pages, [&](const PageWalk::Unit& unit, HeaderPages::Role role) {
        MetadataChainStatus status = MetadataChainStatus::OK;
        switch (role) {
          // Pages of other logical streams and bytes outside any page go through unchanged.
          case HeaderPages::Role::OTHER:
            status = sink(unit.bytes) ? MetadataChainStatus::OK : MetadataChainStatus::WRITE_ERROR;
            break;
          case HeaderPages::Role::FIRST_HEADER:
            status = put_first();
            // When the headers end on the first page, no HEADER page will follow to trigger the
            // later blocks.
            if (status == MetadataChainStatus::OK && pages.headers_ended()) status = put_later();
            break;
          case HeaderPages::Role::HEADER:
            if (!later_written) status = put_later();
            break;
          case HeaderPages::Role::AUDIO:
            if (!allocating([&] { renumbered.assign(unit.bytes.begin(), unit.bytes.end()); })) {
              status = MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
              break;
            }
            // The shift is final by now: AUDIO pages come only after the page that ended the
            // headers.
            renumber_ogg_page(renumbered, OggPageView{unit.bytes}.sequence() + shift);
            status = sink(renumbered) ? MetadataChainStatus::OK : MetadataChainStatus::WRITE_ERROR;
            break;
        }
        // headers_ended() stays true from then on, so leaving out AUDIO and OTHER makes put_end()
        // run just for the page that completes the headers.
        if (status == MetadataChainStatus::OK && role != HeaderPages::Role::OTHER && role != HeaderPages::Role::AUDIO &&
            pages.headers_ended()) {
          status = put_end(unit);
        }
        failure = status;
        return status == MetadataChainStatus::OK ? PageLoopStep::GO_ON : PageLoopStep::STOP;
      });
  return failure != MetadataChainStatus::OK ? failure : walked;
}

}  // namespace

const MetadataCarrier& ogg_metadata_carrier() {
  // Built on the first call and shared by all callers; it has no members, so calls don't affect
  // one another.
  static const OggMetadataCarrier carrier;
  return carrier;
}

}  // namespace velk
