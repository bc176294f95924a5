#include "format/bitbuffer.h"
#include "format/allocation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "format/vector_clones.h"
#include "format/crc.h"
#include "format/md5.h"
#include "format/md5_block.h"

namespace velk {

namespace {

constexpr std::uint64_t low_mask(unsigned bits) {
  return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

inline std::uint64_t load_be64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

inline void store_be64(std::uint8_t* bytes, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, sizeof word);
}

// Rice folding: 0, -1, 1, -2, ... become 0, 1, 2, 3, ... (the most negative value included).
constexpr std::uint32_t fold_signed(std::int32_t value) {
  return (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
}
constexpr std::int32_t unfold_signed(std::uint32_t folded) {
  return static_cast<std::int32_t>((folded >> 1) ^ (0u - (folded & 1u)));
}

// Writes a number in 1 to 7 bytes, each as an 8-bit field.
bool write_utf8_number(BitBuffer& out, std::uint64_t value) {
  if (value < 0x80) return out.write_bits(static_cast<std::uint32_t>(value), 8);
  unsigned length;
  std::uint32_t marker;
  if (value < 0x800) {
    length = 2, marker = 0xC0;
  } else if (value <= 0xFFFF) {
    length = 3, marker = 0xE0;
  } else if (value <= 0x1FFFFF) {
    length = 4, marker = 0xF0;
  } else if (value <= 0x3FFFFFF) {
    length = 5, marker = 0xF8;
  } else if (value <= 0x7FFFFFFF) {
    length = 6, marker = 0xFC;
  } else {
    length = 7, marker = 0xFE;
  }
  if (!out.write_bits(marker | static_cast<std::uint32_t>(value >> (6 * (length - 1))), 8)) return false;
  for (unsigned shift = 6 * (length - 1); shift > 0;) {
    shift -= 6;
    if (!out.write_bits(0x80u | static_cast<std::uint32_t>((value >> shift) & 0x3F), 8)) return false;
  }
  return true;
}

// Reads a number coded in 1 to 6 bytes (7 when wide). An invalid coding is not a failure: it
// sets valid to false, leaving the bytes read so far consumed and recorded.
bool read_utf8_number(BitBuffer& in, bool wide, std::vector<std::uint8_t>* raw, std::uint64_t& value, bool& valid) {
  const auto next_byte = [&](std::uint32_t& byte) {
    if (!in.read_bits(byte, 8)) return false;
    if (raw == nullptr) return true;
    if (!allocating([&] { raw->push_back(static_cast<std::uint8_t>(byte)); })) {
      return false;
    }
    return true;
  };
  valid = false;
  std::uint32_t byte;
  if (!next_byte(byte)) return false;
  unsigned following;
  std::uint64_t result;
  // The tests in this order: a continuation-shaped first byte passes as a 2-byte form.
  if (!(byte & 0x80)) {
    following = 0, result = byte;
  } else if ((byte & 0xC0) && !(byte & 0x20)) {
    following = 1, result = byte & 0x1F;
  } else if ((byte & 0xE0) && !(byte & 0x10)) {
    following = 2, result = byte & 0x0F;
  } else if ((byte & 0xF0) && !(byte & 0x08)) {
    following = 3, result = byte & 0x07;
  } else if ((byte & 0xF8) && !(byte & 0x04)) {
    following = 4, result = byte & 0x03;
  } else if ((byte & 0xFC) && !(byte & 0x02)) {
    following = 5, result = byte & 0x01;
  } else if (wide && (byte & 0xFE) && !(byte & 0x01)) {
    following = 6, result = 0;
  } else {
    return true;
  }
  for (unsigned i = 0; i < following; ++i) {
    if (!next_byte(byte)) return false;
    if (!(byte & 0x80) || (byte & 0x40)) return true;
    result = (result << 6) | (byte & 0x3F);
  }
  value = result;
  valid = true;
  return true;
}

}  // namespace

// ---- life cycle ----

BitBuffer::BitBuffer(BitBuffer&& other) noexcept { *this = std::move(other); }

BitBuffer& BitBuffer::operator=(BitBuffer&& other) noexcept {
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    capacity_ = std::exchange(other.capacity_, 0);
    total_bits_ = std::exchange(other.total_bits_, 0);
    consumed_total_ = std::exchange(other.consumed_total_, 0);
    source_ = std::exchange(other.source_, nullptr);
    read_crc16_ = std::exchange(other.read_crc16_, 0);
    crc_folded_ = std::exchange(other.crc_folded_, 0);
  }
  return *this;
}

bool BitBuffer::init() {
  fold_consumed();
  buffer_.reset();
  capacity_ = 0;
  total_bits_ = 0;
  consumed_total_ = 0;
  crc_folded_ = 0;
  return clear();
}

bool BitBuffer::clear() {
  fold_consumed();
  if (!buffer_) {
    if (!allocating([&] { buffer_ = std::make_unique<std::uint8_t[]>(kDefaultCapacity + kSlack); })) {
      return false;
    }
    capacity_ = kDefaultCapacity;
  } else {
    std::memset(buffer_.get(), 0, (total_bits_ + 7) / 8);
  }
  total_bits_ = 0;
  consumed_total_ = 0;
  crc_folded_ = 0;
  return true;
}

void BitBuffer::free() {
  fold_consumed();
  buffer_.reset();
  capacity_ = 0;
  total_bits_ = 0;
  consumed_total_ = 0;
  crc_folded_ = 0;
}

bool BitBuffer::grow_to(std::size_t new_capacity) {
  if (new_capacity <= capacity_) return true;
  if (new_capacity > std::numeric_limits<std::size_t>::max() / 8 - kSlack) return false;
  std::unique_ptr<std::uint8_t[]> grown;
  if (!allocating([&] { grown = std::make_unique<std::uint8_t[]>(new_capacity + kSlack); })) {
    return false;
  }
  if (buffer_) std::memcpy(grown.get(), buffer_.get(), (total_bits_ + 7) / 8);
  buffer_ = std::move(grown);
  capacity_ = new_capacity;
  return true;
}

bool BitBuffer::ensure_room(std::size_t bits) {
  if (bits <= capacity_ * 8 - total_bits_) return true;
  if (capacity_ > std::numeric_limits<std::size_t>::max() / 16) return false;
  return grow_to(std::max(capacity_ * 2, capacity_ + bits / 8 + 2));
}

// ---- writing ----

void BitBuffer::append(std::uint64_t value, unsigned bits) {
  // One store writes the partial byte, the new bits and zeros behind them; the slack keeps it
  // inside the allocation.
  const std::size_t index = total_bits_ >> 3;
  const unsigned used = static_cast<unsigned>(total_bits_ & 7);
  std::uint8_t* at = buffer_.get() + index;
  const std::uint64_t partial = static_cast<std::uint8_t>(*at & static_cast<std::uint8_t>(0xFF00u >> used));
  store_be64(at, (partial << 56) | (value << (64 - used - bits)));
  total_bits_ += bits;
}

bool BitBuffer::write_zero_bits(unsigned bits) {
  if (bits == 0) return true;
  if (!ensure_room(bits)) return false;
  std::uint8_t* bytes = buffer_.get();
  std::size_t first = total_bits_ >> 3;
  const unsigned used = static_cast<unsigned>(total_bits_ & 7);
  if (used != 0) {
    bytes[first] = static_cast<std::uint8_t>(bytes[first] & (0xFF00u >> used));
    ++first;
  }
  const std::size_t end = (total_bits_ + bits + 7) / 8;
  if (end > first) std::memset(bytes + first, 0, end - first);
  total_bits_ += bits;
  return true;
}

bool BitBuffer::write_bits(std::uint32_t value, unsigned bits) {
  if (bits == 0) return true;
  if (bits > 32 || !ensure_room(bits)) return false;
  append(value & low_mask(bits), bits);
  return true;
}

bool BitBuffer::write_signed_bits(std::int32_t value, unsigned bits) {
  return write_bits(static_cast<std::uint32_t>(value), bits);
}

bool BitBuffer::write_signed_block(std::span<const std::int32_t> values, unsigned bits) {
  if (bits > 32) return false;
  if (bits == 0 || values.empty()) return true;
  if (!ensure_room(values.size() * bits + 64)) return false;
  // The register of write_rice_block: the partial byte at the top, two fields at a time where
  // they fit in 56 bits, and the whole bytes stored after each.
  const std::uint64_t mask = low_mask(bits);
  const bool two = 2 * bits <= 56;
  std::uint8_t* at = buffer_.get() + (total_bits_ >> 3);
  unsigned fill = static_cast<unsigned>(total_bits_ & 7);
  std::uint64_t word = fill == 0 ? 0 : std::uint64_t{static_cast<std::uint8_t>(*at & (0xFF00u >> fill))} << 56;
  std::size_t i = 0;
  const auto put = [&](std::uint64_t code, unsigned length) {
    word |= code << (64 - fill - length);
    fill += length;
    store_be64(at, word);
    at += fill >> 3;
    word <<= fill & 56;
    fill &= 7;
  };
  if (two) {
    for (; i + 1 < values.size(); i += 2)
      put(((static_cast<std::uint32_t>(values[i]) & mask) << bits) | (static_cast<std::uint32_t>(values[i + 1]) & mask),
          2 * bits);
  }
  for (; i < values.size(); ++i) put(static_cast<std::uint32_t>(values[i]) & mask, bits);
  total_bits_ = static_cast<std::size_t>(at - buffer_.get()) * 8 + fill;
  return true;
}

bool BitBuffer::write_bits64(std::uint64_t value, unsigned bits) {
  if (bits == 0) return true;
  if (bits > 64 || !ensure_room(bits)) return false;
  value &= low_mask(bits);
  if (bits > 32) {
    append(value >> 32, bits - 32);
    append(value & 0xFFFFFFFFu, 32);
  } else {
    append(value, bits);
  }
  return true;
}

bool BitBuffer::write_u32_le(std::uint32_t value) {
  for (unsigned shift = 0; shift < 32; shift += 8) {
    if (!write_bits((value >> shift) & 0xFF, 8)) return false;
  }
  return true;
}

bool BitBuffer::write_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  // Grow as a run of 8-bit writes would, but allocate only once.
  const std::size_t needed = total_bits_ + 8 * bytes.size();
  std::size_t capacity = capacity_;
  while (capacity * 8 < needed) {
    if (capacity > std::numeric_limits<std::size_t>::max() / 16) return false;
    capacity = std::max(capacity * 2, capacity + 3);
  }
  if (!grow_to(capacity)) return false;
  if ((total_bits_ & 7) == 0) {
    std::memcpy(buffer_.get() + (total_bits_ >> 3), bytes.data(), bytes.size());
    total_bits_ += 8 * bytes.size();
    return true;
  }
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    append(std::uint64_t{bytes[i]} << 24 | std::uint64_t{bytes[i + 1]} << 16 | std::uint64_t{bytes[i + 2]} << 8 |
               bytes[i + 3],
           32);
  }
  for (; i < bytes.size(); ++i) append(bytes[i], 8);
  return true;
}

