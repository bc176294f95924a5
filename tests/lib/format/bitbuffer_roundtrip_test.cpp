// Every field kind written with random values and read back through a source that hands out
// a few bytes at a time; the read CRC-16 must end equal to the CRC-16 of the bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "format/bitbuffer_support.h"
#include "format/bitbuffer.h"
#include "format/crc.h"
#include "support/test_backlog.h"

namespace velk {
namespace {

using test::bytes_of;
using test::feed;

enum class Kind { Bits, SignedBits, Bits64, U32le, Unary, Rice, Utf8u32, Utf8u64, ZeroBits };

struct Field {
  Kind kind;
  unsigned bits;  // width, or Rice parameter
  std::uint64_t value;
};

std::int64_t as_signed(const Field& f) { return static_cast<std::int64_t>(f.value); }

// Width-sized random values, biased towards the extremes.
std::uint64_t random_value(std::mt19937_64& rng, unsigned bits) {
  if (bits == 0) return 0;
  const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  switch (rng() % 4) {
    case 0:
      return mask;
    case 1:
      return 0;
    default:
      return rng() & mask;
  }
}

std::int32_t random_residual(std::mt19937_64& rng, unsigned parameter) {
  switch (rng() % 16) {
    case 0:
      return std::numeric_limits<std::int32_t>::max() >> (14 - std::min(parameter, 14u) + 4);
    case 1:
      return std::numeric_limits<std::int32_t>::min() >> (14 - std::min(parameter, 14u) + 4);
    case 2:
      return static_cast<std::int32_t>(rng() % 4096) - 2048;  // long unary runs for small k
    default: {
      const unsigned magnitude = parameter + static_cast<unsigned>(rng() % 4);
      const auto span = std::int64_t{1} << magnitude;
      return static_cast<std::int32_t>(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(2 * span)) - span);
    }
  }
}

std::vector<Field> random_fields(std::mt19937_64& rng, std::size_t count) {
  std::vector<Field> fields;
  const unsigned unary_lengths[] = {0, 1, 7, 8, 31, 32, 33, 63, 64, 65, 70, 71, 200};
  for (std::size_t i = 0; i < count; ++i) {
    const auto kind = static_cast<Kind>(rng() % 9);
    Field f{kind, 0, 0};
    switch (kind) {
      case Kind::Bits:
        f.bits = static_cast<unsigned>(rng() % 33);
        f.value = random_value(rng, f.bits);
        break;
      case Kind::SignedBits: {
        f.bits = 1 + static_cast<unsigned>(rng() % 32);
        const std::int64_t low = -(std::int64_t{1} << (f.bits - 1)), high = -low - 1;
        const std::int64_t choices[] = {
            low, high, -1, 0, low + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(high - low + 1))};
        f.value = static_cast<std::uint64_t>(choices[rng() % 5]);
        break;
      }
      case Kind::Bits64:
        f.bits = static_cast<unsigned>(rng() % 65);
        f.value = random_value(rng, f.bits);
        break;
      case Kind::U32le:
        f.value = random_value(rng, 32);
        break;
      case Kind::Unary:
        f.value = rng() % 2 ? unary_lengths[rng() % std::size(unary_lengths)] : rng() % 300;
        break;
      case Kind::Rice:
        f.bits = static_cast<unsigned>(rng() % 15);
        f.value = static_cast<std::uint64_t>(std::int64_t{random_residual(rng, f.bits)});
        break;
      case Kind::Utf8u32:
        f.value = random_value(rng, static_cast<unsigned>(rng() % 32));
        break;
      case Kind::Utf8u64:
        f.value = random_value(rng, static_cast<unsigned>(rng() % 37));
        break;
      case Kind::ZeroBits:
        f.bits = static_cast<unsigned>(rng() % 100);
        break;
    }
    fields.push_back(f);
  }
  return fields;
}

