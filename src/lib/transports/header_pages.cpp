// Telling the header pages of the VELK stream from the rest of an Ogg file.
#include "transports/header_pages.h"

#include <algorithm>

#include "format/allocation.h"

namespace velk {

namespace {

// Follows one logical stream through an Ogg file's pages and cuts its header packets out of them.
// take() latches onto the first page that opens the mapping, then passes the stream's header pages
// to take_own(), which joins segments into packet_ and calls packet_done() at each packet's end.
// packet_done() checks the packet, keeps the first, sends later ones to the sink and sets
// headers_ended_. Pages must come in file order, since the expected sequence number and an open
// packet carry over between calls.
constexpr std::uint8_t kLastBlockFlag = 0x80;
constexpr std::size_t kBlockHeaderBytes = 4;

// The length is 24 bits, big-endian, after the type byte: 00 01 02 gives 258. The caller must
// ensure four bytes.
std::uint32_t block_length(std::span<const std::uint8_t> packet) {
  return std::uint32_t{packet[1]} << 16 | std::uint32_t{packet[2]} << 8 | packet[3];
}

}  // namespace

bool is_mapping_first_packet(std::span<const std::uint8_t> packet) {
  return packet.size() > kOggTagAt + kOggMappingTag.size() && packet[0] == kOggPacketType &&
         std::equal(kOggMappingTag.begin(), kOggMappingTag.end(), packet.begin() + kOggTagAt);
}

MetadataChainStatus HeaderPages::take(const OggPageView& page, Role& role) {
  role = Role::OTHER;
  if (!found_) {
    if (!page.first() || page.continued() || !is_mapping_first_packet(page.body())) return MetadataChainStatus::OK;
    found_ = true;
    serial_ = page.serial_number();
    first_sequence_ = next_sequence_ = page.sequence();
    role = Role::FIRST_HEADER;
    return take_own(page);
  }
  if (stream_ended_ || page.serial_number() != serial_) return MetadataChainStatus::OK;
  // A stream begun anew under the same number ends this one, as it does for the decoder.
  if (page.first()) {
    if (!headers_ended_) return MetadataChainStatus::BAD_METADATA;
    stream_ended_ = true;
    return MetadataChainStatus::OK;
  }
  if (headers_ended_) {
    role = Role::AUDIO;
    stream_ended_ = page.last();
    return MetadataChainStatus::OK;
  }
  role = Role::HEADER;
  return take_own(page);
}

MetadataChainStatus HeaderPages::take_own(const OggPageView& page) {
  // The continued flag must agree with whether the previous page left a packet open.
  if (page.sequence() != next_sequence_ || page.continued() != packet_open_) return MetadataChainStatus::BAD_METADATA;
  ++next_sequence_;
  ++header_pages_;
  const std::span<const std::uint8_t> lacing = page.lacing();
  std::span<const std::uint8_t> body = page.body();
  for (std::size_t i = 0; i < lacing.size(); ++i) {
    const std::size_t size = lacing[i];
    // Tested before the bytes are added, so packet_ cannot outgrow the limit.
    if (packet_.size() + size > kOggLongestPacket) return MetadataChainStatus::METADATA_TOO_LARGE;
    if (!allocating([&] { packet_.insert(packet_.end(), body.begin(), body.begin() + size); })) {
      return MetadataChainStatus::MEMORY_ALLOCATION_ERROR;
    }
    body = body.subspan(size);
    // A lacing value of 255 means the packet goes on, even onto the next page; 510 bytes are laced
    // 255, 255, 0.
    packet_open_ = size == 255;
    if (packet_open_) continue;
    if (const MetadataChainStatus status = packet_done(); status != MetadataChainStatus::OK) return status;
    if (headers_ended_) {
      // With lacing 40, 255, 10 and the headers ending in the 40, the tail starts at segment 1.
      tail_at_ = i + 1;
      ended_with_headers_ = page.last() && tail_at_ == lacing.size();
      stream_ended_ = page.last();
      return MetadataChainStatus::OK;
    }
  }
  return page.last() ? MetadataChainStatus::BAD_METADATA : MetadataChainStatus::OK;
}

MetadataChainStatus HeaderPages::packet_done() {
  const std::span<const std::uint8_t> packet = packet_;
  MetadataChainStatus status = MetadataChainStatus::OK;
  if (!first_done_) {
    // The marker and a STREAMINFO header of the right length after the mapping's 9 bytes.
    const std::span<const std::uint8_t> native = packet.subspan(std::min(packet.size(), kOggMappingPrefixBytes));
    // The length test comes first: past it, native holds 42 bytes, enough for the marker and block
    // header read below.
    if (packet.size() != kOggFirstPacketBytes || !is_mapping_first_packet(packet)) {
      status = MetadataChainStatus::NOT_A_VELK_FILE;
    } else if (packet[kOggMajorVersionAt] != kOggMappingMajorVersion ||
               !std::equal(kStreamMarker.begin(), kStreamMarker.end(), native.begin())) {
      status = MetadataChainStatus::NOT_A_VELK_FILE;
    } else if ((native[4] & 0x7F) != 0 || block_length(native.subspan(4)) != kStreamInfoLength) {
      status = MetadataChainStatus::BAD_METADATA;
    }
    if (status == MetadataChainStatus::OK) {
      std::copy(packet.begin(), packet.end(), first_packet_.begin());
      first_done_ = true;
      headers_ended_ = (native[4] & kLastBlockFlag) != 0;
      blocks_ = 1;
      bytes_ = kOggStreamInfoBlockBytes;
    }
  } else if (packet.size() < kBlockHeaderBytes || block_length(packet) != packet.size() - kBlockHeaderBytes) {
    status = MetadataChainStatus::BAD_METADATA;
  } else if (++blocks_ > kMaxChainBlocks || (bytes_ += packet.size()) > kMaxChainBytes) {
    status = MetadataChainStatus::METADATA_TOO_LARGE;
  } else {
    headers_ended_ = (packet[0] & kLastBlockFlag) != 0;
    status = sink_(packet);
  }
  // The sink's span points into packet_, so clearing waits until the sink has returned; the bytes
  // do not outlast that call.
  packet_.clear();
  return status;
}

}  // namespace velk
