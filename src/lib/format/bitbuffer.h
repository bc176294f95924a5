// BitBuffer: the bit writer and reader of the stream format, with a running CRC-16 over the
// bytes consumed by reading. Writing appends bits at the end, reading consumes from the front.
//
// Every operation that can allocate or needs more input returns a boolean: false means memory
// ran out or the read source failed, and the buffer stays consistent (nothing of a failed
// write is added). Bit counts of 0 are accepted everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace velk {

class Md5Backlog;

class BitBuffer {
 public:
  // Called whenever a read needs more bytes than the buffer holds: fill up to room.size()
  // bytes from the front of room, set stored to the number stored, return false to abort.
  using ReadSource = std::function<bool(std::span<std::uint8_t> room, std::size_t& stored)>;

  static constexpr std::size_t kDefaultCapacity = 65536 - 64;

  BitBuffer() = default;
  BitBuffer(const BitBuffer&) = delete;
  BitBuffer& operator=(const BitBuffer&) = delete;
  // A moved-from buffer is left as a new one: no storage, no counters, no read source.
  BitBuffer(BitBuffer&& other) noexcept;
  BitBuffer& operator=(BitBuffer&& other) noexcept;

  // ---- life cycle ----
  [[nodiscard]] bool init();   // forget any storage, zero the counters (not read_crc16), then clear()
  [[nodiscard]] bool clear();  // allocate the default storage if there is none, else zero the bytes in use
  void free();                 // release the storage and zero the counters (not read_crc16)

  // ---- writing ----
  [[nodiscard]] bool write_zero_bits(unsigned bits);
  [[nodiscard]] bool write_bits(std::uint32_t value, unsigned bits);        // bits <= 32
  [[nodiscard]] bool write_signed_bits(std::int32_t value, unsigned bits);  // bits <= 32
  [[nodiscard]] bool write_bits64(std::uint64_t value, unsigned bits);      // bits <= 64
  // The same bits as write_signed_bits for each value in turn (bits <= 32).
  [[nodiscard]] bool write_signed_block(std::span<const std::int32_t> values, unsigned bits);
  [[nodiscard]] bool write_u32_le(std::uint32_t value);
  [[nodiscard]] bool write_bytes(std::span<const std::uint8_t> bytes);
  [[nodiscard]] bool write_unary(std::uint32_t value);
  [[nodiscard]] bool write_rice(std::int32_t value, unsigned parameter);  // parameter < 31
  // The same bits as write_rice for each value in turn; false, with the values before the
  // failing one written, on the first value write_rice would refuse.
  [[nodiscard]] bool write_rice_block(std::span<const std::int32_t> values, unsigned parameter);
  [[nodiscard]] bool write_utf8_u32(std::uint32_t value);  // value < 2^31
  [[nodiscard]] bool write_utf8_u64(std::uint64_t value);  // value < 2^36
  [[nodiscard]] bool pad_to_byte_boundary();

  std::uint8_t write_crc8() const;    // CRC-8 of the complete bytes
  std::uint16_t write_crc16() const;  // CRC-16 of the complete bytes
  bool write_is_byte_aligned() const;
  // The complete bytes not yet consumed; valid until the next change of the buffer.
  std::span<const std::uint8_t> written_bytes() const;

  // ---- reading ----
  void set_read_source(ReadSource source);

  [[nodiscard]] bool read_bits(std::uint32_t& value, unsigned bits);  // bits <= 32
  [[nodiscard]] bool read_signed_bits(std::int32_t& value, unsigned bits);
  // The same as read_signed_bits for each value in turn (bits <= 32).
  [[nodiscard]] bool read_signed_block(std::span<std::int32_t> values, unsigned bits);
  [[nodiscard]] bool read_bits64(std::uint64_t& value, unsigned bits);  // bits <= 64
  [[nodiscard]] bool read_u32_le(std::uint32_t& value);
  [[nodiscard]] bool skip_bits(unsigned bits);
  // Whole bytes from a byte-aligned position, not folded into the read CRC-16.
  [[nodiscard]] bool read_aligned_bytes(std::span<std::uint8_t> destination);
  [[nodiscard]] bool skip_aligned_bytes(std::size_t count);
  [[nodiscard]] bool read_unary(std::uint32_t& value);
  [[nodiscard]] bool read_rice(std::int32_t& value, unsigned parameter);
  // With a backlog, its blocks are hashed between the codes, a step a code (two with
  // steps_per_code 2 or more), see Md5Backlog.
  [[nodiscard]] bool read_rice_block(std::span<std::int32_t> values, unsigned parameter, Md5Backlog* backlog = nullptr,
                                     unsigned steps_per_code = 1);
  // Invalid codings give all ones. The raw bytes read are appended to `raw` when given.
  [[nodiscard]] bool read_utf8_u32(std::uint32_t& value, std::vector<std::uint8_t>* raw = nullptr);
  [[nodiscard]] bool read_utf8_u64(std::uint64_t& value, std::vector<std::uint8_t>* raw = nullptr);

  void reset_read_crc16(std::uint16_t seed);
  std::uint16_t current_read_crc16() const;
  bool read_is_byte_aligned() const;
  unsigned bits_to_byte_boundary() const;
  std::size_t unconsumed_bytes() const;

  // ---- state, for diagnostics and tests ----
  std::size_t capacity() const;
  std::size_t blurbs() const;
  unsigned bits() const;
  std::size_t total_bits() const;
  std::size_t consumed_blurbs() const;
  unsigned consumed_bits() const;
  std::size_t total_consumed_bits() const;

  void dump(std::FILE* out) const;

 private:
  // Zeroed bytes kept past the capacity so that a 64-bit word can be loaded or stored at any
  // byte index up to the capacity without leaving the allocation.
  static constexpr std::size_t kSlack = 8;

  [[nodiscard]] bool ensure_room(std::size_t bits);  // grow so that `bits` more bits fit
  [[nodiscard]] bool grow_to(std::size_t new_capacity);
  void append(std::uint64_t value, unsigned bits);  // bits <= 56, room already ensured
  [[nodiscard]] bool refill();
  [[nodiscard]] bool take_aligned_bytes(std::uint8_t* destination, std::size_t count);  // null: discard
  [[nodiscard]] bool read_bits_streaming(std::uint32_t& value, unsigned bits);
  void fold_consumed() const;  // brings read_crc16_ up to the consumed bytes

  // Bytes are in stream order, first bit most significant; the partial byte at the end holds
  // its bits at the top. Only the two bit totals are kept: blurbs, bits, consumed_blurbs and
  // consumed_bits are derived from them.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t total_bits_ = 0;
  std::size_t consumed_total_ = 0;
  ReadSource source_;
  // The read CRC-16 is folded lazily: bytes below crc_folded_ are in read_crc16_, the fully
  // consumed bytes from there on are folded when the value is asked for or the bytes move.
  mutable std::uint16_t read_crc16_ = 0;
  mutable std::size_t crc_folded_ = 0;
};

// Prints the buffer's state and bits, or "bitbuffer is NULL" for a null buffer.
void bitbuffer_dump(const BitBuffer* buffer, std::FILE* out);

}  // namespace velk
