// Validity checks on sample rates, seek tables, comments and cue sheets, and the Rice
// partition-order limits.
#include <algorithm>
#include <bit>

#include "velk/format.h"

namespace velk {

// Zero and rates above kMaxSampleRate fail, and the rest below 65536 pass. From 65536 on the rate
// must also be a multiple of 10, so 96001 is turned down.
bool valid_sample_rate(std::uint32_t sample_rate) {
  if (sample_rate == 0 || sample_rate > kMaxSampleRate) return false;
  if (sample_rate < 65536) return true;
  // Above 16 bits only the kHz and tens-of-Hz header forms can carry the rate.
  return sample_rate % 1000 == 0 || sample_rate % 10 == 0;
}

// Sample numbers must rise strictly, so a duplicate fails. A placeholder passes wherever it
// stands, but it still becomes `previous`, and a real point after it would have to exceed the
// placeholder value. An empty table is legal.
bool legal_seek_points(const SeekTable& table) {
  bool have_previous = false;
  std::uint64_t previous = 0;
  for (const SeekPoint& point : table.points) {
    if (have_previous && point.sample_number != kSeekPointPlaceholder && point.sample_number <= previous) return false;
    previous = point.sample_number;
    have_previous = true;
  }
  return true;
}

// Sorts and removes duplicates in place without changing the table's length: freed slots become
// placeholders at the end. Sample numbers 30, 10, 10 become 10, 30, placeholder, and the result is
// 2. Placeholders that were already there are kept and counted in the result.
std::uint32_t sort_seek_points(SeekTable& table) {
  auto& points = table.points;
  std::sort(points.begin(), points.end(),
            [](const SeekPoint& a, const SeekPoint& b) { return a.sample_number < b.sample_number; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const bool placeholder = points[i].sample_number == kSeekPointPlaceholder;
    // Sorting has put equal numbers side by side, so comparing with the last kept point is enough.
    // std::sort is not stable: which of several points with one sample number survives is not
    // fixed.
    if (placeholder || kept == 0 || points[i].sample_number != points[kept - 1].sample_number) {
      points[kept++] = points[i];
    }
  }
  std::fill(points.begin() + static_cast<std::ptrdiff_t>(kept), points.end(), kPlaceholderSeekPoint);
  return static_cast<std::uint32_t>(kept);
}

bool legal_comment_name(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return true;
    // '=' is barred because legal_comment_entry ends the name at the first one.
    if (byte < 0x20 || byte > 0x7D || byte == '=') return false;
  }
  return true;
}

namespace {

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Continuation bytes that follow a lead byte: all of them there, none past the end.
bool continued(std::span<const std::uint8_t> bytes, std::size_t length) {
  if (bytes.size() < length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(bytes[i])) return false;
  }
  return true;
}

// Length of the UTF-8 sequence at the start of `bytes` (1 to 4), or 0 when it is invalid or
// would run past the end. Only the shape is checked: overlong forms and encoded surrogates
// that files already hold stay readable.
std::size_t sequence_length(std::span<const std::uint8_t> bytes) {
  // Needs at least one byte; whole_sequences calls this only while bytes are left.
  const std::uint8_t first = bytes[0];
  if (first < 0x80) return 1;
  std::size_t length = 0;
  if ((first & 0xE0) == 0xC0)
    length = 2;
  else if ((first & 0xF0) == 0xE0)
    length = 3;
  else if ((first & 0xF8) == 0xF0)
    length = 4;
  // A stray continuation byte or a first byte from 0xF8 up matches no pattern above and leaves
  // length at 0. A first byte of 0xE2 gives 3 and needs two continuation bytes after it.
  return length != 0 && continued(bytes, length) ? length : 0;
}

// Each step removes at least one byte, so the loop ends. Empty input is valid.
bool whole_sequences(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t length = sequence_length(bytes);
    if (length == 0) return false;
    bytes = bytes.subspan(length);
  }
  return true;
}

}  // namespace

bool legal_comment_value(std::span<const std::uint8_t> value) { return whole_sequences(value); }