bool BitBuffer::write_unary(std::uint32_t value) {
  if (value < 32) return write_bits(1, value + 1);
  if (value < 64) return write_bits64(1, value + 1);
  return write_zero_bits(value) && write_bits(1, 1);
}

bool BitBuffer::write_rice(std::int32_t value, unsigned parameter) {
  if (parameter > 30) return false;
  const std::uint32_t folded = fold_signed(value);
  const std::uint32_t msbs = folded >> parameter;
  const std::uint32_t terminated = (1u << parameter) | static_cast<std::uint32_t>(folded & low_mask(parameter));
  const std::uint64_t length = std::uint64_t{msbs} + 1 + parameter;
  if (length <= 32) {
    if (!ensure_room(length)) return false;
    append(terminated, static_cast<unsigned>(length));
    return true;
  }
  return write_zero_bits(msbs) && write_bits(terminated, parameter + 1);
}

VELK_VECTOR_CLONES bool BitBuffer::write_rice_block(std::span<const std::int32_t> values, unsigned parameter) {
  if (parameter > 30) return false;
  // Two passes over each run of codes. The first, which vectorises, joins every two codes into
  // one of up to 56 bits (or marks the pair as too long). The second is the serial part: a
  // register holds the partial byte at its top, each pair is put below it and the whole bytes
  // are stored (the slack makes an 8-byte store at any index up to the capacity safe), leaving
  // only the partial byte: up to 56 bits fit, and the register never fills to 64 bits, which
  // no shift could empty. A pair too long goes code by code through write_rice.
  constexpr unsigned kLongestFast = 56;
  constexpr std::size_t kPairs = 128;  // pairs per room check
  const std::uint32_t low = static_cast<std::uint32_t>(low_mask(parameter));
  const std::uint32_t stop_bit = 1u << parameter;
  std::uint64_t codes[kPairs];
  std::uint32_t lengths[kPairs];
  std::size_t i = 0;
  while (values.size() - i >= 2) {
    const std::size_t pairs = std::min(kPairs, (values.size() - i) / 2);
    if (!ensure_room(pairs * kLongestFast + 8)) return false;
    const std::int32_t* run = values.data() + i;
    for (std::size_t j = 0; j < pairs; ++j) {
      const std::uint32_t first = fold_signed(run[2 * j]);
      const std::uint32_t second = fold_signed(run[2 * j + 1]);
      // Unary parts capped so that the sums cannot wrap; a capped pair is too long anyway.
      const std::uint32_t first_length = std::min(first >> parameter, 63u) + 1 + parameter;
      const std::uint32_t second_length = std::min(second >> parameter, 63u) + 1 + parameter;
      codes[j] =
          (std::uint64_t{stop_bit | (first & low)} << std::min(second_length, 63u)) | (stop_bit | (second & low));
      lengths[j] = first_length + second_length;
    }
    std::size_t j = 0;
    while (j < pairs) {
      std::uint8_t* at = buffer_.get() + (total_bits_ >> 3);
      unsigned fill = static_cast<unsigned>(total_bits_ & 7);
      std::uint64_t word = fill == 0 ? 0 : std::uint64_t{static_cast<std::uint8_t>(*at & (0xFF00u >> fill))} << 56;
      for (; j < pairs && lengths[j] <= kLongestFast; ++j) {
        word |= codes[j] << (64 - fill - lengths[j]);
        fill += lengths[j];
        store_be64(at, word);
        at += fill >> 3;
        word <<= fill & 56;
        fill &= 7;
      }
      total_bits_ = static_cast<std::size_t>(at - buffer_.get()) * 8 + fill;
      if (j < pairs) {
        // write_rice may grow the buffer: the room for the rest of the run is asked again.
        if (!write_rice(run[2 * j], parameter) || !write_rice(run[2 * j + 1], parameter)) return false;
        ++j;
        if (!ensure_room((pairs - j) * kLongestFast + 8)) return false;
      }
    }
    i += 2 * pairs;
  }
  if (i < values.size() && !write_rice(values[i], parameter)) return false;
  return true;
}

