// Paging the header packets of a metadata rewrite.
#include "transports/header_paging.h"

#include <algorithm>
#include <array>

#include "format/allocation.h"

namespace velk {

namespace {
constexpr std::uint8_t kNoBytes = 0;
constexpr std::size_t kGranuleBytes = 8;
}  // namespace

HeaderPaging::~HeaderPaging() {
  if (ready_) ogg_stream_clear(&stream_);
}

MetadataChainStatus HeaderPaging::init(std::uint32_t serial_number, std::uint32_t first_sequence) {
  if (ready_) ogg_stream_clear(&stream_);
  ready_ = ogg_stream_init(&stream_, static_cast<int>(serial_number)) == 0;
  if (!ready_) return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
  // libogg numbers the pages it makes from here.
  stream_.pageno = static_cast<long>(first_sequence);
  first_sequence_ = first_sequence;
  pages_ = 0;
  return MetadataChainStatus::OK;
}

MetadataChainStatus HeaderPaging::put(std::span<const std::uint8_t> bytes, bool first, bool last, const Sink& sink) {
  ogg_packet packet{};
  // libogg copies the bytes and never writes through the pointer.
  packet.packet = const_cast<unsigned char*>(bytes.empty() ? &kNoBytes : bytes.data());
  packet.bytes = static_cast<long>(bytes.size());
  packet.b_o_s = first ? 1 : 0;
  packet.e_o_s = last ? 1 : 0;
  packet.granulepos = 0;
  if (!ready_ || ogg_stream_packetin(&stream_, &packet) != 0) return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
  ogg_page page{};
  while (ogg_stream_flush(&stream_, &page) != 0) {
    ++pages_;
    if (!sink(std::span<const std::uint8_t>(page.header, static_cast<std::size_t>(page.header_len))) ||
        !sink(std::span<const std::uint8_t>(page.body, static_cast<std::size_t>(page.body_len)))) {
      return MetadataChainStatus::WRITE_ERROR;
    }
  }
  return MetadataChainStatus::OK;
}

MetadataChainStatus HeaderPaging::put_tail(const OggPageView& page, std::size_t tail_at, const Sink& sink) {
  const std::span<const std::uint8_t> lacing = page.lacing().subspan(tail_at);
  std::size_t skipped = 0;
  for (std::size_t i = 0; i < tail_at; ++i) skipped += page.lacing()[i];
  const std::span<const std::uint8_t> body = page.body().subspan(skipped);
  std::vector<std::uint8_t> tail;
  if (!allocating([&] { tail.resize(kOggPageHeaderBytes + lacing.size() + body.size()); })) {
    return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
  }
  std::copy_n(page.bytes.begin(), kOggPageHeaderBytes, tail.begin());
  // It begins a packet and not the stream; the end of the stream stays on it.
  tail[kOggPageFlagsAt] = page.flags() & kOggLastPage;
  // The page's granule position is that of the last packet ending on it, and none ends on it
  // when no lacing value of the tail does.
  if (std::all_of(lacing.begin(), lacing.end(), [](std::uint8_t value) { return value == 255; })) {
    std::fill_n(tail.begin() + kOggPageGranuleAt, kGranuleBytes, 0xFF);
  }
  tail[kOggPageSegmentCountAt] = static_cast<std::uint8_t>(lacing.size());
  std::copy(lacing.begin(), lacing.end(), tail.begin() + kOggPageHeaderBytes);
  std::copy(body.begin(), body.end(), tail.begin() + static_cast<std::ptrdiff_t>(kOggPageHeaderBytes + lacing.size()));
  renumber_ogg_page(tail, first_sequence_ + pages_);
  ++pages_;
  return sink(tail) ? MetadataChainStatus::OK : MetadataChainStatus::WRITE_ERROR;
}

}  // namespace velk
