/*
 * Packs decoded samples into interleaved little-endian bytes and runs them, or bytes handed in
 * directly, through MD5. md5_accumulate packs into the context's buffer and passes the result to
 * md5_update, which completes any held partial block, transforms whole blocks in place and keeps
 * the remainder. The chaining words, the byte count and the partial block live in Md5Context, and
 * the count alone tells how much of the block is filled. A context must go through md5_init before
 * its first update, since a default one has zero chaining words; md5_final leaves it initialised
 * again.
 */
#include "format/md5.h"
#include "format/allocation.h"

#include <bit>
#include <cstring>
#include <new>

#include "format/vector_clones.h"

namespace velk {

namespace {

constexpr std::array<std::uint32_t, 4> kInitialState = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// a = b + ((a + fn(b, c, d) + word + constant) <<< shift); the caller adds word and constant.
// Each form keeps the operations that wait for b, the word finished last, as few as it can:
// the terms without b are added to a while b is still being computed.
template <int shift>
inline void step_f(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t input) {
  // (b & c) | (~b & d) = d ^ (b & (c ^ d))
  a = b + std::rotl(a + input + (d ^ (b & (c ^ d))), shift);
}
template <int shift>
inline void step_g(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t input) {
  // (b & d) | (c & ~d): the two terms share no bit, so they may be added, c & ~d early.
  a = b + std::rotl(a + input + (c & ~d) + (b & d), shift);
}
template <int shift>
inline void step_h(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t input) {
  // c ^ d needs no b, so the brackets leave one xor, one add, the rotation and the last add
  // waiting for it.
  a = b + std::rotl(a + input + (b ^ (c ^ d)), shift);
}
template <int shift>
inline void step_i(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t input) {
  // Here b sits inside the innermost term, so only a + input can be computed ahead of it.
  a = b + std::rotl(a + input + (c ^ (b | ~d)), shift);
}

// Reads 64 bytes as sixteen little-endian words. The block may be unaligned, as it can point
// anywhere into a caller's bytes; memcpy and the byte reads both allow that, where a cast to a
// word pointer would not.
inline void load_words(const std::uint8_t* block, std::uint32_t (&x)[16]) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(x, block, 64);
  } else {
    for (int k = 0; k < 16; ++k, block += 4) {
      x[k] = std::uint32_t{block[0]} | std::uint32_t{block[1]} << 8 | std::uint32_t{block[2]} << 16 |
             std::uint32_t{block[3]} << 24;
    }
  }
}