bool BitBuffer::write_utf8_u32(std::uint32_t value) {
  // Beyond 31 bits the coding would be unreadable; refuse rather than write it.
  if (value > 0x7FFFFFFFu) return false;
  return write_utf8_number(*this, value);
}

bool BitBuffer::write_utf8_u64(std::uint64_t value) {
  if (value > 0xFFFFFFFFFull) return false;
  return write_utf8_number(*this, value);
}

bool BitBuffer::pad_to_byte_boundary() {
  const unsigned used = static_cast<unsigned>(total_bits_ & 7);
  return used == 0 || write_zero_bits(8 - used);
}

std::uint8_t BitBuffer::write_crc8() const { return buffer_ ? crc8({buffer_.get(), blurbs()}) : std::uint8_t{0}; }

std::uint16_t BitBuffer::write_crc16() const { return buffer_ ? crc16({buffer_.get(), blurbs()}) : std::uint16_t{0}; }

bool BitBuffer::write_is_byte_aligned() const { return (total_bits_ & 7) == 0; }

std::span<const std::uint8_t> BitBuffer::written_bytes() const {
  if (!buffer_) return {};
  const std::size_t first = consumed_total_ >> 3;
  return {buffer_.get() + first, blurbs() - first};
}

// ---- reading ----

void BitBuffer::set_read_source(ReadSource source) { source_ = std::move(source); }