bool write_field(BitBuffer& out, const Field& f) {
  switch (f.kind) {
    case Kind::Bits:
      return out.write_bits(static_cast<std::uint32_t>(f.value), f.bits);
    case Kind::SignedBits:
      return out.write_signed_bits(static_cast<std::int32_t>(as_signed(f)), f.bits);
    case Kind::Bits64:
      return out.write_bits64(f.value, f.bits);
    case Kind::U32le:
      return out.write_u32_le(static_cast<std::uint32_t>(f.value));
    case Kind::Unary:
      return out.write_unary(static_cast<std::uint32_t>(f.value));
    case Kind::Rice:
      return out.write_rice(static_cast<std::int32_t>(as_signed(f)), f.bits);
    case Kind::Utf8u32:
      return out.write_utf8_u32(static_cast<std::uint32_t>(f.value));
    case Kind::Utf8u64:
      return out.write_utf8_u64(f.value);
    case Kind::ZeroBits:
      return out.write_zero_bits(f.bits);
  }
  return false;
}

// Reads the field back; returns false when it does not match.
bool read_field(BitBuffer& in, const Field& f) {
  switch (f.kind) {
    case Kind::Bits: {
      std::uint32_t v;
      return in.read_bits(v, f.bits) && v == f.value;
    }
    case Kind::SignedBits: {
      std::int32_t v;
      return in.read_signed_bits(v, f.bits) && v == as_signed(f);
    }
    case Kind::Bits64: {
      std::uint64_t v;
      return in.read_bits64(v, f.bits) && v == f.value;
    }
    case Kind::U32le: {
      std::uint32_t v;
      return in.read_u32_le(v) && v == f.value;
    }
    case Kind::Unary: {
      std::uint32_t v;
      return in.read_unary(v) && v == f.value;
    }
    case Kind::Rice: {
      std::int32_t v;
      return in.read_rice(v, f.bits) && v == as_signed(f);
    }
    case Kind::Utf8u32: {
      std::uint32_t v;
      return in.read_utf8_u32(v) && v == f.value;
    }
    case Kind::Utf8u64: {
      std::uint64_t v;
      return in.read_utf8_u64(v) && v == f.value;
    }
    case Kind::ZeroBits: {
      std::uint64_t v;
      for (unsigned left = f.bits; left > 0;) {
        const unsigned step = std::min(left, 64u);
        if (!in.read_bits64(v, step) || v != 0) return false;
        left -= step;
      }
      return true;
    }
  }
  return false;
}

const std::vector<std::size_t> kFewBytes = {1, 3, 2, 7, 5};

TEST(BitBufferRoundTrip, EveryFieldKind) {
  std::mt19937_64 rng(20050205);
  const auto fields = random_fields(rng, 6000);
  BitBuffer writer;
  ASSERT_TRUE(writer.init());
  for (const Field& f : fields) ASSERT_TRUE(write_field(writer, f));
  ASSERT_TRUE(writer.pad_to_byte_boundary());
  const auto bytes = bytes_of(writer);
  ASSERT_EQ(writer.write_crc16(), crc16(bytes));

  // Once into a default-sized reader, once into one left to make its minimal room.
  for (const bool initialised : {true, false}) {
    BitBuffer reader;
    if (initialised) {
      ASSERT_TRUE(reader.init());
    }
    feed(reader, bytes, kFewBytes);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      ASSERT_TRUE(read_field(reader, fields[i])) << "field " << i << " kind " << static_cast<int>(fields[i].kind);
    }
    ASSERT_TRUE(reader.skip_bits(reader.bits_to_byte_boundary() % 8));
    EXPECT_EQ(reader.unconsumed_bytes(), 0u);
    EXPECT_EQ(reader.current_read_crc16(), crc16(bytes));
    std::uint32_t past;
    EXPECT_FALSE(reader.read_bits(past, 1));
  }
}

