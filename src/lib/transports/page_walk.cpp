// Finding the pages of an Ogg file and the bytes between them.
#include "transports/page_walk.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "format/allocation.h"

namespace velk {

namespace {

constexpr std::size_t kChecksumAt = 22;
constexpr std::array<std::uint8_t, 4> kCapture = {'O', 'g', 'g', 'S'};
// Two of the longest pages and room for the reads between them.
constexpr std::size_t kBufferBytes = 2 * kOggLongestPage + 65536;

// libogg computes the checksum into the header it is given; the page itself is only read.
std::array<std::uint8_t, 4> checksum_of(std::span<const std::uint8_t> header, std::span<const std::uint8_t> body) {
  std::array<std::uint8_t, kOggPageHeaderBytes + kOggMaxSegments> copy{};
  std::copy(header.begin(), header.end(), copy.begin());
  ogg_page page{};
  page.header = copy.data();
  page.header_len = static_cast<long>(header.size());
  page.body = const_cast<unsigned char*>(body.data());
  page.body_len = static_cast<long>(body.size());
  ogg_page_checksum_set(&page);
  std::array<std::uint8_t, 4> sum{};
  std::copy_n(copy.begin() + kChecksumAt, sum.size(), sum.begin());
  return sum;
}

}  // namespace

void renumber_ogg_page(std::span<std::uint8_t> page, std::uint32_t sequence) {
  for (std::size_t i = 0; i < 4; ++i) page[kOggPageSequenceAt + i] = static_cast<std::uint8_t>(sequence >> (8 * i));
  const std::size_t header = kOggPageHeaderBytes + page[kOggPageSegmentCountAt];
  ogg_page view{};
  view.header = page.data();
  view.header_len = static_cast<long>(header);
  view.body = page.data() + header;
  view.body_len = static_cast<long>(page.size() - header);
  ogg_page_checksum_set(&view);
}

bool PageWalk::fill(std::size_t count) {
  if (end_ - begin_ >= count || ended_) return !failed_;
  if (buffer_.empty() && !allocating([&] { buffer_.resize(kBufferBytes); })) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ < count && !ended_) {
    const std::int64_t got = read_(std::span(buffer_).subspan(end_));
    if (got < 0) {
      failed_ = true;
      return false;
    }
    if (got == 0) ended_ = true;
    end_ += static_cast<std::size_t>(got);
  }
  return true;
}

std::size_t PageWalk::page_length() {
  const auto held = [&] { return std::span<const std::uint8_t>(buffer_).subspan(begin_, end_ - begin_); };
  // Version 0 is the only page structure there is.
  if (held().size() < kOggPageHeaderBytes || !std::equal(kCapture.begin(), kCapture.end(), held().begin()) ||
      held()[4] != 0) {
    return 0;
  }
  const std::size_t segments = held()[kOggPageSegmentCountAt];
  if (!fill(kOggPageHeaderBytes + segments) || held().size() < kOggPageHeaderBytes + segments) return 0;
  std::size_t body = 0;
  for (std::size_t i = 0; i < segments; ++i) body += held()[kOggPageHeaderBytes + i];
  const std::size_t length = kOggPageHeaderBytes + segments + body;
  if (!fill(length) || held().size() < length) return 0;
  const std::span<const std::uint8_t> page = held().first(length);
  const std::array<std::uint8_t, 4> sum =
      checksum_of(page.first(kOggPageHeaderBytes + segments), page.subspan(kOggPageHeaderBytes + segments));
  return std::equal(sum.begin(), sum.end(), page.begin() + kChecksumAt) ? length : 0;
}

PageWalk::Step PageWalk::next(Unit& unit) {
  if (!fill(kOggPageHeaderBytes)) return failed_ ? Step::READ_ERROR : Step::NO_MEMORY;
  if (begin_ == end_) return Step::END;
  std::size_t length = page_length();
  if (failed_) return Step::READ_ERROR;
  if (buffer_.empty()) return Step::NO_MEMORY;
  unit.is_page = length > 0;
  if (length == 0) {
    // Up to the next capture pattern after this byte; the last three bytes held wait for more
    // unless the source has ended, since a pattern may begin among them.
    const auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(begin_ + 1);
    const auto to = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
    const auto found = std::search(from, to, kCapture.begin(), kCapture.end());
    length = static_cast<std::size_t>(found - buffer_.begin()) - begin_;
    if (found == to && !ended_) length = std::max<std::size_t>(1, length > 3 ? length - 3 : 1);
  }
  unit.offset = offset_;
  unit.bytes = std::span<const std::uint8_t>(buffer_).subspan(begin_, length);
  begin_ += length;
  offset_ += length;
  return Step::UNIT;
}

}  // namespace velk