void BitBuffer::fold_consumed() const {
  const std::size_t consumed = consumed_total_ >> 3;
  if (consumed > crc_folded_) {
    read_crc16_ = crc16({buffer_.get() + crc_folded_, consumed - crc_folded_}, read_crc16_);
    crc_folded_ = consumed;
  }
}

bool BitBuffer::refill() {
  const std::size_t consumed = consumed_total_ >> 3;
  if (consumed > 0) {
    fold_consumed();
    std::uint8_t* bytes = buffer_.get();
    const std::size_t in_use = (total_bits_ + 7) / 8;
    const std::size_t kept = in_use - consumed;
    std::memmove(bytes, bytes + consumed, kept);
    std::memset(bytes + kept, 0, consumed);
    total_bits_ -= 8 * consumed;
    consumed_total_ -= 8 * consumed;
    crc_folded_ = 0;
  }
  if (capacity_ <= 1 && !grow_to(16)) return false;
  // New bytes go behind the complete bytes; a partial byte (only there when reading what was
  // written) keeps its room at the end so that the bit total never exceeds the capacity.
  const std::size_t start = total_bits_ >> 3;
  const std::size_t reserved = (total_bits_ & 7) != 0 ? 1 : 0;
  if (capacity_ - start - reserved == 0 && !grow_to(capacity_ * 2)) return false;
  const std::size_t room = capacity_ - start - reserved;
  if (!source_) return false;
  std::size_t stored = 0;
  if (!source_({buffer_.get() + start, room}, stored)) return false;
  if (stored > room) return false;
  total_bits_ += 8 * stored;
  return true;
}

