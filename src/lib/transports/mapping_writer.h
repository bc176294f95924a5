// OggMappingWriter: turns the pieces a StreamEncoder writes into the packets and pages of one
// Ogg logical stream. The marker is swallowed; STREAMINFO becomes the 51-byte first packet
// (beginning of stream); every further metadata block becomes a packet of its own, after which
// all buffered data is flushed into pages, so that audio never shares a page with a header;
// every frame becomes a packet, after which only the pages libogg considers full go out.
//
// A packet's granule position is the number of samples written up to and including it. The
// last frame packet is marked end of stream: the writer holds each frame packet back until the
// next piece comes or write_end() is called, so the mark lands on the packet that really is the
// last, whatever total the encoder expected when it started.
//
// Each page is handed to the page-write callback in two calls, header then body, with 0
// samples and the number of the frame being written.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <span>
#include <vector>

#include "velk/stream_encoder.h"

namespace velk {

class OggMappingWriter {
 public:
  using PageWrite = StreamEncoder::WriteCallback;

  OggMappingWriter() = default;
  ~OggMappingWriter() { finish(); }
  OggMappingWriter(const OggMappingWriter&) = delete;
  OggMappingWriter& operator=(const OggMappingWriter&) = delete;

  // ---- settings, before init ----
  void set_defaults();  // serial number 0, header count 0
  void set_serial_number(std::int32_t serial_number) { serial_number_ = serial_number; }
  // The count written into the first packet; false (nothing stored) above 65535.
  [[nodiscard]] bool set_header_count(std::uint32_t count);
  std::int32_t get_serial_number() const { return serial_number_; }
  std::uint32_t get_header_count() const { return header_count_; }

  // ---- life cycle ----
  [[nodiscard]] bool init();  // false when libogg cannot set up its stream state
  void finish();              // releases the stream state; buffered pages are dropped

  // One piece of the stream encoder: the marker, a metadata block or a frame carrying
  // `samples` samples. False on any error: a marker that is not "vElK" or not written alone,
  // a STREAMINFO block of another length, a libogg failure, a refused page write, or a piece
  // after write_end().
  [[nodiscard]] bool write_bytes(std::span<const std::uint8_t> bytes, std::uint32_t samples,
                                 std::uint32_t current_frame, const PageWrite& write_page);
  // Ends the stream: the held frame packet goes in marked end of stream (a stream without
  // frames gets an empty packet so marked) and every buffered page goes out. False on a
  // libogg failure, a refused page write, or when the first packet was never written.
  [[nodiscard]] bool write_end(const PageWrite& write_page);

  std::uint64_t get_samples_written() const { return samples_written_; }
  // The samples of the packets completed on the pages handed out: the largest granule position
  // of a page whose header went out, counted before its body is handed over.
  std::uint64_t get_samples_on_pages() const { return samples_on_pages_; }

 private:
  enum class Phase { MARKER, STREAMINFO, PACKETS, ENDED };

  [[nodiscard]] bool put_packet(std::span<const std::uint8_t> bytes, std::uint64_t granule_position, bool first,
                                bool last);
  [[nodiscard]] bool put_held_frame(bool last);
  [[nodiscard]] bool write_pages(bool flush, const PageWrite& write_page);

  std::int32_t serial_number_ = 0;
  std::uint32_t header_count_ = 0;

  ogg_stream_state stream_{};
  bool stream_ready_ = false;  // stream_ holds libogg's storage
  Phase phase_ = Phase::MARKER;
  std::uint64_t samples_written_ = 0;
  std::uint64_t samples_on_pages_ = 0;
  std::uint32_t current_frame_ = 0;  // of the last piece, for the pages written at the end
  std::vector<std::uint8_t> held_frame_;
  bool frame_held_ = false;
  std::uint64_t held_granule_position_ = 0;
};

}  // namespace velk
