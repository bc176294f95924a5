/*
 * Computes MD5 incrementally, over raw bytes or over audio samples packed into interleaved
 * little-endian bytes. Input reaches the compression function in 64-byte blocks, and a remainder
 * waits in the context's block, where byte_count modulo 64 tells how much of it is filled. Sample
 * input is first packed into a reusable buffer and then hashed like other bytes. Deferred input
 * stays in the caller's memory, with a backlog recording what is still to be hashed; it must be
 * drained before the context is updated directly or finalised, or bytes would be hashed out of
 * order or left out.
 */
#include "format/md5.h"
#include "format/allocation.h"

#include <bit>
#include <cstring>
#include <new>

#include "format/md5_block.h"
#include "format/vector_clones.h"

namespace velk {

namespace {

constexpr std::array<std::uint32_t, 4> kInitialState = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// Runs the compression function over `count` consecutive 64-byte blocks.
void transform_blocks(std::array<std::uint32_t, 4>& state, const std::uint8_t* blocks, std::size_t count) {
  std::array<std::uint32_t, 4> held = state;
  for (; count > 0; --count, blocks += 64) {
    Md5Rounds rounds;
    rounds.start(held, blocks);
    rounds.steps<0, 64>();
    rounds.finish(held);
  }
  state = held;
}

// Where the samples are stored in increasing order, three bytes go as one store of four on
// little-endian processors: the fourth lands where the next sample's bytes are stored after
// it, or in the byte of slack past the packed samples.
constexpr std::size_t kPackSlack = kMd5PackSlack;

// Keeps the low bytes of the two's-complement value: -2 in two bytes is stored as FE FF.
template <unsigned Bytes, bool InOrder = false>
inline void store_le(std::uint8_t* out, std::int32_t sample) {
  const auto value = static_cast<std::uint32_t>(sample);
  if constexpr (Bytes == 3 && InOrder && std::endian::native == std::endian::little) {
    std::memcpy(out, &value, 4);
  } else {
    for (unsigned k = 0; k < Bytes; ++k) out[k] = static_cast<std::uint8_t>(value >> (8 * k));
  }
}

// Interleaves the channels' low Bytes bytes, little-endian, into out.
template <unsigned Bytes>
VELK_VECTOR_CLONES void pack_samples(std::span<const std::int32_t* const> channels, std::size_t samples,
                                     std::uint8_t* out) {
  if (channels.size() == 1) {
    const std::int32_t* mono = channels[0];
    // With three bytes and two samples, the second store covers offsets 3 to 6, and offset 6 is
    // the slack byte.
    for (std::size_t s = 0; s < samples; ++s) store_le<Bytes, true>(out + s * Bytes, mono[s]);
    return;
  }
  if (channels.size() == 2) {
    const std::int32_t* left = channels[0];
    const std::int32_t* right = channels[1];
    for (std::size_t s = 0; s < samples; ++s) {
      store_le<Bytes, true>(out + 2 * Bytes * s, left[s]);
      store_le<Bytes, true>(out + 2 * Bytes * s + Bytes, right[s]);
    }
    return;
  }
  // Channels are written one after another here, so the four-byte store is not used: for the last
  // channel it would overwrite the first channel's byte of the next sample, which is already in
  // place.
  const std::size_t stride = channels.size() * Bytes;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const std::int32_t* channel = channels[c];
    std::uint8_t* place = out + c * Bytes;
    for (std::size_t s = 0; s < samples; ++s, place += stride) store_le<Bytes>(place, channel[s]);
  }
}

}  // namespace

void md5_init(Md5Context& context) {
  context.state = kInitialState;
  context.byte_count = 0;
  // Swapping with an empty vector gives the memory back, which clear() would not. The block needs
  // no clearing, since a byte_count of 0 marks it as empty.
  std::vector<std::uint8_t>().swap(context.sample_bytes);
}

void md5_update(Md5Context& context, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t count = bytes.size();
  if (count == 0) return;
  // Taken before byte_count grows, as it is the fill level of the block left by earlier calls.
  // With 6 bytes held and 100 new ones, 58 complete the block and 42 are kept for later.
  const auto held = static_cast<std::size_t>(context.byte_count % 64);
  context.byte_count += count;
  if (held != 0) {
    const std::size_t take = count < 64 - held ? count : 64 - held;
    std::memcpy(context.block.data() + held, data, take);
    data += take;
    count -= take;
    if (held + take < 64) return;
    transform_blocks(context.state, context.block.data(), 1);
  }
  transform_blocks(context.state, data, count / 64);
  data += count / 64 * 64;
  count %= 64;
  if (count != 0) std::memcpy(context.block.data(), data, count);
}

