// The Ogg mapping reader: pages in, packets out, the first packet checked and stripped of the
// mapping bytes, and the rules for which pages belong to the stream and where it ends.
#include "ogg/mapping_reader.h"

#include <algorithm>
#include <cstring>

#include "ogg/mapping_layout.h"

namespace velk {

namespace {

// Raw data is asked for in pieces of at least this much, and of at most the larger limit.
constexpr std::size_t kMinimumRead = 8192;
constexpr std::size_t kMaximumRead = std::size_t{1} << 20;

// A first page that opens a stream of this mapping: its body starts with the first packet.
bool begins_mapping(const ogg_page& page) {
  const auto length = static_cast<std::size_t>(page.body_len);
  return length >= 1 + kOggMappingTag.size() && page.body[0] == kOggPacketType &&
         std::memcmp(page.body + kOggTagAt, kOggMappingTag.data(), kOggMappingTag.size()) == 0;
}

}  // namespace

void OggMappingReader::set_defaults() {
  serial_number_ = 0;
  use_first_serial_number_ = true;
}

void OggMappingReader::set_serial_number(std::int32_t serial_number) {
  serial_number_ = serial_number;
  use_first_serial_number_ = false;
}

bool OggMappingReader::init() {
  finish();
  if (ogg_sync_init(&sync_) != 0) return false;
  if (ogg_stream_init(&stream_, serial_number_) != 0) {
    ogg_sync_clear(&sync_);
    return false;
  }
  ready_ = true;
  major_version_ = minor_version_ = -1;
  serial_number_needed_ = use_first_serial_number_;
  other_stream_began_ = false;
  clear_input();
  return true;
}

void OggMappingReader::finish() {
  if (!ready_) return;
  ogg_sync_clear(&sync_);
  ogg_stream_clear(&stream_);
  ready_ = false;
  clear_input();
}

void OggMappingReader::clear_input() {
  source_ended_ = stream_ended_ = page_taken_ = false;
  page_in_hand_ = packet_in_hand_ = false;
  packet_ = ogg_packet{};
  packet_offset_ = 0;
}

bool OggMappingReader::flush() {
  if (!ready_) return false;
  ogg_stream_reset(&stream_);
  ogg_sync_reset(&sync_);
  clear_input();
  return true;
}

bool OggMappingReader::reset() {
  if (!flush()) return false;
  serial_number_needed_ = use_first_serial_number_;
  other_stream_began_ = false;
  return true;
}

// A page from the input: into the stream state if it belongs to the stream, else dropped.
void OggMappingReader::take_page(ogg_page& page) {
  const bool first_page = ogg_page_bos(&page) != 0;
  if (serial_number_needed_) {
    if (first_page && !begins_mapping(page)) {
      other_stream_began_ = true;  // the first page of another logical stream
      return;
    }
    // Once another stream's first page was seen, the input starts with first pages, so a
    // page of a stream whose first page was not seen is not this one.
    if (!first_page && other_stream_began_) return;
    serial_number_ = ogg_page_serialno(&page);
    ogg_stream_reset_serialno(&stream_, serial_number_);
    serial_number_needed_ = false;
  }
  if (ogg_page_serialno(&page) != serial_number_) return;
  if (first_page && page_taken_) {
    // A new stream with the same serial number: this one is over (a chained file).
    stream_ended_ = true;
    return;
  }
  if (ogg_stream_pagein(&stream_, &page) != 0) return;
  page_taken_ = page_in_hand_ = true;
  if (ogg_page_eos(&page) != 0) stream_ended_ = true;  // after this page's packets
}

// The next packet of the page in hand, checked if it is a first packet.
MappingReadStatus OggMappingReader::take_packet() {
  const int got = ogg_stream_packetout(&stream_, &packet_);
  if (got < 0) return MappingReadStatus::MAPPING_LOST_SYNC;  // a gap: pages are missing
  if (got == 0) {
    page_in_hand_ = false;
    // What the stream state still holds is the start of a packet that later pages continue.
    if (static_cast<std::size_t>(stream_.body_fill - stream_.body_returned) > kOggLongestPacket) {
      // Dropped: the pages that go on continuing it are skipped (they begin no packet).
      ogg_stream_reset(&stream_);
      return MappingReadStatus::MAPPING_LOST_SYNC;
    }
    return MappingReadStatus::MAPPING_OK;
  }
  packet_in_hand_ = true;
  packet_offset_ = 0;
  const auto size = static_cast<std::size_t>(packet_.bytes);
  if (size > 0 && packet_.packet[0] == kOggPacketType) {
    if (size < kOggMappingPrefixBytes ||
        std::memcmp(packet_.packet + kOggTagAt, kOggMappingTag.data(), kOggMappingTag.size()) != 0) {
      packet_in_hand_ = false;
      return MappingReadStatus::MAPPING_BAD_HEADER;
    }
    major_version_ = packet_.packet[kOggMajorVersionAt];
    minor_version_ = packet_.packet[kOggMinorVersionAt];
    if (major_version_ != kOggMappingMajorVersion) {
      packet_in_hand_ = false;
      return MappingReadStatus::MAPPING_UNSUPPORTED_VERSION;
    }
    packet_offset_ = kOggMappingPrefixBytes;
  }
  return MappingReadStatus::MAPPING_OK;
}

MappingReadStatus OggMappingReader::read_bytes(std::span<std::uint8_t> buffer, std::size_t& bytes,
                                               const RawRead& read) {
  const std::size_t wanted = std::min(bytes, buffer.size());
  std::size_t delivered = 0;
  bytes = 0;
  if (!ready_) return MappingReadStatus::MAPPING_IO_ERROR;
  const auto stop = [&](MappingReadStatus status) {
    bytes = delivered;
    return status;
  };

  while (delivered < wanted) {
    if (packet_in_hand_) {
      const auto size = static_cast<std::size_t>(packet_.bytes);
      const std::size_t count = std::min(size - packet_offset_, wanted - delivered);
      std::copy_n(packet_.packet + packet_offset_, count, buffer.begin() + static_cast<std::ptrdiff_t>(delivered));
      delivered += count;
      packet_offset_ += count;
      if (packet_offset_ == size) packet_in_hand_ = false;
      continue;
    }
    if (page_in_hand_) {
      const MappingReadStatus status = take_packet();
      if (status != MappingReadStatus::MAPPING_OK) return stop(status);
      continue;
    }
    if (stream_ended_) break;

    ogg_page page{};
    const int got = ogg_sync_pageout(&sync_, &page);
    if (got > 0) {
      take_page(page);
      continue;
    }
    if (got < 0) return stop(MappingReadStatus::MAPPING_LOST_SYNC);  // bytes skipped to the next page
    if (source_ended_) break;

    const std::size_t piece = std::clamp(wanted - delivered, kMinimumRead, kMaximumRead);
    char* room = ogg_sync_buffer(&sync_, static_cast<long>(piece));
    if (room == nullptr) return stop(MappingReadStatus::MAPPING_NO_MEMORY);
    std::size_t stored = piece;
    const MappingReadStatus status = read(std::span(reinterpret_cast<std::uint8_t*>(room), piece), stored);
    if (status == MappingReadStatus::MAPPING_END_OF_STREAM) {
      source_ended_ = true;
    } else if (status != MappingReadStatus::MAPPING_OK) {
      return stop(MappingReadStatus::MAPPING_ABORT);
    }
    if (ogg_sync_wrote(&sync_, static_cast<long>(std::min(stored, piece))) != 0)
      return stop(MappingReadStatus::MAPPING_IO_ERROR);
  }
  // Short of what was wanted only at the end of the stream.
  const bool ended = delivered < wanted;
  return stop(ended && delivered == 0 ? MappingReadStatus::MAPPING_END_OF_STREAM : MappingReadStatus::MAPPING_OK);
}

}  // namespace velk