TEST(BitBufferRoundTrip, RiceBlockEqualsSingleReads) {
  std::mt19937_64 rng(7);
  // A few bytes at a time mostly tests the refills; everything at once the word-wide decoding.
  for (const auto& chunks : {kFewBytes, std::vector<std::size_t>{1 << 20}}) {
    for (unsigned parameter = 0; parameter <= 14; ++parameter) {
      std::vector<std::int32_t> values(3000);
      for (auto& v : values) v = random_residual(rng, parameter);
      BitBuffer writer;
      ASSERT_TRUE(writer.init());
      ASSERT_TRUE(writer.write_bits(5, 3));  // start off the byte boundary
      for (const std::int32_t v : values) ASSERT_TRUE(writer.write_rice(v, parameter));
      ASSERT_TRUE(writer.write_bits(1, 1));
      ASSERT_TRUE(writer.pad_to_byte_boundary());
      const auto bytes = bytes_of(writer);

      BitBuffer block_reader, single_reader;
      ASSERT_TRUE(block_reader.init());
      ASSERT_TRUE(single_reader.init());
      feed(block_reader, bytes, chunks);
      feed(single_reader, bytes, chunks);
      std::uint32_t head;
      ASSERT_TRUE(block_reader.read_bits(head, 3));
      ASSERT_TRUE(single_reader.read_bits(head, 3));
      // A signature backlog beside the codes where everything is held at once: the same codes,
      // and its blocks hashed right.
      test::TestBacklog side(20000, parameter, 5);
      Md5Backlog* backlog = chunks.size() == 1 ? side.backlog() : nullptr;
      std::vector<std::int32_t> decoded(values.size(), 0);
      for (std::size_t done = 0; done < values.size();) {
        const std::size_t n = std::min<std::size_t>(values.size() - done, rng() % 300);
        ASSERT_TRUE(block_reader.read_rice_block(std::span(decoded).subspan(done, n), parameter, backlog));
        for (std::size_t i = done; i < done + n; ++i) {
          std::int32_t single;
          ASSERT_TRUE(single_reader.read_rice(single, parameter));
          ASSERT_EQ(single, values[i]) << "k " << parameter << " value " << i;
        }
        done += n;
        ASSERT_EQ(block_reader.current_read_crc16(), single_reader.current_read_crc16());
        ASSERT_EQ(block_reader.consumed_bits(), single_reader.consumed_bits());
      }
      EXPECT_EQ(decoded, values) << "k " << parameter;
      // A block for about every 64 codes decoded in whole groups, which takes a few hundred
      // codes at a time.
      if (backlog != nullptr) {
        EXPECT_GT(side.taken(), values.size() / 64 / 2) << "k " << parameter;
      }
      EXPECT_TRUE(side.digest_right());
      std::uint32_t tail;
      ASSERT_TRUE(block_reader.read_bits(tail, 1));
      EXPECT_EQ(tail, 1u);
      ASSERT_TRUE(block_reader.skip_bits(block_reader.bits_to_byte_boundary() % 8));
      EXPECT_EQ(block_reader.current_read_crc16(), crc16(bytes));
    }
  }
}

// The block reader decodes several codes from one register before it looks at whether they
// fit, and takes the codes that do not singly. Codes whose lengths wander around the
// register's 56 bits, from every starting bit and with every parameter the reader takes, must
// come back as written, with the position and the CRC of single reads.
TEST(BitBufferRoundTrip, RiceBlockReaderAnyParameterAnyLength) {
  std::mt19937_64 rng(13);
  for (unsigned parameter = 0; parameter <= 30; ++parameter) {
    for (unsigned offset = 0; offset < 8; ++offset) {
      std::vector<std::int32_t> values(600);
      for (auto& v : values) {
        // Mostly codes of about the parameter's length, some with unary parts of up to 60 bits.
        const std::uint32_t high = rng() % 8 == 0 ? static_cast<std::uint32_t>(rng() % 61) : 0;
        const std::uint64_t folded =
            (std::uint64_t{high} << parameter) + (rng() & ((std::uint64_t{2} << parameter) - 1));
        v = rng() % 64 == 0 ? random_residual(rng, parameter)
                            : static_cast<std::int32_t>((folded >> 1) ^ (0u - (folded & 1u)));
      }
      BitBuffer writer;
      ASSERT_TRUE(writer.init());
      ASSERT_TRUE(writer.write_bits(0x55, offset));
      for (const std::int32_t v : values) ASSERT_TRUE(writer.write_rice(v, parameter));
      ASSERT_TRUE(writer.write_bits(1, 1));
      ASSERT_TRUE(writer.pad_to_byte_boundary());
      const auto bytes = bytes_of(writer);

      BitBuffer block_reader, single_reader;
      ASSERT_TRUE(block_reader.init());
      ASSERT_TRUE(single_reader.init());
      feed(block_reader, bytes);
      feed(single_reader, bytes);
      std::uint32_t head;
      ASSERT_TRUE(block_reader.read_bits(head, offset));
      ASSERT_TRUE(single_reader.read_bits(head, offset));
      std::vector<std::int32_t> decoded(values.size(), 0);
      for (std::size_t done = 0; done < values.size();) {
        const std::size_t n = std::min<std::size_t>(values.size() - done, 1 + rng() % 100);
        ASSERT_TRUE(block_reader.read_rice_block(std::span(decoded).subspan(done, n), parameter));
        for (std::size_t i = done; i < done + n; ++i) {
          std::int32_t single;
          ASSERT_TRUE(single_reader.read_rice(single, parameter));
        }
        done += n;
        ASSERT_EQ(block_reader.total_consumed_bits(), single_reader.total_consumed_bits())
            << "k " << parameter << " offset " << offset << " after " << done;
      }
      ASSERT_EQ(decoded, values) << "k " << parameter << " offset " << offset;
      std::uint32_t tail;
      ASSERT_TRUE(block_reader.read_bits(tail, 1));
      EXPECT_EQ(tail, 1u);
      ASSERT_TRUE(block_reader.skip_bits(block_reader.bits_to_byte_boundary() % 8));
      EXPECT_EQ(block_reader.current_read_crc16(), crc16(bytes));
    }
  }
}