// Runs the compression function over `count` consecutive 64-byte blocks.
void transform_blocks(std::array<std::uint32_t, 4>& state, const std::uint8_t* blocks, std::size_t count) {
  // The chaining words stay in locals across all blocks and reach `state` once, after the loop. A
  // count of 0 therefore leaves the state as it was.
  std::uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t x[16];
    load_words(blocks, x);
    std::uint32_t a = a0, b = b0, c = c0, d = d0;

    // The arguments rotate one place per step instead of the values moving between variables: each
    // step overwrites its first argument, and the word just finished is the next step's b. After
    // four steps all four words are replaced and the order is a, b, c, d again.
    step_f<7>(a, b, c, d, x[0] + 0xd76aa478u);
    step_f<12>(d, a, b, c, x[1] + 0xe8c7b756u);
    step_f<17>(c, d, a, b, x[2] + 0x242070dbu);
    step_f<22>(b, c, d, a, x[3] + 0xc1bdceeeu);
    step_f<7>(a, b, c, d, x[4] + 0xf57c0fafu);
    step_f<12>(d, a, b, c, x[5] + 0x4787c62au);
    step_f<17>(c, d, a, b, x[6] + 0xa8304613u);
    step_f<22>(b, c, d, a, x[7] + 0xfd469501u);
    step_f<7>(a, b, c, d, x[8] + 0x698098d8u);
    step_f<12>(d, a, b, c, x[9] + 0x8b44f7afu);
    step_f<17>(c, d, a, b, x[10] + 0xffff5bb1u);
    step_f<22>(b, c, d, a, x[11] + 0x895cd7beu);
    step_f<7>(a, b, c, d, x[12] + 0x6b901122u);
    step_f<12>(d, a, b, c, x[13] + 0xfd987193u);
    step_f<17>(c, d, a, b, x[14] + 0xa679438eu);
    step_f<22>(b, c, d, a, x[15] + 0x49b40821u);

    // The second round takes its words five apart from 1, modulo 16: 1, 6, 11, 0, 5 and so on.
    step_g<5>(a, b, c, d, x[1] + 0xf61e2562u);
    step_g<9>(d, a, b, c, x[6] + 0xc040b340u);
    step_g<14>(c, d, a, b, x[11] + 0x265e5a51u);
    step_g<20>(b, c, d, a, x[0] + 0xe9b6c7aau);
    step_g<5>(a, b, c, d, x[5] + 0xd62f105du);
    step_g<9>(d, a, b, c, x[10] + 0x02441453u);
    step_g<14>(c, d, a, b, x[15] + 0xd8a1e681u);
    step_g<20>(b, c, d, a, x[4] + 0xe7d3fbc8u);
    step_g<5>(a, b, c, d, x[9] + 0x21e1cde6u);
    step_g<9>(d, a, b, c, x[14] + 0xc33707d6u);
    step_g<14>(c, d, a, b, x[3] + 0xf4d50d87u);
    step_g<20>(b, c, d, a, x[8] + 0x455a14edu);
    step_g<5>(a, b, c, d, x[13] + 0xa9e3e905u);
    step_g<9>(d, a, b, c, x[2] + 0xfcefa3f8u);
    step_g<14>(c, d, a, b, x[7] + 0x676f02d9u);
    step_g<20>(b, c, d, a, x[12] + 0x8d2a4c8au);

    // The third round steps by three from 5, modulo 16: 5, 8, 11, 14, 1.
    step_h<4>(a, b, c, d, x[5] + 0xfffa3942u);
    step_h<11>(d, a, b, c, x[8] + 0x8771f681u);
    step_h<16>(c, d, a, b, x[11] + 0x6d9d6122u);
    step_h<23>(b, c, d, a, x[14] + 0xfde5380cu);
    step_h<4>(a, b, c, d, x[1] + 0xa4beea44u);
    step_h<11>(d, a, b, c, x[4] + 0x4bdecfa9u);
    step_h<16>(c, d, a, b, x[7] + 0xf6bb4b60u);
    step_h<23>(b, c, d, a, x[10] + 0xbebfbc70u);
    step_h<4>(a, b, c, d, x[13] + 0x289b7ec6u);
    step_h<11>(d, a, b, c, x[0] + 0xeaa127fau);
    step_h<16>(c, d, a, b, x[3] + 0xd4ef3085u);
    step_h<23>(b, c, d, a, x[6] + 0x04881d05u);
    step_h<4>(a, b, c, d, x[9] + 0xd9d4d039u);
    step_h<11>(d, a, b, c, x[12] + 0xe6db99e5u);
    step_h<16>(c, d, a, b, x[15] + 0x1fa27cf8u);
    step_h<23>(b, c, d, a, x[2] + 0xc4ac5665u);

    // The fourth round steps by seven from 0, modulo 16: 0, 7, 14, 5, 12.
    step_i<6>(a, b, c, d, x[0] + 0xf4292244u);
    step_i<10>(d, a, b, c, x[7] + 0x432aff97u);
    step_i<15>(c, d, a, b, x[14] + 0xab9423a7u);
    step_i<21>(b, c, d, a, x[5] + 0xfc93a039u);
    step_i<6>(a, b, c, d, x[12] + 0x655b59c3u);
    step_i<10>(d, a, b, c, x[3] + 0x8f0ccc92u);
    step_i<15>(c, d, a, b, x[10] + 0xffeff47du);
    step_i<21>(b, c, d, a, x[1] + 0x85845dd1u);
    step_i<6>(a, b, c, d, x[8] + 0x6fa87e4fu);
    step_i<10>(d, a, b, c, x[15] + 0xfe2ce6e0u);
    step_i<15>(c, d, a, b, x[6] + 0xa3014314u);
    step_i<21>(b, c, d, a, x[13] + 0x4e0811a1u);
    step_i<6>(a, b, c, d, x[4] + 0xf7537e82u);
    step_i<10>(d, a, b, c, x[11] + 0xbd3af235u);
    step_i<15>(c, d, a, b, x[2] + 0x2ad7d2bbu);
    step_i<21>(b, c, d, a, x[9] + 0xeb86d391u);

    // Adding the values from before the block chains it to its predecessors, so blocks must be
    // transformed in stream order.
    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  state = {a0, b0, c0, d0};
}

// Where the samples are stored in increasing order, three bytes go as one store of four on
// little-endian processors: the fourth lands where the next sample's bytes are stored after
// it, or in the byte of slack past the packed samples.
constexpr std::size_t kPackSlack = kMd5PackSlack;