bool BitBuffer::read_bits(std::uint32_t& value, unsigned bits) {
  if (bits == 0) {
    value = 0;
    return true;
  }
  if (bits > 32) return false;
  while (total_bits_ - consumed_total_ < bits) {
    if (!refill()) return false;
  }
  // At least 57 bits of the word are the buffer's own, so one load serves up to 32 bits.
  const std::uint64_t word = load_be64(buffer_.get() + (consumed_total_ >> 3)) << (consumed_total_ & 7);
  value = static_cast<std::uint32_t>(word >> (64 - bits));
  consumed_total_ += bits;
  return true;
}

bool BitBuffer::read_signed_bits(std::int32_t& value, unsigned bits) {
  std::uint32_t raw;
  if (!read_bits(raw, bits)) return false;
  if (bits == 0 || bits == 32) {
    value = static_cast<std::int32_t>(raw);
  } else {
    value = static_cast<std::int32_t>(raw << (32 - bits)) >> (32 - bits);
  }
  return true;
}

bool BitBuffer::read_signed_block(std::span<std::int32_t> values, unsigned bits) {
  if (bits > 32) return false;
  if (bits == 0) {
    std::fill(values.begin(), values.end(), 0);
    return true;
  }
  std::size_t i = 0;
  while (i < values.size()) {
    // The fields held, each from one load as in read_bits; then one that needs a refill.
    const std::size_t held = std::min<std::size_t>(values.size() - i, (total_bits_ - consumed_total_) / bits);
    const std::uint8_t* bytes = buffer_.get();
    std::size_t at = consumed_total_;
    for (const std::size_t end = i + held; i < end; ++i, at += bits) {
      const std::uint64_t word = load_be64(bytes + (at >> 3)) << (at & 7);
      values[i] = static_cast<std::int32_t>(static_cast<std::int64_t>(word) >> (64 - bits));
    }
    consumed_total_ = at;
    if (i < values.size() && !read_signed_bits(values[i++], bits)) return false;
  }
  return true;
}

bool BitBuffer::read_bits64(std::uint64_t& value, unsigned bits) {
  if (bits <= 32) {
    std::uint32_t low;
    if (!read_bits(low, bits)) return false;
    value = low;
    return true;
  }
  if (bits > 64) return false;
  while (total_bits_ - consumed_total_ < bits) {
    if (!refill()) return false;
  }
  // Two loads: the high bits - 32 bits, then the low 32.
  const std::uint8_t* bytes = buffer_.get();
  const unsigned high_bits = bits - 32;
  const std::uint64_t high = (load_be64(bytes + (consumed_total_ >> 3)) << (consumed_total_ & 7)) >> (64 - high_bits);
  consumed_total_ += high_bits;
  const std::uint64_t low = (load_be64(bytes + (consumed_total_ >> 3)) << (consumed_total_ & 7)) >> 32;
  consumed_total_ += 32;
  value = high << 32 | low;
  return true;
}

bool BitBuffer::read_u32_le(std::uint32_t& value) {
  std::uint32_t result = 0;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    std::uint32_t byte;
    if (!read_bits(byte, 8)) return false;
    result |= byte << shift;
  }
  value = result;
  return true;
}

bool BitBuffer::skip_bits(unsigned bits) {
  std::uint32_t scratch;
  const unsigned offset = static_cast<unsigned>(consumed_total_ & 7);
  if (offset != 0 && bits > 0) {
    const unsigned head = std::min(bits, 8 - offset);
    if (!read_bits(scratch, head)) return false;
    bits -= head;
  }
  if (bits >= 8) {
    if (!take_aligned_bytes(nullptr, bits / 8)) return false;
    bits %= 8;
  }
  return read_bits(scratch, bits);
}

bool BitBuffer::take_aligned_bytes(std::uint8_t* destination, std::size_t count) {
  if ((consumed_total_ & 7) != 0) return false;
  while (count > 0) {
    const std::size_t first = consumed_total_ >> 3;
    const std::size_t held = total_bits_ >> 3;
    if (first == held) {
      if (!refill()) return false;
      continue;
    }
    const std::size_t taken = std::min(count, held - first);
    fold_consumed();
    if (destination != nullptr) {
      std::memcpy(destination, buffer_.get() + first, taken);
      destination += taken;
    }
    consumed_total_ += 8 * taken;
    crc_folded_ = consumed_total_ >> 3;  // these bytes stay out of the CRC
    count -= taken;
  }
  return true;
}

bool BitBuffer::read_aligned_bytes(std::span<std::uint8_t> destination) {
  return take_aligned_bytes(destination.data(), destination.size());
}

bool BitBuffer::skip_aligned_bytes(std::size_t count) { return take_aligned_bytes(nullptr, count); }

