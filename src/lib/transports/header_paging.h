// The new pages of an Ogg metadata rewrite: the stream's header packets put on pages by
// libogg exactly as the encoder pages them, the audio that shared the last header page moved
// to a page of its own, and the empty packet that ends a stream that has no frames.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <span>
#include <vector>

#include "transports/header_pages.h"
#include "velk/metadata_callbacks.h"
#include "velk/metadata_chain.h"

namespace velk {

class HeaderPaging {
 public:
  using Sink = MetadataIoCallbacks::WriteCallback;

  HeaderPaging() = default;
  ~HeaderPaging();
  HeaderPaging(const HeaderPaging&) = delete;
  HeaderPaging& operator=(const HeaderPaging&) = delete;

  // Pages numbered from `first_sequence` on, of the stream `serial_number`.
  [[nodiscard]] MetadataChainStatus init(std::uint32_t serial_number, std::uint32_t first_sequence);
  // One packet, flushed onto pages of its own to the sink; `first` marks the beginning of the
  // stream, `last` its end.
  [[nodiscard]] MetadataChainStatus put(std::span<const std::uint8_t> packet, bool first, bool last, const Sink& sink);
  // The segments of `page` from `tail_at` on as a page of their own, numbered next.
  [[nodiscard]] MetadataChainStatus put_tail(const OggPageView& page, std::size_t tail_at, const Sink& sink);
  // Pages written so far.
  std::uint32_t pages() const { return pages_; }

 private:
  ogg_stream_state stream_{};
  bool ready_ = false;
  std::uint32_t first_sequence_ = 0;
  std::uint32_t pages_ = 0;
};

}  // namespace velk