// InOrder is a promise by the caller that the byte after this sample is either written later or is
// slack; set it only where that holds.
template <unsigned Bytes, bool InOrder = false>
inline void store_le(std::uint8_t* out, std::int32_t sample) {
  const auto value = static_cast<std::uint32_t>(sample);
  if constexpr (Bytes == 3 && InOrder && std::endian::native == std::endian::little) {
    std::memcpy(out, &value, 4);
  } else {
    // The cast to unsigned keeps the two's-complement bits, and bits above the width are dropped:
    // -2 in two bytes becomes FE FF.
    for (unsigned k = 0; k < Bytes; ++k) out[k] = static_cast<std::uint8_t>(value >> (8 * k));
  }
}

// Interleaves the channels' low Bytes bytes, little-endian, into out.
template <unsigned Bytes>
VELK_VECTOR_CLONES void pack_samples(std::span<const std::int32_t* const> channels, std::size_t samples,
                                     std::uint8_t* out) {
  if (channels.size() == 1) {
    const std::int32_t* mono = channels[0];
    for (std::size_t s = 0; s < samples; ++s) store_le<Bytes, true>(out + s * Bytes, mono[s]);
    return;
  }
  if (channels.size() == 2) {
    const std::int32_t* left = channels[0];
    const std::int32_t* right = channels[1];
    for (std::size_t s = 0; s < samples; ++s) {
      store_le<Bytes, true>(out + 2 * Bytes * s, left[s]);
      // With three bytes, left goes to 6s and spills into 6s + 3, which right then overwrites;
      // right spills into 6s + 6, the next left sample. Swapping the two stores would corrupt
      // right's first byte.
      store_le<Bytes, true>(out + 2 * Bytes * s + Bytes, right[s]);
    }
    return;
  }
  // Three or more channels are written one whole channel at a time, so the four-byte store is not
  // used: with three channels of three bytes, channel 2's first sample would spill into offset 9,
  // already holding channel 0's second sample.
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
  // Swapping with an empty vector gives the storage back, which clear() would not. `block` needs
  // no reset, because a byte count of 0 marks it as empty.
  std::vector<std::uint8_t>().swap(context.sample_bytes);
}

void md5_update(Md5Context& context, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t count = bytes.size();
  // An empty span may carry a null pointer, which must not reach memcpy.
  if (count == 0) return;
  // Must be read before the count is advanced, as it is the fill level left by earlier calls.
  const auto held = static_cast<std::size_t>(context.byte_count % 64);
  context.byte_count += count;
  if (held != 0) {
    // With 60 bytes held and 10 arriving, 4 complete the block, which is transformed, and 6 remain
    // to be held. With 3 arriving the block stays partial and the function returns.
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
  if (channels.empty() || samples == 0) return true;
  const std::size_t bytes_per_interleaved_sample = channels.size() * bytes_per_sample;
  // Dividing the limit instead of multiplying the sample count keeps `needed` plus the slack from
  // overflowing.
  if (samples > (context.sample_bytes.max_size() - kPackSlack) / bytes_per_interleaved_sample) return false;
  const std::size_t needed = samples * bytes_per_interleaved_sample;
  if (context.sample_bytes.size() < needed + kPackSlack) {
    // The old contents are not needed: free them first, so the old and new never coexist.
    std::vector<std::uint8_t>().swap(context.sample_bytes);
    if (!allocating([&] {
      context.sample_bytes.resize(needed + kPackSlack);
    })) {
      return false;
    }
  }
  std::uint8_t* out = context.sample_bytes.data();
  md5_pack_samples(channels, samples, bytes_per_sample, out);
  // Only `needed` bytes are hashed: the slack byte, and the rest of a buffer grown by an earlier,
  // larger call, hold leftovers.
  md5_update(context, std::span<const std::uint8_t>(out, needed));
  return true;
}

void md5_pack_samples(std::span<const std::int32_t* const> channels, std::size_t samples, unsigned bytes_per_sample,
                      std::uint8_t* out) {
  switch (bytes_per_sample) {
    case 1: pack_samples<1>(channels, samples, out); break;
    case 2: pack_samples<2>(channels, samples, out); break;
    case 3: pack_samples<3>(channels, samples, out); break;
    default: pack_samples<4>(channels, samples, out); break;
  }
}

Md5Digest md5_final(Md5Context& context) {
  const std::uint64_t bit_count = context.byte_count * 8;  // modulo 2^64, as the padding rule says
  auto held = static_cast<std::size_t>(context.byte_count % 64);
  auto& block = context.block;
  block[held++] = 0x80;
  // The length takes bytes 56 to 63. A message of 55 bytes has held == 56 after the marker and
  // fits in one block; one of 56 bytes has 57, so this block is zero-filled and transformed, and
  // the length goes into another.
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
  // Comes after the digest is copied out, since it overwrites the state.
  md5_init(context);
  return digest;
}

}  // namespace velk