bool md5_accumulate(Md5Context& context, std::span<const std::int32_t* const> channels, std::size_t samples,
                    unsigned bytes_per_sample) {
  if (bytes_per_sample < 1 || bytes_per_sample > 4) return false;
  // Leaving here also keeps the divisor below from being zero.
  if (channels.empty() || samples == 0) return true;
  const std::size_t bytes_per_interleaved_sample = channels.size() * bytes_per_sample;
  // Dividing instead of multiplying keeps the test itself from overflowing; past it, `needed` plus
  // the slack fits the vector.
  if (samples > (context.sample_bytes.max_size() - kPackSlack) / bytes_per_interleaved_sample) return false;
  const std::size_t needed = samples * bytes_per_interleaved_sample;
  if (context.sample_bytes.size() < needed + kPackSlack) {
    // The old contents are not needed: free them first, so the old and new never coexist.
    std::vector<std::uint8_t>().swap(context.sample_bytes);
    if (!allocating([&] { context.sample_bytes.resize(needed + kPackSlack); })) {
      return false;
    }
  }
  std::uint8_t* out = context.sample_bytes.data();
  md5_pack_samples(channels, samples, bytes_per_sample, out);
  // Only `needed` bytes are hashed; the slack byte is not part of the signature.
  md5_update(context, std::span<const std::uint8_t>(out, needed));
  return true;
}

void md5_pack_samples(std::span<const std::int32_t* const> channels, std::size_t samples, unsigned bytes_per_sample,
                      std::uint8_t* out) {
  // Turns the run-time width into a template argument, so the packing loops are compiled for a
  // fixed width.
  switch (bytes_per_sample) {
    case 1:
      pack_samples<1>(channels, samples, out);
      break;
    case 2:
      pack_samples<2>(channels, samples, out);
      break;
    case 3:
      pack_samples<3>(channels, samples, out);
      break;
    default:
      pack_samples<4>(channels, samples, out);
      break;
  }
}

// Does nothing on an empty backlog, so it may be called repeatedly. Blocks already taken through
// advance() are counted in byte_count, and only the remaining ones and the tail are hashed here.
void md5_drain(Md5Backlog& backlog) {
  if (backlog.context_ == nullptr) return;
  md5_update(*backlog.context_, std::span<const std::uint8_t>(backlog.next_, backlog.blocks_ * 64 + backlog.tail_));
  backlog = Md5Backlog{};
}

void md5_defer(Md5Context& context, Md5Backlog& backlog, std::span<const std::uint8_t> bytes) {
  // Earlier bytes must go in first: the fields are overwritten below, and the fill level read next
  // depends on them.
  md5_drain(backlog);
  // The blocks are hashed whole, straight from the bytes: a partial block held before is
  // completed first.
  const auto held = static_cast<std::size_t>(context.byte_count % 64);
  std::size_t now = 0;
  if (held != 0) now = bytes.size() < 64 - held ? bytes.size() : 64 - held;
  md5_update(context, bytes.first(now));
  const std::size_t rest = bytes.size() - now;
  // Either the context now stands at a block boundary or nothing is left over, so waiting blocks
  // can go straight into the state. With 10 bytes held and 200 given, 54 are hashed now, leaving 2
  // blocks and a tail of 18.
  backlog.context_ = &context;
  backlog.next_ = bytes.data() + now;
  backlog.blocks_ = rest / 64;
  backlog.tail_ = rest % 64;
}

Md5Digest md5_final(Md5Context& context) {
  const std::uint64_t bit_count = context.byte_count * 8;  // modulo 2^64, as the padding rule says
  auto held = static_cast<std::size_t>(context.byte_count % 64);
  auto& block = context.block;
  block[held++] = 0x80;
  // The last 8 bytes of the final block carry the bit count. A message of 55 bytes still fits with
  // its 0x80 marker; one of 56 makes held 57 and needs a second block.
  if (held > 56) {
    std::memset(block.data() + held, 0, 64 - held);
    transform_blocks(context.state, block.data(), 1);
    held = 0;
  }
  std::memset(block.data() + held, 0, 56 - held);
  for (unsigned k = 0; k < 8; ++k) block[56 + k] = static_cast<std::uint8_t>(bit_count >> (8 * k));
  transform_blocks(context.state, block.data(), 1);

  Md5Digest digest{};
  for (unsigned word = 0; word < 4; ++word) {
    for (unsigned k = 0; k < 4; ++k) {
      digest[4 * word + k] = static_cast<std::uint8_t>(context.state[word] >> (8 * k));
    }
  }
  // Resets the state, so it has to follow the reading of the digest.
  md5_init(context);
  return digest;
}

}  // namespace velk
