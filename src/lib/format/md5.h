// MD5 (RFC 1321) and the stream's audio signature built on it: the MD5 of every sample in time
// order, interleaved by channel, each written as its low bytes_per_sample bytes, little-endian,
// taken from the two's-complement value (so 8-bit audio is hashed signed).
//
// Usage: md5_init, then any mix of md5_update and md5_accumulate, then md5_final.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velk {

using Md5Digest = std::array<std::uint8_t, 16>;

struct Md5Context {
  std::array<std::uint32_t, 4> state{};
  std::uint64_t byte_count = 0;            // bytes hashed so far
  std::array<std::uint8_t, 64> block{};    // input not yet transformed: byte_count % 64 bytes
  std::vector<std::uint8_t> sample_bytes;  // md5_accumulate's packing buffer, reused
};

// Bytes hashed per sample for a sample width: 1 for 1 to 8 bits, 2 for 9 to 16, 3 for 17 to 24,
// 4 above.
constexpr unsigned md5_bytes_per_sample(unsigned bits_per_sample) { return (bits_per_sample + 7) / 8; }

void md5_init(Md5Context& context);

void md5_update(Md5Context& context, std::span<const std::uint8_t> bytes);

// Hashes `samples` samples of every channel: channels[c] points at channel c's samples.
// bytes_per_sample is 1 to 4. Returns false when the packing buffer cannot be allocated (the
// context then holds no buffer and nothing was hashed) or bytes_per_sample is out of range.
[[nodiscard]] bool md5_accumulate(Md5Context& context, std::span<const std::int32_t* const> channels,
                                  std::size_t samples, unsigned bytes_per_sample);

// The bytes md5_accumulate hashes, written to `out`, which needs room for samples *
// channels.size() * bytes_per_sample bytes and kMd5PackSlack more (a store may reach past the
// last sample); bytes_per_sample is 1 to 4.
inline constexpr std::size_t kMd5PackSlack = 1;
void md5_pack_samples(std::span<const std::int32_t* const> channels, std::size_t samples, unsigned bytes_per_sample,
                      std::uint8_t* out);

// A signature's bytes that wait to be hashed while the caller does other work. Hashing is a
// chain of dependent steps that leaves most of the processor idle; a decoder's loops are
// chains of their own. Hashing the waiting blocks a few steps at a time between the pieces of
// such a loop (md5_block.h) lets the processor run both chains side by side, so that the hash
// costs little more than the loop alone. The bytes stay the caller's (md5_defer's).
class Md5Backlog {
 public:
  std::size_t blocks() const { return blocks_; }  // whole blocks waiting
  // The next block, the state it goes into, and advance() once it is in.
  const std::uint8_t* block() const { return next_; }
  std::array<std::uint32_t, 4>& state() { return context_->state; }
  void advance() {
    next_ += 64;
    context_->byte_count += 64;
    --blocks_;
  }

 private:
  friend void md5_defer(Md5Context&, Md5Backlog&, std::span<const std::uint8_t>);
  friend void md5_drain(Md5Backlog&);

  Md5Context* context_ = nullptr;
  const std::uint8_t* next_ = nullptr;  // the next whole block
  std::size_t blocks_ = 0;              // whole blocks from next_ on
  std::size_t tail_ = 0;                // bytes after them, less than a block
};

// Hashes what the backlog still holds, then takes `bytes` into the signature: the front
// that completes a partial block now, the rest left in the backlog (bytes must stay valid
// until the next md5_defer or md5_drain of it). The digest is that of md5_update in the same
// order.
void md5_defer(Md5Context& context, Md5Backlog& backlog, std::span<const std::uint8_t> bytes);
// Hashes what the backlog still holds and leaves it empty.
void md5_drain(Md5Backlog& backlog);

// Pads, transforms the last block and returns the digest in the standard byte order. The
// packing buffer is released and the context starts over as after md5_init.
Md5Digest md5_final(Md5Context& context);

}  // namespace velk