bool BitBuffer::read_unary(std::uint32_t& value) {
  std::uint32_t zeros = 0;
  for (;;) {
    while (consumed_total_ < total_bits_) {
      const unsigned offset = static_cast<unsigned>(consumed_total_ & 7);
      const unsigned window = static_cast<unsigned>(std::min<std::size_t>(total_bits_ - consumed_total_, 64 - offset));
      const std::uint64_t word =
          (load_be64(buffer_.get() + (consumed_total_ >> 3)) << offset) & (~std::uint64_t{0} << (64 - window));
      if (word != 0) {
        const auto leading = static_cast<unsigned>(std::countl_zero(word));
        consumed_total_ += leading + 1;
        value = zeros + leading;
        return true;
      }
      consumed_total_ += window;
      zeros += window;
    }
    if (!refill()) return false;
  }
}

bool BitBuffer::read_bits_streaming(std::uint32_t& value, unsigned bits) {
  std::uint64_t result = 0;
  while (bits > 0) {
    const std::size_t held = total_bits_ - consumed_total_;
    if (held == 0) {
      if (!refill()) return false;
      continue;
    }
    const unsigned taken = static_cast<unsigned>(std::min<std::size_t>(bits, held));
    const std::uint64_t word = load_be64(buffer_.get() + (consumed_total_ >> 3)) << (consumed_total_ & 7);
    result = (result << taken) | (word >> (64 - taken));
    consumed_total_ += taken;
    bits -= taken;
  }
  value = static_cast<std::uint32_t>(result);
  return true;
}

bool BitBuffer::read_rice(std::int32_t& value, unsigned parameter) {
  if (parameter > 31) return false;
  std::uint32_t msbs, lsbs;
  if (!read_unary(msbs) || !read_bits(lsbs, parameter)) return false;
  value = unfold_signed((msbs << parameter) | lsbs);
  return true;
}