// The block writer keeps codes in a register and takes the long ones singly; it must give the
// single writer's bits from any starting bit, whatever the lengths.
TEST(BitBufferRoundTrip, RiceBlockWriterEqualsSingleWrites) {
  std::mt19937_64 rng(11);
  for (unsigned parameter = 0; parameter <= 30; ++parameter) {
    for (unsigned offset = 0; offset < 8; ++offset) {
      // An odd count: the block writer takes codes two by two, 256 per room check.
      std::vector<std::int32_t> values(701);
      for (auto& v : values) v = random_residual(rng, parameter);
      // Codes of exactly 56 and 57 bits, on each side of the register's limit, and the extremes.
      const auto fold_to_value = [](std::uint32_t folded) {
        return static_cast<std::int32_t>((folded >> 1) ^ (0u - (folded & 1u)));
      };
      if (parameter < 55) {
        values[10] = fold_to_value((55u - parameter) << parameter);
        values[11] = fold_to_value((56u - parameter) << parameter);
      }
      // A short code followed by one of a quarter of a million bytes, which must not pass as a
      // partner for the short one.
      if (parameter < 2) {
        values[29] = 1;
        values[30] = std::int32_t{1} << 20;
      }
      // Long codes on both places of a pair at the ends of a room check.
      if (parameter <= 25) {
        for (const std::size_t at : {255, 256, 511, 700}) values[at] = fold_to_value(100u << parameter);
      }
      // The extremes where their unary parts stay short.
      if (parameter >= 20) {
        values[20] = std::numeric_limits<std::int32_t>::min();
        values[21] = std::numeric_limits<std::int32_t>::max();
      }
      BitBuffer single, block;
      ASSERT_TRUE(single.init());
      ASSERT_TRUE(block.init());
      ASSERT_TRUE(single.write_bits(0x55, offset));
      ASSERT_TRUE(block.write_bits(0x55, offset));
      for (const std::int32_t v : values) ASSERT_TRUE(single.write_rice(v, parameter));
      ASSERT_TRUE(block.write_rice_block(values, parameter));
      ASSERT_TRUE(single.write_bits(3, 2));
      ASSERT_TRUE(block.write_bits(3, 2));
      ASSERT_EQ(block.total_bits(), single.total_bits()) << "k " << parameter << " offset " << offset;
      ASSERT_TRUE(single.pad_to_byte_boundary());
      ASSERT_TRUE(block.pad_to_byte_boundary());
      ASSERT_EQ(bytes_of(block), bytes_of(single)) << "k " << parameter << " offset " << offset;
    }
  }
  BitBuffer refused;
  ASSERT_TRUE(refused.init());
  const std::int32_t one[] = {1};
  EXPECT_FALSE(refused.write_rice_block(one, 31));
  EXPECT_EQ(refused.total_bits(), 0u);
}