bool legal_comment_value(const char* nul_terminated) {
  // A string_view must not be built from a null pointer.
  if (nul_terminated == nullptr) return false;
  const std::string_view text(nul_terminated);
  return whole_sequences({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Only the first '=' separates: later ones belong to the value. An empty name passes, an entry
// without '=' does not.
bool legal_comment_entry(std::span<const std::uint8_t> entry) {
  std::size_t i = 0;
  for (; i < entry.size() && entry[i] != '='; ++i) {
    if (entry[i] < 0x20 || entry[i] > 0x7D) return false;
  }
  if (i == entry.size()) return false;
  return whole_sequences(entry.subspan(i + 1));
}

// Stops at the first broken rule. `violation` may be null; otherwise it is pointed at a string
// literal on failure and left untouched when the sheet is legal.
bool legal_cue_sheet(const CueSheet& cue_sheet, bool cd_da, const char** violation) {
  const auto fail = [violation](const char* text) {
    if (violation != nullptr) *violation = text;
    return false;
  };
  constexpr std::uint64_t kCdSectorSamples = 588;
  // 88200 samples are exactly 150 sectors of 588, so the shortest lead-in accepted here also
  // passes the next test.
  if (cd_da && cue_sheet.lead_in < 2 * 44100) {
    return fail("CD-DA cue sheet must have a lead-in length of at least 2 seconds");
  }
  if (cd_da && cue_sheet.lead_in % kCdSectorSamples != 0) {
    return fail("CD-DA cue sheet lead-in length must be evenly divisible by 588 samples");
  }
  const auto& tracks = cue_sheet.tracks;
  // Has to precede tracks.back(), which is undefined on an empty list.
  if (tracks.empty()) return fail("cue sheet must have at least one track (the lead-out)");
  if (cd_da && tracks.back().number != kCueSheetLeadOutTrackNumber) {
    return fail("CD-DA cue sheet must have a lead-out track number 170 (0xAA)");
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const CueSheetTrack& track = tracks[i];
    const bool lead_out = i + 1 == tracks.size();
    if (track.number == 0) return fail("cue sheet may not have a track number 0");
    if (cd_da && !((track.number >= 1 && track.number <= 99) || track.number == kCueSheetLeadOutTrackNumber)) {
      return fail("CD-DA cue sheet track number must be 1-99 or 170");
    }
    if (cd_da && track.offset % kCdSectorSamples != 0) {
      return fail("CD-DA cue sheet track offset must be evenly divisible by 588 samples");
    }
    // The lead-out is recognised by its position, not its number. It may have no indices, but any
    // it has still go through the loop below.
    if (!lead_out) {
      if (track.indices.empty()) return fail("cue sheet track must have at least one index point");
      if (track.indices[0].number > 1) return fail("cue sheet track's first index number must be 0 or 1");
    }
    for (std::size_t j = 0; j < track.indices.size(); ++j) {
      if (cd_da && track.indices[j].offset % kCdSectorSamples != 0) {
        return fail("CD-DA cue sheet track index offset must be evenly divisible by 588 samples");
      }
      if (j > 0 && unsigned{track.indices[j].number} != unsigned{track.indices[j - 1].number} + 1) {
        return fail("cue sheet track index numbers must increase by 1");
      }
    }
  }
  return true;
}

// Order p cuts the block into 2^p equal partitions, so p cannot exceed the number of times 2
// divides the block size: 4608 = 512 * 9 allows 9 before the cap, an odd size 0.
std::uint32_t partition_order_limit_from_block_size(std::uint32_t block_size) {
  return std::min(static_cast<std::uint32_t>(std::countr_zero(block_size)), kMaxRicePartitionOrder);
}

// Lowers the limit until a partition is longer than the predictor order, because the first
// partition gives up that many samples to warm-up. With block size 1152, order 8 and limit 8, 1152
// >> 8 is 4, too short, and 1152 >> 7 is 9, so the result is 7. Limit 0 is returned untested.
std::uint32_t partition_order_limit_for_predictor(std::uint32_t limit, std::uint32_t block_size,
                                                  std::uint32_t predictor_order) {
  // Shifting a 32-bit value by 32 or more is undefined; size 0 makes the loop step past such
  // orders.
  const auto partition_size = [block_size](std::uint32_t order) { return order < 32 ? block_size >> order : 0u; };
  while (limit > 0 && partition_size(limit) <= predictor_order) --limit;
  return limit;
}

std::uint64_t picture_length(const Picture& picture) {
  return std::uint64_t{kPictureFixedLength} + picture.mime_type.size() + picture.description.size() +
         picture.data.size();
}

bool legal_picture(const Picture& picture, const char** violation) {
  const auto fail = [violation](const char* text) {
    if (violation != nullptr) *violation = text;
    return false;
  };
  if (static_cast<std::uint32_t>(picture.type) > static_cast<std::uint32_t>(PictureType::PUBLISHER_LOGOTYPE)) {
    return fail("the picture type is above 20");
  }
  for (const char c : picture.mime_type) {
    // Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above
    // 0x7E).
    if (c < 0x20 || c > 0x7E) return fail("the MIME type holds a character that is not printable ASCII");
  }
  // Passed with its size, so a NUL inside the description does not end the check early.
  if (!legal_comment_value(
          std::span(reinterpret_cast<const std::uint8_t*>(picture.description.data()), picture.description.size()))) {
    return fail("the description is not well-formed UTF-8");
  }
  if (!metadata_length_fits(picture_length(picture))) return fail("the picture does not fit a block of 16 MiB");
  return true;
}

// Covers the limits across a stream's pictures and the form of the type 1 icon; legal_picture
// checks a picture by itself. The pointers are dereferenced untested, so none may be null.
bool legal_picture_set(std::span<const Picture* const> pictures, const char** violation) {
  const auto fail = [violation](const char* text) {
    if (violation != nullptr) *violation = text;
    return false;
  };
  unsigned standard_icons = 0, other_icons = 0;
  for (const Picture* picture : pictures) {
    if (picture->type == PictureType::FILE_ICON_STANDARD) {
      if (++standard_icons > 1) return fail("a stream holds at most one picture of type 1 (32x32 file icon)");
      if (picture->mime_type != "image/png" || picture->width != 32 || picture->height != 32) {
        return fail("a picture of type 1 (file icon) must be a 32x32 PNG");
      }
    }
    if (picture->type == PictureType::FILE_ICON && ++other_icons > 1) {
      return fail("a stream holds at most one picture of type 2 (other file icon)");
    }
  }
  return true;
}

}  // namespace velk