namespace {

// Rice codes are decoded from a register of up to 56 of the held bits: at least 57 bits are
// loaded, and taking 56 keeps every shift below 64.
constexpr std::size_t kRiceRegisterBits = 56;

// How many codes to decode from one register load before looking at whether they fit: as
// many as nearly always do for the parameter (a code is usually the parameter plus one or two
// bits long), at most 8. At 14, the largest parameter a frame can give, the residual is often
// wider than the parameter and its codes longer: two. The count only decides how often the
// register is reloaded and how often a group has to be decoded again one code at a time,
// never what is decoded.
constexpr unsigned rice_group_size(unsigned parameter) {
  if (parameter >= 14) return 2;
  const unsigned usual = static_cast<unsigned>((kRiceRegisterBits - 8) / (parameter + 2));
  return usual > 8 ? 8 : usual;
}

// Where a group of codes is being decoded: the held bytes, the position in bits and the end
// of the held bits, and the values decoded so far of `count`.
struct RiceRun {
  const std::uint8_t* bytes;
  std::size_t at;
  std::size_t end;
  std::uint32_t* out;
  std::size_t i;
  std::size_t count;
  unsigned parameter;
};

// Decodes a group of Group codes from a fresh register, if a whole group is wanted, a whole
// register is held and the group fits in it; the codes are stored folded (see unfold_signed).
// A code is decoded without looking at whether it fits, so that only the shifts and the
// count of leading zeros lie between one code and the next; once the group is decoded, its
// length says whether every code of it was read from held bits. A group that does not fit is
// left to the caller (its values are written over): false, with the run unchanged.
// Alone, the shift of each code's tail is made beside the count of its zeros, so that one
// shift, not two, waits for the count; beside the hash (Beside), where the two loops share the
// processor's shifters, the one shift fewer is faster.
template <unsigned Group, bool Beside>
[[gnu::always_inline]] inline bool read_rice_group(RiceRun& run) {
  if (run.count - run.i < Group || run.end - run.at < kRiceRegisterBits) return false;
  const unsigned parameter = run.parameter;
  const unsigned stop_shift = 63 - parameter;
  const unsigned code_tail = parameter + 1;
  std::uint64_t cache = load_be64(run.bytes + (run.at >> 3)) << (run.at & 7);
  std::uint32_t* out = run.out + run.i;
  unsigned zeros_in_group = 0;
  for (unsigned g = 0; g < Group; ++g) {
    // An empty register gives 64 zeros: the masks keep the shifts defined, and such a group
    // does not fit.
    const auto zeros = static_cast<unsigned>(std::countl_zero(cache));
    const std::uint64_t from_stop = cache << (zeros & 63);
    // The stop bit and the low bits, then the zeros counted above it: (zeros << k) | low with
    // the stop bit added, which read_rice_block takes off every code at the end.
    const auto stop_and_low = static_cast<std::uint32_t>(from_stop >> stop_shift);
    out[g] = stop_and_low + (zeros << parameter);
    if constexpr (Beside)
      cache = from_stop << code_tail;
    else
      cache = (cache << code_tail) << (zeros & 63);
    zeros_in_group += zeros;
  }
  const std::size_t length = zeros_in_group + std::size_t{Group} * code_tail;
  if (length > kRiceRegisterBits) return false;
  run.i += Group;
  run.at += length;
  return true;
}

// Groups beside the steps of the hash (md5_backlog_beside): one a call, StepsPerCode steps a
// code. After the first group that read_rice_group leaves, the steps go on alone to the end
// of their block.
template <unsigned Group, unsigned StepsPerCode>
struct RiceGroupsBeside {
  static constexpr unsigned kSteps = Group * StepsPerCode;
  static constexpr std::size_t kCodesABlock = (64 + kSteps - 1) / kSteps * Group;
  RiceRun run;
  bool going = true;
  [[gnu::always_inline]] bool wants_block() const { return going && run.count - run.i >= kCodesABlock; }
  [[gnu::always_inline]] void operator()() {
    if (going) going = read_rice_group<Group, true>(run);
  }
};

// Decodes groups while read_rice_group can, with the backlog's blocks between them while it
// has any. Returns the number of codes decoded; `position` moves past them.
template <unsigned Group, unsigned StepsPerCode>
[[gnu::always_inline]] inline std::size_t read_rice_groups(const std::uint8_t* bytes, std::size_t& position,
                                                           std::size_t end, std::uint32_t* out, std::size_t count,
                                                           unsigned parameter, Md5Backlog& backlog) {
  using Beside = RiceGroupsBeside<Group, StepsPerCode>;
  Beside groups{{bytes, position, end, out, 0, count, parameter}};
  md5_backlog_beside<Beside::kSteps>(backlog, groups);
  if (groups.going)
    while (read_rice_group<Group, false>(groups.run)) {
    }
  position = groups.run.at;
  return groups.run.i;
}

// read_rice_groups for the group size of rice_group_size; none below 2.
template <unsigned StepsPerCode>
[[gnu::always_inline]] inline std::size_t read_rice_groups_of(unsigned group, const std::uint8_t* bytes,
                                                              std::size_t& position, std::size_t end,
                                                              std::uint32_t* out, std::size_t count, unsigned parameter,
                                                              Md5Backlog& backlog) {
  switch (group) {
    case 0:
    case 1:
      return 0;
    case 2:
      return read_rice_groups<2, StepsPerCode>(bytes, position, end, out, count, parameter, backlog);
    case 3:
      return read_rice_groups<3, StepsPerCode>(bytes, position, end, out, count, parameter, backlog);
    case 4:
      return read_rice_groups<4, StepsPerCode>(bytes, position, end, out, count, parameter, backlog);
    case 5:
      return read_rice_groups<5, StepsPerCode>(bytes, position, end, out, count, parameter, backlog);
    case 6:
      return read_rice_groups<6, StepsPerCode>(bytes, position, end, out, count, parameter, backlog);
    case 7:
      return read_rice_groups<7, StepsPerCode>(bytes, position, end, out, count, parameter, backlog);
    default:
      return read_rice_groups<8, StepsPerCode>(bytes, position, end, out, count, parameter, backlog);
  }
}

}  // namespace

