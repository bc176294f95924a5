// OggMappingReader: takes Ogg pages from a source of raw bytes and gives a StreamDecoder back the
// native byte stream the packets of one logical stream carry, the marker included: the first
// packet is checked and loses its 9 mapping bytes, every other packet is passed on as it is.
//
// The logical stream is the one with the serial number given, or, by default, the first one
// that begins with this mapping's first packet (or, in input that starts in the middle of a
// stream, the first page met). Pages of other logical streams are skipped, and counted. The
// stream ends at its end-of-stream page, or where a new stream with the same serial number
// begins, once every packet before that point has been delivered; a source that ends first
// ends it too, after the pages already held have been delivered. Damaged pages are skipped by
// libogg's search for the next page and reported as a lost sync, as are missing pages, and a
// packet that grows longer than any valid one can be (kOggLongestPacket) is dropped as soon as
// it does, with the pages that continue it.
#pragma once

#include <ogg/ogg.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "format/unread_bytes.h"

namespace velk {

enum class MappingReadStatus : unsigned {
  MAPPING_OK = 0,
  MAPPING_END_OF_STREAM = 1,
  MAPPING_LOST_SYNC = 2,
  MAPPING_BAD_HEADER = 3,
  MAPPING_UNSUPPORTED_VERSION = 4,
  MAPPING_ABORT = 5,
  MAPPING_IO_ERROR = 6,
  MAPPING_NO_MEMORY = 7,
};
inline constexpr std::array<const char*, 8> MappingReadStatusString = {
    "MAPPING_OK",    "MAPPING_END_OF_STREAM", "MAPPING_LOST_SYNC", "MAPPING_BAD_HEADER", "MAPPING_UNSUPPORTED_VERSION",
    "MAPPING_ABORT", "MAPPING_IO_ERROR",      "MAPPING_NO_MEMORY",
};

class OggMappingReader {
 public:
  // The source of raw Ogg bytes: stores up to buffer.size() bytes and sets `bytes` (buffer.size()
  // on entry) to the number stored. Returns MAPPING_OK, MAPPING_END_OF_STREAM (the bytes stored
  // are still used) or MAPPING_ABORT.
  using RawRead = std::function<MappingReadStatus(std::span<std::uint8_t> buffer, std::size_t& bytes)>;

  OggMappingReader() = default;
  ~OggMappingReader() { finish(); }
  OggMappingReader(const OggMappingReader&) = delete;
  OggMappingReader& operator=(const OggMappingReader&) = delete;

  // ---- settings, before init ----
  void set_defaults();                                 // follow the first stream met
  void set_serial_number(std::int32_t serial_number);  // follow this one only
  bool get_use_first_serial_number() const { return use_first_serial_number_; }
  // The serial number given, or the one taken from the input (0 until one is taken).
  std::int32_t get_serial_number() const { return serial_number_; }

  // ---- life cycle ----
  [[nodiscard]] bool init();  // false when libogg cannot set up its states
  void finish();              // releases them
  // Drops all buffered input and any packet in hand (after the source was repositioned); the
  // serial number stays.
  [[nodiscard]] bool flush();
  // flush(), and with the default setting the serial number is taken afresh.
  [[nodiscard]] bool reset();

  // Fills buffer with up to buffer.size() bytes of the native stream; `bytes` comes back as the
  // number placed. MAPPING_END_OF_STREAM only when the stream has ended and nothing was placed.
  MappingReadStatus read_bytes(std::span<std::uint8_t> buffer, std::size_t& bytes, const RawRead& read);

  // Once the stream has ended: reads the rest of the source. The stream's own bytes after the
  // point reached go to `rest`, as do bytes outside any page; the other logical streams met,
  // before the end as after it, are counted into `unread`.
  MappingReadStatus read_rest(const RawRead& read, UnreadBytes& rest, UnreadInput& unread);

  // The mapping version of the first packet read, -1 until one is read.
  int get_major_version() const { return major_version_; }
  int get_minor_version() const { return minor_version_; }

 private:
  void take_page(ogg_page& page);
  void note_page(const ogg_page& page);
  [[nodiscard]] bool link_ended() const;
  MappingReadStatus read_source(const RawRead& read, std::size_t wanted);
  void forget_other_streams();
  MappingReadStatus take_packet();
  void clear_input();

  std::int32_t serial_number_ = 0;
  bool use_first_serial_number_ = true;

  ogg_sync_state sync_{};
  ogg_stream_state stream_{};
  bool ready_ = false;  // both states hold libogg's storage

  bool serial_number_needed_ = false;
  bool other_stream_began_ = false;  // a first page of another logical stream was skipped
  int major_version_ = -1;
  int minor_version_ = -1;
  bool source_ended_ = false;  // the raw source has nothing more
  bool stream_ended_ = false;  // its end-of-stream page (or a new stream) was met
  bool page_taken_ = false;    // since init, flush or reset
  bool page_in_hand_ = false;
  ogg_packet packet_{};  // points into libogg's buffer until the next page goes in
  bool packet_in_hand_ = false;
  std::size_t packet_offset_ = 0;

  // The logical streams met besides this one (as many as a real file holds), and whether
  // each has ended or began after every stream before it had: a later link of a chain.
  struct OtherStream {
    std::int32_t serial_number = 0;
    bool ended = false;
    bool later = false;
  };
  static constexpr std::size_t kMaxOtherStreams = 256;
  std::vector<OtherStream> others_;
  bool own_ended_ = false;      // this stream's end-of-stream page was met
  bool own_restarted_ = false;  // a new stream of the same serial number began after it
  bool later_seen_ = false;     // a later link has begun
};

}  // namespace velk
