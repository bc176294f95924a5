// A signature backlog for the tests of the loops that hash it beside their own work: random
// bytes waiting in an Md5Backlog, and at the end the digest they were hashed to, against the
// digest of the same bytes in one piece. Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "format/md5.h"

namespace velk::test {

inline Md5Digest md5_of(std::span<const std::uint8_t> bytes) {
  Md5Context context;
  md5_init(context);
  md5_update(context, bytes);
  return md5_final(context);
}

class TestBacklog {
 public:
  // `lead` bytes are hashed first, so that the backlog's bytes start inside a block.
  TestBacklog(std::size_t bytes, unsigned seed, std::size_t lead = 0) : bytes_(lead + bytes) {
    std::mt19937 random(seed);
    for (auto& byte : bytes_) byte = static_cast<std::uint8_t>(random());
    md5_init(context_);
    md5_update(context_, std::span(bytes_).first(lead));
    md5_defer(context_, backlog_, std::span(bytes_).subspan(lead));
    blocks_ = backlog_.blocks();
  }
  TestBacklog(const TestBacklog&) = delete;
  TestBacklog& operator=(const TestBacklog&) = delete;

  Md5Backlog* backlog() { return &backlog_; }
  std::size_t taken() const { return blocks_ - backlog_.blocks(); }
  // Hashes what is left; true when the digest is that of all the bytes in one piece.
  bool digest_right() {
    md5_drain(backlog_);
    return md5_final(context_) == md5_of(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  Md5Context context_;
  Md5Backlog backlog_;
  std::size_t blocks_ = 0;
};

}  // namespace velk::test
