// The Ogg mapping writer: the first packet, one packet per metadata block and per frame, their
// granule positions and flags, and when pages go out.
#include "transports/mapping_writer.h"

#include <algorithm>
#include <array>

#include "format/allocation.h"
#include "transports/mapping_layout.h"

namespace velk {

namespace {
// Where an empty packet points: libogg copies nothing from it but is given a real address.
constexpr std::uint8_t kNoBytes = 0;
}  // namespace

// Changes only the settings. A stream already set up keeps its serial number, which libogg took in
// init(), but the header count is read later, when STREAMINFO is written.
void OggMappingWriter::set_defaults() {
  serial_number_ = 0;
  header_count_ = 0;
}

// The limit keeps the count within its two bytes in the first packet, high byte first: 300 goes
// out as 1 and 44.
bool OggMappingWriter::set_header_count(std::uint32_t count) {
  if (count > kOggMaxHeaderCount) return false;
  header_count_ = count;
  return true;
}

bool OggMappingWriter::init() {
  // Releases the state of an earlier init(), which ogg_stream_init() would otherwise overwrite and
  // leak.
  finish();
  if (ogg_stream_init(&stream_, serial_number_) != 0) return false;
  stream_ready_ = true;
  phase_ = Phase::MARKER;
  samples_written_ = 0;
  samples_on_pages_ = 0;
  current_frame_ = 0;
  frame_held_ = false;
  held_granule_position_ = 0;
  return true;
}

// May be called repeatedly, since stream_ready_ guards the clear. The sample counts stay readable
// until the next init().
void OggMappingWriter::finish() {
  if (stream_ready_) ogg_stream_clear(&stream_);
  stream_ready_ = false;
  std::vector<std::uint8_t>().swap(held_frame_);
  frame_held_ = false;
  phase_ = Phase::MARKER;
}

bool OggMappingWriter::put_packet(std::span<const std::uint8_t> bytes, std::uint64_t granule_position, bool first,
                                  bool last) {
  ogg_packet packet{};
  // libogg copies the bytes and never writes through the pointer.
  packet.packet = const_cast<unsigned char*>(bytes.empty() ? &kNoBytes : bytes.data());
  packet.bytes = static_cast<long>(bytes.size());
  packet.b_o_s = first ? 1 : 0;
  packet.e_o_s = last ? 1 : 0;
  packet.granulepos = static_cast<ogg_int64_t>(granule_position);
  packet.packetno = 0;  // libogg numbers the packets
  return ogg_stream_packetin(&stream_, &packet) == 0;
}

bool OggMappingWriter::put_held_frame(bool last) {
  if (!frame_held_) return true;
  // Cleared before the packet goes in, so a frame is handed to libogg at most once, even when that
  // fails.
  frame_held_ = false;
  return put_packet(held_frame_, held_granule_position_, false, last);
}

// Every page libogg has ready (flush: every page of what is buffered), header then body.
bool OggMappingWriter::write_pages(bool flush, const PageWrite& write_page) {
  ogg_page page{};
  // The page points into libogg's own storage, which the next call on the stream may reuse, so
  // header and body must be handed out within the same pass.
  while ((flush ? ogg_stream_flush(&stream_, &page) : ogg_stream_pageout(&stream_, &page)) != 0) {
    const std::span<const std::uint8_t> header(page.header, static_cast<std::size_t>(page.header_len));
    const std::span<const std::uint8_t> body(page.body, static_cast<std::size_t>(page.body_len));
    if (write_page(header, 0, current_frame_) != StreamEncoderWriteStatus::OK) return false;
    const ogg_int64_t granule_position = ogg_page_granulepos(&page);
    // libogg gives -1 for a page on which no packet ends; cast to unsigned, it would become the
    // largest count possible.
    if (granule_position > 0)
      samples_on_pages_ = std::max(samples_on_pages_, static_cast<std::uint64_t>(granule_position));
    if (write_page(body, 0, current_frame_) != StreamEncoderWriteStatus::OK) return false;
  }
  return true;
}

bool OggMappingWriter::write_bytes(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                   std::uint32_t current_frame, const PageWrite& write_page) {
  if (!stream_ready_) return false;
  current_frame_ = current_frame;
  switch (phase_) {
    case Phase::MARKER:
      if (samples != 0 || current_frame != 0 || !std::ranges::equal(bytes, kStreamMarker)) return false;
      phase_ = Phase::STREAMINFO;
      return true;

    case Phase::STREAMINFO: {
      if (bytes.size() != kOggStreamInfoBlockBytes) return false;
      std::array<std::uint8_t, kOggFirstPacketBytes> first{};
      first[0] = kOggPacketType;
      std::copy(kOggMappingTag.begin(), kOggMappingTag.end(), first.begin() + kOggTagAt);
      first[kOggMajorVersionAt] = kOggMappingMajorVersion;
      first[kOggMinorVersionAt] = kOggMappingMinorVersion;
      first[kOggHeaderCountAt] = static_cast<std::uint8_t>(header_count_ >> 8);
      first[kOggHeaderCountAt + 1] = static_cast<std::uint8_t>(header_count_);
      auto at = std::copy(kStreamMarker.begin(), kStreamMarker.end(), first.begin() + kOggMappingPrefixBytes);
      std::copy(bytes.begin(), bytes.end(), at);
      phase_ = Phase::PACKETS;
      if (!put_packet(first, samples_written_ + samples, true, false) || !write_pages(true, write_page)) return false;
      samples_written_ += samples;
      return true;
    }

    case Phase::PACKETS:
      // The frame held back is not the last: something follows it.
      if (!put_held_frame(false)) return false;
      // Zero samples is what tells a metadata block from a frame here; the bytes are not looked
      // at.
      if (samples == 0) {
        if (!put_packet(bytes, samples_written_, false, false) || !write_pages(true, write_page)) return false;
        return true;
      }
      // The span belongs to the caller, so the frame is copied to outlast this call.
      if (!allocating([&] { held_frame_.assign(bytes.begin(), bytes.end()); })) return false;
      frame_held_ = true;
      // With two frames of 4096 samples, the first is held with position 4096 and goes in when the
      // second arrives, which is then held with 8192.
      held_granule_position_ = samples_written_ + samples;
      samples_written_ += samples;
      // Only earlier frames can go out here: the one just held is not in libogg yet.
      return write_pages(false, write_page);

    case Phase::ENDED:
      break;
  }
  return false;
}

bool OggMappingWriter::write_end(const PageWrite& write_page) {
  if (!stream_ready_ || phase_ != Phase::PACKETS) return false;
  // Set before anything is written, so the end is tried once; a second call, or a later piece, is
  // refused even after a failure.
  phase_ = Phase::ENDED;
  const bool put = frame_held_ ? put_held_frame(true) : put_packet({}, samples_written_, false, true);
  return put && write_pages(true, write_page);
}

}  // namespace velk