// The block writer of fixed-width fields keeps them in a register, two at a time up to 28
// bits; it must give the single writer's bits from any starting bit, at every width, and the
// block reader must give the values back.
TEST(BitBufferRoundTrip, SignedBlockWriterEqualsSingleWrites) {
  std::mt19937_64 rng(12);
  for (unsigned bits = 0; bits <= 32; ++bits) {
    for (unsigned offset = 0; offset < 8; ++offset) {
      // Odd and even counts; values of the full width, the extremes among them.
      for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{333}, std::size_t{4096}}) {
        std::vector<std::int32_t> values(count);
        for (auto& v : values) {
          const auto random = static_cast<std::int32_t>(rng());
          v = bits == 0 ? 0 : bits == 32 ? random : random >> (32 - bits);
        }
        if (bits > 0) {
          values.front() = bits == 32 ? std::numeric_limits<std::int32_t>::min() : -(std::int32_t{1} << (bits - 1));
          values.back() = bits == 32 ? std::numeric_limits<std::int32_t>::max() : (std::int32_t{1} << (bits - 1)) - 1;
        }
        BitBuffer single, block;
        ASSERT_TRUE(single.init());
        ASSERT_TRUE(block.init());
        ASSERT_TRUE(single.write_bits(0x55, offset));
        ASSERT_TRUE(block.write_bits(0x55, offset));
        for (const std::int32_t v : values) ASSERT_TRUE(single.write_signed_bits(v, bits));
        ASSERT_TRUE(block.write_signed_block(values, bits));
        ASSERT_TRUE(single.write_bits(3, 2));
        ASSERT_TRUE(block.write_bits(3, 2));
        ASSERT_EQ(block.total_bits(), single.total_bits()) << "bits " << bits << " offset " << offset;
        ASSERT_TRUE(single.pad_to_byte_boundary());
        ASSERT_TRUE(block.pad_to_byte_boundary());
        ASSERT_EQ(bytes_of(block), bytes_of(single)) << "bits " << bits << " offset " << offset << " count " << count;
        // Read back as a block, a few bytes at a time or all at once: the values, the position
        // and the CRC of single reads.
        BitBuffer reader;
        ASSERT_TRUE(reader.init());
        feed(reader, bytes_of(block), count == 333 ? kFewBytes : std::vector<std::size_t>{1 << 20});
        std::uint32_t head;
        ASSERT_TRUE(reader.read_bits(head, offset));
        std::vector<std::int32_t> decoded(count, 0x5A5A5A5A);
        ASSERT_TRUE(reader.read_signed_block(decoded, bits));
        ASSERT_EQ(decoded, values) << "bits " << bits << " offset " << offset << " count " << count;
        std::uint32_t tail;
        ASSERT_TRUE(reader.read_bits(tail, 2));
        EXPECT_EQ(tail, 3u);
        ASSERT_TRUE(reader.skip_bits(reader.bits_to_byte_boundary() % 8));
        EXPECT_EQ(reader.current_read_crc16(), crc16(bytes_of(block)));
      }
    }
  }
  BitBuffer refused;
  ASSERT_TRUE(refused.init());
  const std::int32_t one[] = {1};
  EXPECT_FALSE(refused.write_signed_block(one, 33));
  EXPECT_EQ(refused.total_bits(), 0u);
  std::int32_t out[1];
  EXPECT_FALSE(refused.read_signed_block(out, 33));
}

TEST(BitBufferRoundTrip, RiceExtremes) {
  // The most negative and largest values with k 14 need 2^18 zeros each; with a few bytes per
  // refill these codes span many refills of the reader.
  const std::vector<std::int32_t> values = {std::numeric_limits<std::int32_t>::min(), 0,
                                            std::numeric_limits<std::int32_t>::max(), -1, 1};
  BitBuffer writer;
  ASSERT_TRUE(writer.init());
  for (const std::int32_t v : values) ASSERT_TRUE(writer.write_rice(v, 14));
  ASSERT_TRUE(writer.pad_to_byte_boundary());
  const auto bytes = bytes_of(writer);
  BitBuffer reader;
  feed(reader, bytes, {4096, 1, 9});
  std::vector<std::int32_t> decoded(values.size());
  ASSERT_TRUE(reader.read_rice_block(decoded, 14));
  EXPECT_EQ(decoded, values);

  std::int32_t none[1] = {42};
  const std::size_t before = reader.total_consumed_bits();
  ASSERT_TRUE(reader.read_rice_block(std::span(none, 0), 3));
  EXPECT_EQ(reader.total_consumed_bits(), before);
  EXPECT_EQ(none[0], 42);

  ASSERT_TRUE(reader.skip_bits(reader.bits_to_byte_boundary() % 8));
  EXPECT_EQ(reader.current_read_crc16(), crc16(bytes));
  EXPECT_FALSE(reader.skip_bits(1));
}

}  // namespace
}  // namespace velk
