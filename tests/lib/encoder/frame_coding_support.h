// Coding blocks through a FrameCoder into complete frames (with the footer the stream encoder
// adds) and decoding them again with the test reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/encoder_test_support.h"
#include "encoder/frame_coder.h"

namespace velk::test {

using Channels = std::vector<std::vector<std::int32_t>>;

inline FrameCoderSettings settings_for(unsigned channels, unsigned bits, std::uint32_t blocksize,
                                       unsigned max_lpc_order = 8) {
  FrameCoderSettings s;
  s.channels = channels;
  s.bits_per_sample = bits;
  s.blocksize = blocksize;
  s.streamable_subset = false;
  s.max_partition_order = 6;
  s.search.max_lpc_order = max_lpc_order;
  s.search.qlp_coeff_precision = 12;
  return s;
}

// Codes samples [from, from + count) of every channel as one frame and returns its bytes.
inline std::vector<std::uint8_t> code_frame(FrameCoder& coder, const Channels& input, std::size_t from,
                                            std::uint32_t count, std::uint32_t number, bool is_last) {
  std::vector<const std::int32_t*> pointers;
  for (const auto& channel : input) pointers.push_back(channel.data());
  EXPECT_TRUE(coder.put_channels(pointers, from, 0, count));
  BitBuffer bb = writer();
  EXPECT_EQ(coder.encode_subframes(bb, number, count, is_last), FrameCodingStatus::OK);
  EXPECT_TRUE(bb.pad_to_byte_boundary());
  EXPECT_TRUE(bb.write_bits(bb.write_crc16(), 16));
  return bytes_of(bb);
}

inline DecodedFrame decode(const std::vector<std::uint8_t>& bytes, unsigned bits) {
  DecodedFrame frame;
  std::string error;
  FrameReader reader(bytes, bits);
  EXPECT_TRUE(reader.read(frame, error)) << error;
  EXPECT_EQ(frame.bytes, bytes.size());
  return frame;
}

// The samples [from, from + count) of every channel.
inline Channels slice(const Channels& input, std::size_t from, std::size_t count) {
  Channels out;
  for (const auto& channel : input)
    out.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(from),
                     channel.begin() + static_cast<std::ptrdiff_t>(from + count));
  return out;
}

}  // namespace velk::test
