// The Ogg mapping reader: pages in, packets out, the first packet checked and stripped of the
// mapping bytes, and the rules for which pages belong to the stream and where it ends.
#include "transports/mapping_reader.h"

#include <algorithm>
#include <cstring>

#include "format/allocation.h"
#include "transports/mapping_layout.h"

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
  forget_other_streams();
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
  forget_other_streams();
  return true;
}

void OggMappingReader::forget_other_streams() {
  others_.clear();
  own_ended_ = own_restarted_ = later_seen_ = false;
}

// A page from the input: into the stream state if it belongs to the stream, else dropped.
void OggMappingReader::take_page(ogg_page& page) {
  const bool first_page = ogg_page_bos(&page) != 0;
  if (serial_number_needed_) {
    if (first_page && !begins_mapping(page)) {
      other_stream_began_ = true;  // the first page of another logical stream
      note_page(page);
      return;
    }
    // Once another stream's first page was seen, the input starts with first pages, so a
    // page of a stream whose first page was not seen is not this one.
    if (!first_page && other_stream_began_) {
      note_page(page);
      return;
    }
    serial_number_ = ogg_page_serialno(&page);
    ogg_stream_reset_serialno(&stream_, serial_number_);
    serial_number_needed_ = false;
  }
  note_page(page);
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

// Keeps count of the logical streams a page shows: this one's end, and the others.
void OggMappingReader::note_page(const ogg_page& page) {
  const std::int32_t serial_number = ogg_page_serialno(&page);
  const bool first_page = ogg_page_bos(&page) != 0;
  const bool last_page = ogg_page_eos(&page) != 0;
  if (!serial_number_needed_ && serial_number == serial_number_) {
    if (first_page && page_taken_ && !own_restarted_) {
      own_restarted_ = later_seen_ = true;
    } else if (last_page && !own_restarted_) {
      own_ended_ = true;
    }
    return;
  }
  const auto known = std::find_if(others_.begin(), others_.end(),
                                  [&](const OtherStream& other) { return other.serial_number == serial_number; });
  if (known != others_.end()) {
    known->ended = known->ended || last_page;
    return;
  }
  if (others_.size() >= kMaxOtherStreams) return;
  const bool later = first_page && (later_seen_ || link_ended());
  later_seen_ = later_seen_ || later;
  (void)allocating([&] { others_.push_back({serial_number, last_page, later}); });  // a stream not counted, no more
}

// Every stream of the link this one belongs to has ended: a first page now begins a new link.
bool OggMappingReader::link_ended() const {
  return own_ended_ && std::all_of(others_.begin(), others_.end(),
                                   [](const OtherStream& other) { return other.ended || other.later; });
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

// More raw bytes into the sync state: about `wanted`, within the read limits. MAPPING_OK also
// when the source has ended, which source_ended_ then says.
MappingReadStatus OggMappingReader::read_source(const RawRead& read, std::size_t wanted) {
  const std::size_t piece = std::clamp(wanted, kMinimumRead, kMaximumRead);
  char* room = ogg_sync_buffer(&sync_, static_cast<long>(piece));
  if (room == nullptr) return MappingReadStatus::MAPPING_NO_MEMORY;
  std::size_t stored = piece;
  const MappingReadStatus status = read(std::span(reinterpret_cast<std::uint8_t*>(room), piece), stored);
  if (status == MappingReadStatus::MAPPING_END_OF_STREAM) {
    source_ended_ = true;
  } else if (status != MappingReadStatus::MAPPING_OK) {
    return MappingReadStatus::MAPPING_ABORT;
  }
  if (ogg_sync_wrote(&sync_, static_cast<long>(std::min(stored, piece))) != 0)
    return MappingReadStatus::MAPPING_IO_ERROR;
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

    const MappingReadStatus status = read_source(read, wanted - delivered);
    if (status != MappingReadStatus::MAPPING_OK) return stop(status);
  }
  // Short of what was wanted only at the end of the stream.
  const bool ended = delivered < wanted;
  return stop(ended && delivered == 0 ? MappingReadStatus::MAPPING_END_OF_STREAM : MappingReadStatus::MAPPING_OK);
}

MappingReadStatus OggMappingReader::read_rest(const RawRead& read, UnreadBytes& rest, UnreadInput& unread) {
  if (!ready_) return MappingReadStatus::MAPPING_IO_ERROR;
  std::array<std::uint8_t, 4096> piece{};
  // What is left of this stream, to its last page.
  for (;;) {
    std::size_t bytes = piece.size();
    const MappingReadStatus status = read_bytes(piece, bytes, read);
    rest.add(std::span(piece).first(bytes));
    if (status == MappingReadStatus::MAPPING_END_OF_STREAM) break;
    if (status == MappingReadStatus::MAPPING_ABORT || status == MappingReadStatus::MAPPING_IO_ERROR ||
        status == MappingReadStatus::MAPPING_NO_MEMORY)
      return status;
  }
  // The pages after it, and whatever lies outside a page.
  for (;;) {
    ogg_page page{};
    const unsigned char* unsynced = sync_.data + sync_.returned;
    const long got = ogg_sync_pageseek(&sync_, &page);
    if (got > 0) {
      note_page(page);
    } else if (got < 0) {
      rest.add(std::span(unsynced, static_cast<std::size_t>(-got)));
    } else if (source_ended_) {
      rest.add(std::span(sync_.data + sync_.returned, static_cast<std::size_t>(sync_.fill - sync_.returned)));
      break;
    } else if (const MappingReadStatus status = read_source(read, kMinimumRead);
               status != MappingReadStatus::MAPPING_OK) {
      return status;
    }
  }
  for (const OtherStream& other : others_) ++(other.later ? unread.later_streams : unread.other_streams);
  if (own_restarted_) ++unread.later_streams;
  return MappingReadStatus::MAPPING_OK;
}

}  // namespace velk
