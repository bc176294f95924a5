// HeaderPages: follows the pages of an Ogg file, one by one in file order, and tells which of
// them carry the header packets of its VELK stream (the first logical stream whose first
// packet is this mapping's), which carry its audio, and which belong to something else: other
// logical streams, or anything after the stream's end. The header packets are assembled on
// the way and handed over one by one, each checked as the decoder would read it.
//
// The header packets end with the block marked last, as a decoder reads them; the count in
// the first packet is not trusted. Where the last header packet ends inside a page whose rest
// begins the audio, that rest is the page's tail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "transports/mapping_layout.h"
#include "transports/page_walk.h"
#include "velk/metadata_chain.h"

namespace velk {

class HeaderPages {
 public:
  enum class Role { OTHER, FIRST_HEADER, HEADER, AUDIO };
  // Each header packet after the first, whole; a status other than OK stops the walk.
  using PacketSink = std::function<MetadataChainStatus(std::span<const std::uint8_t> packet)>;

  explicit HeaderPages(PacketSink sink) : sink_(std::move(sink)) {}

  // The role of the next page; a status other than OK when the stream's header pages are
  // damaged (a page missing, a packet cut short, a block whose length disagrees with its
  // packet) or hold more than a chain reads.
  [[nodiscard]] MetadataChainStatus take(const OggPageView& page, Role& role);

  bool found() const { return found_; }
  bool headers_ended() const { return headers_ended_; }
  std::uint32_t serial_number() const { return serial_; }
  std::uint32_t first_sequence() const { return first_sequence_; }
  // Pages that carried header packets (the first packet's included), once they have ended.
  std::uint32_t header_pages() const { return header_pages_; }
  // The segment of the last header page where its tail begins (its segment count: none).
  std::size_t tail_at() const { return tail_at_; }
  // The last header page also ended the stream.
  bool ended_with_headers() const { return ended_with_headers_; }
  // The first packet: 51 bytes once found.
  std::span<const std::uint8_t, kOggFirstPacketBytes> first_packet() const { return first_packet_; }

 private:
  [[nodiscard]] MetadataChainStatus take_own(const OggPageView& page);
  [[nodiscard]] MetadataChainStatus packet_done();

  PacketSink sink_;
  bool found_ = false;
  bool headers_ended_ = false;
  bool stream_ended_ = false;
  std::uint32_t serial_ = 0;
  std::uint32_t first_sequence_ = 0;
  std::uint32_t next_sequence_ = 0;
  std::uint32_t header_pages_ = 0;
  std::size_t tail_at_ = 0;
  bool ended_with_headers_ = false;
  std::array<std::uint8_t, kOggFirstPacketBytes> first_packet_{};
  bool first_done_ = false;
  std::vector<std::uint8_t> packet_;
  bool packet_open_ = false;
  std::uint64_t blocks_ = 0;
  std::uint64_t bytes_ = 0;
};

// Whether the packet begins as this mapping's first packet does.
bool is_mapping_first_packet(std::span<const std::uint8_t> packet);

}  // namespace velk