VELK_VECTOR_CLONES bool BitBuffer::read_rice_block(std::span<std::int32_t> values, unsigned parameter,
                                                   Md5Backlog* backlog, unsigned steps_per_code) {
  if (parameter > 31) return false;
  Md5Backlog idle;
  Md5Backlog& side = backlog != nullptr ? *backlog : idle;
  // Every path stores the folded value plus the stop bit (modulo 2^32); one pass at the end
  // takes it off and unfolds them all.
  auto* out = reinterpret_cast<std::uint32_t*>(values.data());
  const std::size_t count = values.size();
  const std::uint32_t stop_bit = 1u << parameter;
  const unsigned group = rice_group_size(parameter);
  std::size_t i = 0;
  while (i < count) {
    const std::size_t end = total_bits_;
    std::size_t position = consumed_total_;
    const std::size_t decoded_before = i;
    const std::uint8_t* bytes = buffer_.get();
    while (position < end && i < count) {
      i += steps_per_code > 1
               ? read_rice_groups_of<2>(group, bytes, position, end, out + i, count - i, parameter, side)
               : read_rice_groups_of<1>(group, bytes, position, end, out + i, count - i, parameter, side);
      // What the groups leave (the last codes of the block or of the held bits, or a group
      // that did not fit), one code at a time from one fresh register, each checked.
      std::size_t cached = std::min<std::size_t>(kRiceRegisterBits, end - position);
      std::uint64_t cache = load_be64(bytes + (position >> 3)) << (position & 7);
      const std::size_t decoded_by_groups = i;
      while (i < count) {
        const auto zeros = static_cast<unsigned>(std::countl_zero(cache | 1));
        const unsigned length = zeros + 1 + parameter;
        if (length > cached) break;
        out[i++] = (zeros << parameter) + static_cast<std::uint32_t>(cache >> (64 - length));
        cache <<= length;
        cached -= length;
        position += length;
      }
      if (i == decoded_by_groups) break;  // a code longer than a register or than what is held
    }
    consumed_total_ = position;
    if (i == count) break;
    if (i != decoded_before) continue;  // the next code starts a fresh register
    // A code longer than a register or running past the held bytes: take what is held and
    // refill only when it is used up.
    std::uint32_t msbs, lsbs;
    if (!read_unary(msbs) || !read_bits_streaming(lsbs, parameter)) return false;
    out[i++] = ((msbs << parameter) | lsbs) + stop_bit;
  }
  for (std::size_t k = 0; k < count; ++k) values[k] = unfold_signed(out[k] - stop_bit);
  return true;
}

bool BitBuffer::read_utf8_u32(std::uint32_t& value, std::vector<std::uint8_t>* raw) {
  std::uint64_t result = 0;
  bool valid;
  if (!read_utf8_number(*this, false, raw, result, valid)) return false;
  value = valid ? static_cast<std::uint32_t>(result) : 0xFFFFFFFFu;
  return true;
}

bool BitBuffer::read_utf8_u64(std::uint64_t& value, std::vector<std::uint8_t>* raw) {
  std::uint64_t result = 0;
  bool valid;
  if (!read_utf8_number(*this, true, raw, result, valid)) return false;
  value = valid ? result : ~std::uint64_t{0};
  return true;
}

void BitBuffer::reset_read_crc16(std::uint16_t seed) {
  read_crc16_ = seed;
  crc_folded_ = consumed_total_ >> 3;
}

std::uint16_t BitBuffer::current_read_crc16() const {
  fold_consumed();
  return read_crc16_;
}

bool BitBuffer::read_is_byte_aligned() const { return (consumed_total_ & 7) == 0; }
unsigned BitBuffer::bits_to_byte_boundary() const { return 8 - static_cast<unsigned>(consumed_total_ & 7); }
std::size_t BitBuffer::unconsumed_bytes() const { return (total_bits_ - consumed_total_) / 8; }

// ---- state ----

std::size_t BitBuffer::capacity() const { return capacity_; }
std::size_t BitBuffer::blurbs() const { return total_bits_ >> 3; }
unsigned BitBuffer::bits() const { return static_cast<unsigned>(total_bits_ & 7); }
std::size_t BitBuffer::total_bits() const { return total_bits_; }
std::size_t BitBuffer::consumed_blurbs() const { return consumed_total_ >> 3; }
unsigned BitBuffer::consumed_bits() const { return static_cast<unsigned>(consumed_total_ & 7); }
std::size_t BitBuffer::total_consumed_bits() const { return consumed_total_; }

void BitBuffer::dump(std::FILE* out) const {
  std::fprintf(out,
               "bitbuffer: capacity=%zu blurbs=%zu bits=%u total_bits=%zu consumed: blurbs=%zu, bits=%u, "
               "total_bits=%zu\n",
               capacity_, blurbs(), bits(), total_bits_, consumed_blurbs(), consumed_bits(), consumed_total_);
  const auto print_byte = [&](std::size_t index, unsigned count) {
    std::fprintf(out, "%08zX: ", index);
    for (unsigned j = 0; j < count; ++j) {
      const bool consumed = 8 * index + j < consumed_total_;
      std::fputc(consumed ? '.' : ((buffer_[index] >> (7 - j)) & 1) ? '1' : '0', out);
    }
    std::fputc('\n', out);
  };
  for (std::size_t i = 0; i < blurbs(); ++i) print_byte(i, 8);
  if (bits() > 0) print_byte(blurbs(), bits());
}

void bitbuffer_dump(const BitBuffer* buffer, std::FILE* out) {
  if (buffer == nullptr) {
    std::fputs("bitbuffer is NULL\n", out);
    return;
  }
  buffer->dump(out);
}

}  // namespace velk
